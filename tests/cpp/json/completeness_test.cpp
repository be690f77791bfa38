/*
 * Checks that the completeness checker and find_valid_json_value report how many bytes of new text
 * make the gathered text first read as complete JSON. A reference function appends one byte at a
 * time and re-reads the whole candidate. A seeded generator makes thousands of near-JSON texts,
 * and both the piecewise checker and the one-shot function at a random split must match the
 * reference. Fixed cases cover trailing text, bad content and the nesting limit, and a last test
 * checks the checker after completion and reset.
 */
#include "json/completeness.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "json/reader.h"

namespace vt::json {
namespace {

// The definition: append the text's bytes one by one to the gathered text and re-read the whole
// candidate each time.
std::optional<std::size_t> first_complete_by_rereading(std::string_view gathered,
                                                       std::string_view text) {
  // Quadratic by design: every appended byte re-reads the whole candidate, and the count of bytes
  // taken from text is returned. "123" returns 1 because "1" alone already reads.
  std::string candidate(gathered);
  for (std::size_t i = 0; i < text.size(); ++i) {
    candidate += text[i];
    if (read(candidate).has_value()) {
      return i + 1;
    }
  }
  return std::nullopt;
}

// Texts close to JSON: a random value, then a few bytes changed, inserted, dropped or appended from
// a set of fragments that reach the interesting states.
class NearJsonGenerator {
 public:
  // A fixed seed makes every run produce the same texts, so a printed failing text reproduces.
  explicit NearJsonGenerator(unsigned seed) : random_(seed) {}

  // A quarter of the texts are 1 to 12 random fragments, and the rest are a generated value. Then
  // up to three edits insert a fragment, erase a byte, cut the text or append a fragment, and
  // edits stop once the text is empty.
  std::string next() {
    std::string text = below(4) == 0 ? fragments(1 + below(12)) : value(0);
    for (std::size_t edits = below(4); edits > 0 && !text.empty(); --edits) {
      const std::size_t at = below(text.size() + 1);
      switch (below(4)) {
        case 0:
          text.insert(at, fragment());
          break;
        case 1:
          // at may equal the size, so it is clamped to the last byte.
          text.erase(std::min(at, text.size() - 1), 1);
          break;
        case 2:
          text.resize(at);
          break;
        default:
          text += fragment();
      }
    }
    return text;
  }

  // Public so the test can draw piece lengths and split points from the same stream, keeping each
  // run reproducible.
  std::size_t below(std::size_t bound) { return bound == 0 ? 0 : random_() % bound; }

 private:
  std::string fragment() {
    static const char* const kFragments[] = {
        "{",
        "}",
        "[",
        "]",
        ",",
        ":",
        "\"",
        "\\",
        "\\u",
        "d800",
        "\\udc00",
        "00e9",
        "true",
        "tr",
        "false",
        "null",
        "nul",
        "0",
        "7",
        "-",
        ".",
        "e",
        "E+",
        "1e400",
        "e999",
        "1e-400",
        " ",
        "\n",
        "\t",
        "\r",
        "a",
        "\xc3\xa9",
        "\xc3",
        "\xff",
        "\x01",
        "\\n",
        "\\q",
        "\"k\":",
        "/",
        "\xf0\x9f\x98\x80",
        "\xed\xa0\x80",
        "1.5",
        "01",
        "a longer run of plain text",
    };
    return kFragments[below(std::size(kFragments))];
  }

  std::string fragments(std::size_t count) {
    std::string text;
    for (; count > 0; --count) {
      text += fragment();
    }
    return text;
  }

  std::string space() {
    static const char* const kSpaces[] = {"", "", "", " ", "\n", " \t\r\n"};
    return kSpaces[below(std::size(kSpaces))];
  }

  // Beyond depth 3 the draw has six choices, so objects drop out and arrays become less likely,
  // and nesting dies out.
  std::string value(int depth) {
    switch (below(depth > 3 ? 6 : 8)) {
      case 0:
        return "null";
      case 1:
        return below(2) ? "true" : "false";
      case 2: {
        static const char* const kNumbers[] = {"0",
                                               "-0",
                                               "12",
                                               "-3.25",
                                               "1e5",
                                               "2E-3",
                                               "1.5e+2",
                                               "1e308",
                                               "2e308",
                                               "-1e309",
                                               "18446744073709551616",
                                               "4.9e-324"};
        return kNumbers[below(std::size(kNumbers))];
      }
      case 3:
      case 4: {
        static const char* const kStrings[] = {"\"\"",
                                               "\"abc\"",
                                               "\"a\\\"b\"",
                                               "\"\\u00e9\"",
                                               "\"\\ud83d\\ude00\"",
                                               "\"\xc3\xa9\"",
                                               "\"\\\\\"",
                                               "\"x\\/y\\n\"",
                                               "\"a longer plain string value\""};
        return kStrings[below(std::size(kStrings))];
      }
      case 5:
      case 6: {
        // A comma goes only between items, with random white space around it.
        std::string text = "[" + space();
        for (std::size_t n = below(4); n > 0; --n) {
          text += value(depth + 1) + space() + (n > 1 ? "," + space() : "");
        }
        return text + "]";
      }
      default: {
        std::string text = "{" + space();
        for (std::size_t n = below(4); n > 0; --n) {
          text += "\"k" + std::to_string(n) + "\"" + space() + ":" + space() + value(depth + 1) +
                  (n > 1 ? "," + space() : "");
        }
        return text + "}";
      }
    }
  }

  std::mt19937 random_;
};

TEST(CompletenessCheckerTest, AgreesWithRereadingOnGeneratedTexts) {
  NearJsonGenerator generator(20261215);
  int completed = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string text = generator.next();
    const std::optional<std::size_t> expected = first_complete_by_rereading("", text);
    completed += expected.has_value();

    // Fed in random pieces, the answer is the same position.
    CompletenessChecker checker;
    std::optional<std::size_t> found;
    std::size_t offset = 0;
    while (offset < text.size() && !found) {
      // Each piece is 1 byte up to the rest of the text long.
      const std::size_t length = 1 + generator.below(text.size() - offset);
      // feed answers with a position inside the current piece, so the absolute position is offset
      // plus it. For example, "{\"a\":" then "1}{}" completes 2 bytes into the second piece.
      if (const auto at = checker.feed(std::string_view(text).substr(offset, length))) {
        found = offset + *at;
      }
      offset += length;
    }
    ASSERT_EQ(found, expected) << text;

    // Any split into gathered and new text gives the definition's answer.
    const std::size_t split = generator.below(text.size() + 1);
    const std::string_view gathered = std::string_view(text).substr(0, split);
    const std::string_view rest = std::string_view(text).substr(split);
    ASSERT_EQ(find_valid_json_value(gathered, rest), first_complete_by_rereading(gathered, rest))
        << text << " split at " << split;
  }
  // The generator must reach both outcomes often for the comparison to mean anything.
  EXPECT_GT(completed, 2000);
  EXPECT_LT(completed, 18000);
}

// Completion comes at the first prefix that reads, so "tail" is ignored and "-12" completes at 2,
// once "-1" reads. An out-of-range number, a raw newline in a string or an unknown escape never
// completes. 127 nested brackets complete, but 128 do not.
TEST(CompletenessCheckerTest, CompletesAtTheFirstReadablePrefix) {
  struct Case {
    std::string text;
    std::optional<std::size_t> at;
  };
  const Case cases[] = {
      {"{\"a\": [1, 2]} tail", 13},
      {"  \"x\"", 5},
      {"123", 1},
      {"-12", 2},
      {"[1e400]", std::nullopt},
      {"[\"a\nb\"]", std::nullopt},
      {"[\"\\x\"]", std::nullopt},
      {"", std::nullopt},
      {std::string(127, '[') + std::string(127, ']'), 254},
      {std::string(128, '[') + std::string(128, ']'), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_valid_json_value("", c.text), c.at) << c.text;
  }
}

// After completing, the checker ignores input until reset. Then " []" completes at 3, counting the
// leading space.
TEST(CompletenessCheckerTest, StaysQuietAfterCompletionUntilReset) {
  CompletenessChecker checker;
  EXPECT_EQ(checker.feed("{\"a\":"), std::nullopt);
  EXPECT_EQ(checker.feed("1}{}"), 2u);
  EXPECT_EQ(checker.feed("{}"), std::nullopt);
  checker.reset();
  EXPECT_EQ(checker.feed(" []"), 3u);
}

}  // namespace
}  // namespace vt::json
