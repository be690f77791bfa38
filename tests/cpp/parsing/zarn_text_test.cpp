/*
 * Tests the text helpers behind the Zarn parsers: attribute lookup, one-pass decoding of XML
 * entities, holding back a cut-off entity at the end of streamed text, and escaping text for the
 * inside of a JSON string.
 */
#include "parsing/zarn_text.h"

#include <gtest/gtest.h>

namespace vt::parsing {
namespace {

// Only quoted values are found: unquoted or unterminated ones give nullopt, and `""` gives an
// empty value.
TEST(ZarnText, ExtractAttr) {
  EXPECT_EQ(extract_attr(R"(id="1" name="search")", "name"), "search");
  EXPECT_EQ(extract_attr(R"(name="")", "name"), "");
  EXPECT_EQ(extract_attr(R"(name=search)", "name"), std::nullopt);
  EXPECT_EQ(extract_attr(R"(name="open)", "name"), std::nullopt);
  // A plain substring search: the key also ends a longer attribute name.
  EXPECT_EQ(extract_attr(R"(tool_name="x" name="y")", "name"), "x");
}

// Only the five named entities decode, in one pass, so `&amp;lt;` becomes `&lt;`; numeric and
// other named references stay.
TEST(ZarnText, DecodeXmlEntitiesOnePassPerEntity) {
  EXPECT_EQ(decode_xml_entities("&lt;a&gt; &quot;b&quot; &apos;c&apos; &amp;"), "<a> \"b\" 'c' &");
  EXPECT_EQ(decode_xml_entities("&amp;lt;"), "&lt;");
  EXPECT_EQ(decode_xml_entities("&#65; &nbsp;"), "&#65; &nbsp;");
}

// Unless final, a trailing '&' with a start of a known entity is held back, so "&x" is emitted.
// emitted + held always rebuild the body.
TEST(ZarnText, SplitXmlEntityHoldback) {
  struct Case {
    std::string_view body;
    bool final;
    std::string_view emitted;
  };
  const Case cases[] = {
      {"a &am", false, "a "},   {"a &", false, "a "},          {"a &quot", false, "a "},
      {"a &am", true, "a &am"}, {"a &amp;", false, "a &amp;"}, {"a &x", false, "a &x"},
      {"", false, ""},          {"plain", false, "plain"},
  };
  for (const Case& c : cases) {
    const auto [emitted, held] = split_xml_entity_holdback(c.body, c.final);
    EXPECT_EQ(emitted, c.emitted) << c.body;
    EXPECT_EQ(std::string(emitted) + std::string(held), c.body);
  }
}

TEST(ZarnText, JsonEscapeStringContent) {
  EXPECT_EQ(json_escape_string_content("a\"b\\c\b\t\n\f\r\x01/\x7f\u00e9"),
            "a\\\"b\\\\c\\b\\t\\n\\f\\r\\u0001/\x7f\u00e9");
}

}  // namespace
}  // namespace vt::parsing
