// Ranges are two integers: loops, members and comparisons cost what they visit, whatever the
// length, which may pass 64 bits; filters that need the items one by one refuse long ranges.
#include <gmock/gmock.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "render_cases.h"

// The address space of a forked child cannot be limited beside AddressSanitizer's shadow memory.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VT_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(VT_TEST_ADDRESS_SANITIZER)
// Set when the build uses AddressSanitizer, detected through __SANITIZE_ADDRESS__ or
// __has_feature; the death test then skips.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

namespace vt::liquid::testing {
namespace {

// A range's size is its end minus its start plus one, counted past 64 bits. 0 up to the largest
// 64-bit integer has 2^63 items, written as the double 9.223372036854776e18, yet it compares
// exactly with the integer 9223372036854775808. On the full 64-bit range, r[9223372036854775807]
// is -2^63 + 9223372036854775807 = -1. r[-2^63] counts back from 2^64 items to offset 2^63, which
// is 0. A start above the end gives size 0, and a range equals an array of the same items.
TEST(Ranges, LengthsPassSixtyFourBits) {
  const Case cases[] = {
      {"{{ (0..9223372036854775807) | size }} {{ (-9223372036854775808..9223372036854775807) "
       "| size }}",
       "{}", "9.223372036854776e18 1.8446744073709552e19"},
      {"{% assign n = (0..9223372036854775807) | size %}{% if n == 9223372036854775808 %}exact"
       "{% endif %}",
       "{}", "exact"},
      {"{{ (5..4) | size }} {{ (9223372036854775807..9223372036854775807) | size }} "
       "{{ (9223372036854775807..-9223372036854775808) | size }} {{ (0..9223372036854775806) "
       "| size }}",
       "{}", "0 1 0 9223372036854775807"},
      {"{% assign r = (-9223372036854775808..9223372036854775807) %}{{ r.size }} {{ r.first }} "
       "{{ r.last }} {{ r[0] }} {{ r[-1] }} {{ r[9223372036854775807] }} "
       "{{ r[-9223372036854775808] }}",
       "{}",
       "1.8446744073709552e19 -9223372036854775808 9223372036854775807 -9223372036854775808 "
       "9223372036854775807 -1 0"},
      {"{% assign r = (1..3) %}{{ r[-4] }}", "{}",
       "liquid: Unknown index\nfrom: {{ r[-4] }}\n  with:\n    variable=r[-4]\n"
       "    requested index=-4\n"},
      {"{% if (1..3) == xs %}same{% endif %}", R"({"xs": [1, 2, 3]})", "same"},
  };
  expect_cases(cases);
}

TEST(Ranges, FiltersRefuseToBuildLongRanges) {
  const Case cases[] = {
      {"{{ (1..1000000) | reverse | size }}", "{}", "1000000"},
      {"{{ (1..1000001) | join }}", "{}",
       "liquid: Range too long to build\nfrom: {{ (1..1000001) | join }}\n  with:\n"
       "    range=1..1000001\n    limit=1000000\n    filter=join\n"},
      // Only the slice is built.
      {"{{ (1..100000000000) | slice: 5, 3 | join: ',' }}|{{ (1..100000000000) | slice: -2, 5 "
       "| join: ',' }}",
       "{}", "6,7,8|99999999999,100000000000"},
      {"{{ (1..100000000000) | slice: 1, 1000001 }}", "{}",
       "liquid: Range too long to build\nfrom: {{ (1..100000000000) | slice: 1, 1000001 }}\n"
       "  with:\n    range=2..1000002\n    limit=1000000\n    filter=slice\n"},
      {"{{ (1..100000000000) | first }} {{ (1..100000000000) | last }}", "{}", "1 100000000000"},
  };
  expect_cases(cases);
  // 0..1000000 holds 1,000,001 items, one past the limit, so every listed filter must fail; only
  // the message line is matched, since the with lines differ per filter.
  for (std::string_view filter : {"join", "reverse", "sort", "sort_natural", "uniq", "compact",
                                  "sum", "map: 'x'", "where: 'x'", "concat: xs"}) {
    const std::string source = "{{ (0..1000000) | " + std::string(filter) + " }}";
    EXPECT_THAT(render_text(source, R"({"xs": []})"),
                ::testing::StartsWith("liquid: Range too long to build\n"))
        << source;
  }
  // `concat` also refuses when the long range is its argument rather than its input.
  EXPECT_THAT(render_text("{{ xs | concat: (0..1000000) }}", R"({"xs": []})"),
              ::testing::StartsWith("liquid: Range too long to build\n"));
}

// Loops over ranges far too long to build, which must finish in a small address space: each
// case would need gigabytes, or more than a 64-bit size, if its range were made into a list.
const Case kHugeRangeCases[] = {
    {"{% for i in (1..100000000) %}{% break %}{% endfor %}ok", "{}", "ok"},
    {"{% for i in (1..100000000000) %}{% break %}{% endfor %}ok", "{}", "ok"},
    {"{% for i in (0..9223372036854775807) %}{{ i }}{% break %}{% endfor %}", "{}", "0"},
    {"{% for i in (-9223372036854775808..9223372036854775807) %}{{ i }} {{ forloop.length }} "
     "{{ forloop.rindex }} {{ forloop.last }}{% break %}{% endfor %}",
     "{}", "-9223372036854775808 1.8446744073709552e19 1.8446744073709552e19 false"},
    {"{% for i in (1..100000000000) reversed offset: 99999999997 %}{{ i }},{% endfor %}", "{}",
     "100000000000,99999999999,99999999998,"},
    {"{% for i in (1..100000000000) limit: 2 %}{{ i }}{% endfor %}|{% for i in (1..100000000000) "
     "offset: continue limit: 2 %}{{ i }}{% endfor %}",
     "{}", "12|34"},
    {"{% for i in (1..100000000000) offset: 9223372036854775807 %}{{ i }}{% else %}none"
     "{% endfor %}",
     "{}", "none"},
    {"{% tablerow i in (1..100000000000) limit: 2 %}{{ i }}{% endtablerow %}", "{}",
     "<tr class=\"row1\">\n<td class=\"col1\">1</td><td class=\"col2\">2</td></tr>\n"},
    {"{{ (1..100000000) | reverse | first }}", "{}",
     "liquid: Range too long to build\nfrom: {{ (1..100000000) | reverse | first }}\n"
     "  with:\n    range=1..100000000\n    limit=1000000\n    filter=reverse\n"},
    {"{% if (1..100000000000) contains 100000000000 %}a{% endif %}"
     "{% if (1..100000000000) contains 0 %}b{% endif %}"
     "{% if (1..100000000000) contains 2.0 %}c{% endif %}"
     "{% if (1..100000000000) contains 2.5 %}d{% endif %}"
     "{% if (1..100000000000) contains '2' %}e{% endif %}"
     "{% if (1..100000000000) == (1..100000000000) %}f{% endif %}"
     "{% if (1..100000000000) == (2..100000000001) %}g{% endif %}"
     "{% if (2..1) == (5..3) %}h{% endif %}",
     "{}", "acfh"},
};

// Renders every huge-range case under a 256 MiB address space and exits 0 when all match.
[[noreturn]] void render_huge_ranges_in_small_address_space() {
  // 256u << 20 is 268,435,456 bytes, set as both the soft and the hard limit so the process cannot
  // raise it again. This runs inside the death-test child process, so the test process keeps its
  // own address space.
  const rlimit limit{256u << 20, 256u << 20};
  // Exit code 2 marks a failed setrlimit, apart from the 1 for a mismatched case, and either one
  // fails the death test.
  if (setrlimit(RLIMIT_AS, &limit) != 0) {
    std::fputs("setrlimit failed\n", stderr);
    std::exit(2);
  }
  int failures = 0;
  for (const Case& c : kHugeRangeCases) {
    const std::string text = render_text(c.source, c.context);
    if (text != c.expected) {
      // %.*s with an explicit length prints the string_view, which need not end in a null byte.
      std::fprintf(stderr, "template: %.*s\ngave: %s\n", static_cast<int>(c.source.size()),
                   c.source.data(), text.c_str());
      ++failures;
    }
  }
  // Exits instead of returning, since EXPECT_EXIT judges the child only by how it ends; exit code
  // 0 means every case matched.
  std::exit(failures == 0 ? 0 : 1);
}

// Among the cases: reversed with offset 99999999997 leaves the last three items, high to low.
// offset: continue resumes after a limit of 2 with 3 and 4. An offset past the end runs the else
// branch. contains compares numbers by value, so 2.0 is found while 2.5 and the text '2' are not.
// Any two empty ranges are equal.
TEST(RangesDeathTest, HugeRangesRenderInASmallAddressSpace) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
  }
  // The empty pattern lets any stderr output pass, so only the exit code decides.
  EXPECT_EXIT(render_huge_ranges_in_small_address_space(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vt::liquid::testing
