/*
 * Tests special-token escaping on plain text, on every string of a JSON value, and on the keys of
 * a document object. Text escaping applies the map's pairs one pass at a time in key order, and
 * each pass scans the previous pass's result.
 */
#include "templating/escaping.h"

#include <gtest/gtest.h>

#include <string>

#include "json/reader.h"
#include "json/writer.h"

namespace vt::templating {
namespace {

struct TextCase {
  EscapeMap escapes;
  std::string text;
  std::string expected;
};

// The cases show three rules. An empty key matches between whole UTF-8 code points as well as
// before the first and after the last. Matches do not overlap, so "aaa" with "aa" gives "ba". An
// empty replacement deletes every match.
TEST(EscapingTest, ReplacesInKeyOrderOnEarlierResults) {
  const TextCase cases[] = {
      {{}, "<|tok|> stays", "<|tok|> stays"},
      // "A" sorts first and its replacement holds "B", which the later pass replaces again.
      {{{"A", "xBx"}, {"B", "y"}}, "A B", "xyx y"},
      // Reversed: the "A" written by the later pass is not scanned again.
      {{{"A", "z"}, {"B", "xAx"}}, "A B", "z xAx"},
      {{{"aa", "b"}}, "aaa", "ba"},
      {{{"", "R"}}, "ab", "RaRbR"},
      {{{"", "R"}}, "", "R"},
      {{{"", "|"}}, "\xc3\xa9\xf0\x9f\x98\x80", "|\xc3\xa9|\xf0\x9f\x98\x80|"},
      {{{"<|start|>", "<\\|start\\|>"}}, "a<|start|>b<|start|>", "a<\\|start\\|>b<\\|start\\|>"},
      {{{"x", ""}}, "xaxx", "a"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(escape_special_tokens(c.text, c.escapes), c.expected) << c.text;
  }
}

TEST(EscapingTest, EscapesEveryStringOfAValueAtAnyDepth) {
  const EscapeMap escapes{{"<t>", "T"}};
  const auto value = json::read(
      R"({"<t>k":["<t>",1,true,null,2.5,{"deep":["a<t>"]}],"n":-3,"x":{"<t>":"<t><t>"}})");
  ASSERT_TRUE(value.has_value());
  // Object keys are escaped as well as string values, while numbers, booleans and null pass
  // through unchanged.
  EXPECT_EQ(json::write(escape_value_special_tokens(*value, escapes)),
            R"({"Tk":["T",1,true,null,2.5,{"deep":["aT"]}],"n":-3,"x":{"T":"TT"}})");
  EXPECT_EQ(escape_value_special_tokens(*value, {}), *value);
}

// When two keys escape to the same text, the merged entry stays where the first key was and takes
// the later key's value (3, not 1).
TEST(EscapingTest, KeysThatEscapeAlikeMergeAtTheFirstPosition) {
  const EscapeMap escapes{{"x", "k"}, {"y", "k"}};
  const auto document = json::read(R"({"x":1,"m":2,"y":3})");
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(json::write(escape_document_special_tokens(document->as_object(), escapes)),
            R"({"k":3,"m":2})");
}

}  // namespace
}  // namespace vt::templating
