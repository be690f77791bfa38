/*
 * Exercises the sequence filters, including the ones that apply other filters and tests by name,
 * mostly as tables of Call rows checked by expect_filters. One test calls sort directly through
 * find_filter on a generated list to check stable ordering across many items. The last test
 * renders templates that chain these filters.
 */
#include <gtest/gtest.h>

#include "jinja/builtin_cases.h"
#include "jinja/render_case.h"

namespace vt::jinja::testing {
namespace {

// Four records: "b" and "c" tie at age 30, "c" has no city, the cities "Oslo" and "oslo" differ
// only in case, and so do the names "A" and "a".
constexpr std::string_view kPeople =
    R"([{"name": "b", "age": 30, "city": "Oslo"}, {"name": "A", "age": 25, "city": "oslo"},
        {"name": "c", "age": 30}, {"name": "a", "age": 20, "city": "Rome"}])";

TEST(SequenceFiltersTest, ShapeFiltersCountCharactersAndKeepOrder) {
  // Strings count and split by character rather than by byte, so "héllo" has length 5 and reverses
  // intact. Maps act as their keys: reverse and list yield keys, and last gives the last key.
  // first of an empty list and last of undefined give undefined, while length of undefined is 0
  // and list of undefined is [].
  const Call calls[] = {
      {"length", R"("héllo")", "", "", "5"},
      {"length", "[1, 2]", "", "", "2"},
      {"count", R"({"a": 1})", "", "", "1"},
      {"length", "undefined", "", "", "0"},
      {"length", "3", "", "",
       "error: invalid operation: length: expected a string, sequence or map, got number"},
      {"reverse", R"("héllo")", "", "", R"("olléh")"},
      {"reverse", "[1, 2, 3]", "", "", "[3, 2, 1]"},
      {"reverse", R"({"a": 1, "b": 2})", "", "", R"(["b", "a"])"},
      {"reverse", "null", "", "",
       "error: invalid operation: reverse: expected an iterable, got none"},
      {"first", "[3, 1]", "", "", "3"},
      {"first", "[]", "", "", "undefined"},
      {"first", R"("éa")", "", "", R"("é")"},
      {"last", "[3, 1]", "", "", "1"},
      {"last", R"({"a": 1, "b": 2})", "", "", R"("b")"},
      {"last", "undefined", "", "", "undefined"},
      {"list", R"("ab")", "", "", R"(["a", "b"])"},
      {"list", R"({"a": 1, "b": 2})", "", "", R"(["a", "b"])"},
      {"list", "undefined", "", "", "[]"},
      {"list", "1", "", "", "error: invalid operation: list: expected an iterable, got number"},
  };
  expect_filters(calls);
}

TEST(SequenceFiltersTest, BatchAndSliceFillOnlyWhatIsMissing) {
  // batch fills only the last short batch, and a null fill counts as none. slice spreads five
  // items over three slices as 2, 2, 1 and pads only the short one. With more slices than items,
  // the extra slices stay empty. chain iterates strings into characters and maps into keys, and
  // zip stops at the shortest input.
  const Call calls[] = {
      {"batch", "[1, 2, 3, 4, 5]", "[2]", "", "[[1, 2], [3, 4], [5]]"},
      {"batch", "[1, 2, 3, 4, 5]", "[2, 0]", "", "[[1, 2], [3, 4], [5, 0]]"},
      {"batch", "[1, 2, 3]", "[2, null]", "", "[[1, 2], [3]]"},
      {"batch", "[]", "[2]", "", "[]"},
      {"batch", "[1]", "[0]", "",
       "error: invalid operation: batch: count must be between 1 and 100000"},
      {"batch", "[1]", "", "", "error: missing argument"},
      {"slice", "[1, 2, 3, 4, 5]", "[3]", "", "[[1, 2], [3, 4], [5]]"},
      {"slice", "[1, 2, 3, 4, 5]", "[3, 0]", "", "[[1, 2], [3, 4], [5, 0]]"},
      {"slice", "[1, 2, 3, 4]", "[2, 0]", "", "[[1, 2], [3, 4]]"},
      {"slice", "[1, 2]", "[4]", "", "[[1], [2], [], []]"},
      {"slice", "[1, 2]", R"(["2"])", "",
       "error: invalid operation: slice: expected an integer count, got string"},
      {"chain", "[1, 2]", R"([[3], "ab", {"k": 1}])", "", R"([1, 2, 3, "a", "b", "k"])"},
      {"chain", "[1]", "[5]", "",
       "error: invalid operation: chain: expected an iterable, got number"},
      {"zip", "[1, 2, 3]", R"([["a", "b"]])", "", R"([[1, "a"], [2, "b"]])"},
      {"zip", "[1, 2]", "", "", "[[1], [2]]"},
  };
  expect_filters(calls);
}

TEST(SequenceFiltersTest, JoinPrintsItemsAndReadsAttributes) {
  // Items print by the printing rule, so null shows as none and nested lists keep their brackets.
  // A missing attribute prints empty, giving "1,,3", and a dotted attribute walks nested maps. The
  // second positional argument, 1, picks index 1 of each item. Walking on from the missing a.b to
  // c is an error.
  const Call calls[] = {
      {"join", "[1, 2, 3]", "", "", R"("123")"},
      {"join", R"([1, "a", null, true, 1.5])", R"([", "])", "", R"("1, a, none, true, 1.5")"},
      {"join", R"("abc")", R"(["-"])", "", R"("a-b-c")"},
      {"join", R"([[1, 2], [3]])", R"([","])", "", R"("[1, 2],[3]")"},
      {"join", R"([{"a": 1}, {"b": 2}, {"a": 3}])", R"([","])", R"({"attribute": "a"})",
       R"("1,,3")"},
      {"join", R"([{"a": {"b": "x"}}])", "", R"({"attribute": "a.b"})", R"("x")"},
      {"join", R"([[1, 2], [3, 4]])", R"(["|", 1])", "", R"("2|4")"},
      {"join", "[]", R"([","])", "", R"("")"},
      {"join", R"([{"a": 1}])", "", R"({"attribute": "a.b.c"})", "error: undefined value"},
  };
  expect_filters(calls);
}

TEST(SequenceFiltersTest, SortIsStableAndFoldsCaseUnlessAsked) {
  // Folded ties keep input order, so "a" stays before "A" when it came first. Folding maps ß to
  // ss, so the three street spellings compare equal and stay put. true equals 1 and sorts after
  // the earlier 1. Sorted by age, b and c tie at 30 and keep input order, while "age,name" with
  // reverse breaks that tie by name. Shorter prefixes sort first. max by age returns b, the first
  // of the two at 30.
  const Call calls[] = {
      {"sort", R"(["b", "A", "a", "c"])", "", "", R"(["A", "a", "b", "c"])"},
      {"sort", R"(["b", "a", "A"])", "", "", R"(["a", "A", "b"])"},
      {"sort", R"(["b", "a", "A"])", "", R"({"case_sensitive": true})", R"(["A", "a", "b"])"},
      {"sort", R"(["STRASSE", "straße", "Strasse"])", "", "",
       R"(["STRASSE", "straße", "Strasse"])"},
      {"sort", "[3, 1, 2.5, true]", "", "", "[1, true, 2.5, 3]"},
      {"sort", "[3, 1, 2]", "[true]", "", "[3, 2, 1]"},
      {"sort", kPeople, "", R"({"attribute": "age"})",
       R"([{"name": "a", "age": 20, "city": "Rome"}, {"name": "A", "age": 25, "city": "oslo"}, )"
       R"({"name": "b", "age": 30, "city": "Oslo"}, {"name": "c", "age": 30}])"},
      {"sort", kPeople, "[true]", R"({"attribute": "age,name"})",
       R"([{"name": "c", "age": 30}, {"name": "b", "age": 30, "city": "Oslo"}, )"
       R"({"name": "A", "age": 25, "city": "oslo"}, {"name": "a", "age": 20, "city": "Rome"}])"},
      {"sort", R"([[2, 1], [1, 2], [1]])", "", "", "[[1], [1, 2], [2, 1]]"},
      {"sort", R"({"b": 1, "a": 2})", "", "", R"(["a", "b"])"},
      {"sort", "[1]", R"(["yes"])", "",
       "error: invalid operation: sort: expected a boolean, got string"},
      {"sort", "[1]", "", R"({"key": 1})",
       "error: too many arguments: unknown keyword argument `key`"},
      {"min", R"(["b", "A", "c"])", "", "", R"("A")"},
      {"max", R"(["b", "A", "c"])", "", "", R"("c")"},
      {"max", R"(["a", "B"])", "", R"({"case_sensitive": true})", R"("a")"},
      {"min", "[]", "", "", "undefined"},
      {"max", kPeople, "", R"({"attribute": "age"})",
       R"({"name": "b", "age": 30, "city": "Oslo"})"},
      {"min", R"("bca")", "", "", R"("a")"},
  };
  expect_filters(calls);
}

TEST(SequenceFiltersTest, SortKeepsInputOrderAmongEqualKeysAtAnySize) {
  // 101 items keyed 0..6: long enough for several merge passes, with many ties in each.
  std::string items = "[";
  // The key i * 5 % 7 cycles with period 7 (i = 1, 2, 3 give 5, 3, 1), so each key appears 14 or
  // 15 times and i records input position.
  for (int i = 0; i < 101; ++i) {
    items += (i ? ", " : "") + std::string("{\"k\": ") + std::to_string(i * 5 % 7) +
             ", \"i\": " + std::to_string(i) + "}";
  }
  items += "]";
  // The reverse pass must also keep equal keys in ascending i order rather than reversing them.
  for (const bool reverse : {false, true}) {
    CallState state;
    CallArguments arguments;
    const Value input = arguments.value(items);
    const auto sorted = find_filter("sort")(
        state, input, arguments.args(reverse ? "[true]" : "[]", R"({"attribute": "k"})"));
    ASSERT_TRUE(sorted.has_value());
    ASSERT_EQ(sorted->sequence_size(), 101u);
    // Each neighbouring pair must be ordered by k and, where k ties, by the original index i.
    for (std::size_t n = 1; n < 101; ++n) {
      const Value a = sorted->sequence_at(n - 1);
      const Value b = sorted->sequence_at(n);
      const Int ka = a.mapping_get("k").as_int();
      const Int kb = b.mapping_get("k").as_int();
      EXPECT_TRUE(reverse ? ka >= kb : ka <= kb) << n;
      if (ka == kb) {
        EXPECT_LT(a.mapping_get("i").as_int(), b.mapping_get("i").as_int()) << n;
      }
    }
  }
}

TEST(SequenceFiltersTest, UniqueKeepsFirstOccurrences) {
  // The first of each set of equal items is kept, in input order. Folding makes "Straße" and
  // "STRASSE" equal, 1, 1.0 and true are one value, and maps holding the same pairs in another
  // order are equal. By age, c, the second item at 30, drops out.
  const Call calls[] = {
      {"unique", R"(["a", "A", "b", "a"])", "", "", R"(["a", "b"])"},
      {"unique", R"(["a", "A", "b", "a"])", "", R"({"case_sensitive": true})",
       R"(["a", "A", "b"])"},
      {"unique", R"(["Straße", "STRASSE"])", "", "", R"(["Straße"])"},
      {"unique", "[1, 1.0, true, 2, 2.5, 2.5]", "", "", "[1, 2, 2.5]"},
      {"unique", R"([{"a": 1, "b": 2}, {"b": 2, "a": 1}, [1], [1]])", "", "",
       R"([{"a": 1, "b": 2}, [1]])"},
      {"unique", kPeople, "", R"({"attribute": "age"})",
       R"([{"name": "b", "age": 30, "city": "Oslo"}, {"name": "A", "age": 25, "city": "oslo"}, )"
       R"({"name": "a", "age": 20, "city": "Rome"}])"},
      {"unique", "[]", "", "", "[]"},
  };
  expect_filters(calls);
}

TEST(SequenceFiltersTest, GroupbySortsGroupsAndKeepsTheFirstItemsCase) {
  // Groups are sorted by key, with the undefined key of the record lacking a city first, and each
  // group takes the case of its first item, so "oslo" joins "Oslo". With case_sensitive and a
  // default of "-", "-" sorts first and "oslo" forms its own group after "Rome", since uppercase
  // code points come before lowercase. An integer attribute indexes into each item.
  const Call calls[] = {
      {"groupby", kPeople, R"(["city"])", "",
       R"([[undefined, [{"name": "c", "age": 30}]], )"
       R"(["Oslo", [{"name": "b", "age": 30, "city": "Oslo"}, )"
       R"({"name": "A", "age": 25, "city": "oslo"}]], )"
       R"(["Rome", [{"name": "a", "age": 20, "city": "Rome"}]]])"},
      {"groupby", kPeople, R"(["city"])", R"({"default": "-", "case_sensitive": true})",
       R"([["-", [{"name": "c", "age": 30}]], )"
       R"(["Oslo", [{"name": "b", "age": 30, "city": "Oslo"}]], )"
       R"(["Rome", [{"name": "a", "age": 20, "city": "Rome"}]], )"
       R"(["oslo", [{"name": "A", "age": 25, "city": "oslo"}]]])"},
      {"groupby", R"([[1, "x"], [0, "y"], [1, "z"]])", "[0]", "",
       R"([[0, [[0, "y"]]], [1, [[1, "x"], [1, "z"]]]])"},
      {"groupby", "[]", R"(["a"])", "", "[]"},
      {"groupby", "[1]", "", "", "error: missing argument"},
  };
  expect_filters(calls);
}

TEST(SequenceFiltersTest, SelectAndMapApplyOtherBuiltinsByName) {
  // Without a test name, select keeps truthy items, and with a name plus arguments it runs that
  // test; reject keeps the rest. selectattr with only an attribute tests that attribute's truth,
  // so "c" drops out. map takes an attribute (with an optional default, or an integer index) or a
  // filter name with that filter's arguments. Null input gives an empty list here, yet a missing
  // required argument is still reported, and list still refuses null.
  const Call calls[] = {
      {"select", R"([0, 1, 2, "", null, "a"])", "", "", R"([1, 2, "a"])"},
      {"select", "[1, 2, 3, 4]", R"(["odd"])", "", "[1, 3]"},
      {"select", "[1, 2, 3, 4]", R"(["divisibleby", 2])", "", "[2, 4]"},
      {"select", "[1, 5, 3]", R"([">", 2])", "", "[5, 3]"},
      {"reject", "[1, 2, 3, 4]", R"(["odd"])", "", "[2, 4]"},
      {"select", "[1]", R"(["nosuch"])", "", "error: unknown test"},
      {"select", "[1]", "[1]", "",
       "error: invalid operation: select: expected a test name, got number"},
      {"selectattr", kPeople, R"(["city"])", "",
       R"([{"name": "b", "age": 30, "city": "Oslo"}, {"name": "A", "age": 25, "city": "oslo"}, )"
       R"({"name": "a", "age": 20, "city": "Rome"}])"},
      {"selectattr", kPeople, R"(["age", "gt", 25])", "",
       R"([{"name": "b", "age": 30, "city": "Oslo"}, {"name": "c", "age": 30}])"},
      {"rejectattr", kPeople, R"(["city", "defined"])", "", R"([{"name": "c", "age": 30}])"},
      {"selectattr", kPeople, "", "", "error: missing argument"},
      {"map", kPeople, "", R"({"attribute": "name"})", R"(["b", "A", "c", "a"])"},
      {"map", kPeople, "", R"({"attribute": "city", "default": "?"})",
       R"(["Oslo", "oslo", "?", "Rome"])"},
      {"map", R"([[1, 2], [3]])", "", R"({"attribute": 0})", "[1, 3]"},
      {"map", R"(["a", "b"])", R"(["upper"])", "", R"(["A", "B"])"},
      {"map", R"(["ab", "cb"])", R"(["replace", "b", "x"])", "", R"(["ax", "cx"])"},
      {"map", "[1, 2]", R"(["nosuch"])", "", "error: unknown filter"},
      {"map", "[1, 2]", "", "",
       "error: invalid operation: map: expected a filter name or an attribute"},
      {"map", "[1]", "", R"({"attribute": "a", "other": 1})", "error: too many arguments"},
      {"map", "undefined", R"(["upper"])", "", "[]"},
      // None is an absent list for the filters that pick from one.
      {"map", "null", R"(["upper"])", "", "[]"},
      {"map", "null", "", R"({"attribute": "a"})", "[]"},
      {"select", "null", "", "", "[]"},
      {"reject", "null", R"(["odd"])", "", "[]"},
      {"selectattr", "null", R"(["a"])", "", "[]"},
      {"rejectattr", "null", R"(["a", "none"])", "", "[]"},
      {"unique", "null", "", "", "[]"},
      {"batch", "null", "[2]", "", "[]"},
      {"selectattr", "null", "", "", "error: missing argument"},
      {"list", "null", "", "", "error: invalid operation: list: expected an iterable, got none"},
  };
  expect_filters(calls);
}

TEST(SequenceFiltersTest, RenderedThroughTemplates) {
  // The age filter keeps b and c, joined as "b,c", and groupby merges the two Oslo spellings into
  // "Oslo:bc". Null tools select to an empty, falsy list, so the else branch prints and the join
  // adds nothing. batch(2, '-') pads the last batch to ["c", "-"], which joins to "c-". A group
  // has length 2 and is a sequence, while g.other prints empty.
  const RenderCase rendered[] = {
      {"{{ people|selectattr('age', '>=', 25)|map(attribute='name')|join(',') }}",
       R"({"people": [{"name": "b", "age": 30}, {"name": "a", "age": 20}, {"name": "c", "age": 25}]})",
       "b,c"},
      {"{{ people|sort(attribute='age', reverse=true)|map(attribute='name')|join }}",
       R"({"people": [{"name": "b", "age": 30}, {"name": "a", "age": 20}, {"name": "c", "age": 25}]})",
       "bca"},
      {"{% for g in people|groupby('city') %}{{ g.grouper }}:{{ g.list|map(attribute='name')|join "
       "}} "
       "{% endfor %}",
       R"({"people": [{"name": "b", "city": "Oslo"}, {"name": "a", "city": "Rome"}, {"name": "c", "city": "oslo"}]})",
       "Oslo:bc Rome:a "},
      {"{{ words|map('upper')|unique|list }}", R"({"words": ["a", "b", "A"]})", R"(["A", "B"])"},
      // A group unpacks into (grouper, list), indexes as a pair and keeps its two names.
      {"{% for key, items in people|groupby('city') %}{{ key }}:{{ items|length }} {% endfor %}"
       "{% for g in people|groupby('city') %}{{ g[0] }}{{ g[1]|length }}{{ g['grouper'] }}"
       "{{ g.list|length }}{{ g|length }}{{ g is sequence }}{{ g.other }} {% endfor %}"
       "{{ (people|groupby('city'))[0]|tojson }}",
       R"({"people": [{"name": "b", "city": "Oslo"}, {"name": "a", "city": "Rome"}]})",
       R"(Oslo:1 Rome:1 Oslo1Oslo12true Rome1Rome12true ["Oslo", [{"name": "b", "city": "Oslo"}]])"},
      {"{% if tools|selectattr('type', 'equalto', 'function')|list %}t{% else %}none{% endif %}"
       "{{ tools|map(attribute='name')|join }}",
       R"({"tools": null})", "none"},
      {"{{ [1, 2, 3, 4]|select('even')|list }} {{ [1, 2, 3, 4]|reject('divisibleby', 3)|list }}",
       "", "[2, 4] [1, 2, 4]"},
      {"{{ items|batch(2, '-')|map('join')|join(' ') }}", R"({"items": ["a", "b", "c"]})", "ab c-"},
      {"{{ 'abc'|reverse }} {{ [1, 2]|reverse|list }} {{ missing|length }}", "", "cba [2, 1] 0"},
      {"{{ [3, 1]|min }}{{ [3, 1]|max }}{{ []|first }}|{{ 'xy'|last }}", "", "13|y"},
      {"{{ [1, 2]|chain([3], 'a')|list }} {{ [1, 2]|zip('ab')|list }}", "",
       R"([1, 2, 3, "a"] [[1, "a"], [2, "b"]])"},
      {"{{ [1, 2]|map('nosuch')|list }}", "",
       "error: unknown filter: filter nosuch is unknown (in chat_template.jinja:1)"},
  };
  expect_cases(rendered);
}

}  // namespace
}  // namespace vt::jinja::testing
