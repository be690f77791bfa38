/*
 * Tests write() and the helpers beside it. Doubles get their shortest round-tripping text,
 * integers stay exact and non-finite numbers become null. Only quotes, backslashes and control
 * bytes are escaped, and object keys keep insertion order. The tests also cover the spacing helper
 * and RawJsonString, which re-reads its held text through the reader and writes it compactly.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/raw_json_string.h"
#include "json/reader.h"
#include "json/spacing.h"

namespace vt::json {
namespace {

// The cases show the range where doubles are written without an exponent: 1e-5 is "0.00001" while
// 9.9e-6 takes an exponent, and 9999999999999998.0 is positional while 1e16 is "1e16". Integral
// values in that range keep ".0" so they read back as Double. Each text is read back to check its
// value and its sign.
TEST(WriterTest, DoublesUseShortestTextWithPositionalRange) {
  const std::pair<double, std::string> cases[] = {
      {100.0, "100.0"},
      {0.1, "0.1"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {1e-5, "0.00001"},
      {9.9e-6, "9.9e-6"},
      {1.5e-7, "1.5e-7"},
      {1e16, "1e16"},
      {9999999999999998.0, "9999999999999998.0"},
      {1.25e20, "1.25e20"},
      {123.456, "123.456"},
      {9223372036854775808.0, "9.223372036854776e18"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
  };
  for (const auto& [number, text] : cases) {
    EXPECT_EQ(write(Value(number)), text);
    const auto back = read(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(std::signbit(back->as_double()), std::signbit(number)) << text;
    EXPECT_EQ(back->as_double(), number) << text;
  }
}

TEST(WriterTest, IntegersStayExact) {
  for (const std::string text :
       {"9223372036854775808", "18446744073709551615", "-9223372036854775808", "0", "-1"}) {
    EXPECT_EQ(write(*read(text)), text);
  }
  // "-0" reads as an integer zero, which has no sign, so it writes as "0", unlike the double -0.0
  // above.
  EXPECT_EQ(write(*read("-0")), "0");
}

TEST(WriterTest, NonFiniteDoublesBecomeNull) {
  EXPECT_EQ(write(Value(Array{std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()})),
            "[null,null]");
}

TEST(WriterTest, EscapesOnlyQuotesBackslashesAndControls) {
  EXPECT_EQ(write(Value("\"\\/\b\f\n\r\t\x01\x1f\x7f\xc3\xa9")),
            "\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xc3\xa9\"");
  // json_escape_string returns the escaped body without the surrounding quotes.
  EXPECT_EQ(json_escape_string("a\"b\n\x1f/\xc3\xa9"), "a\\\"b\\n\\u001f/\xc3\xa9");
  EXPECT_EQ(write(Value(std::string("a\0b", 3))), "\"a\\u0000b\"");
}

// Long runs are scanned a word at a time: a special byte at any offset must still be found.
TEST(WriterTest, EscapesAtEveryOffsetOfALongString) {
  // Each special byte is paired with its written form. The unchanged ones check that the scan does
  // not escape bytes that need no escaping.
  const std::pair<std::string, std::string> specials[] = {
      {"\"", "\\\""},   {"\\", "\\\\"},           {"\n", "\\n"},       {"\x01", "\\u0001"},
      {"\x7f", "\x7f"}, {"\xc3\xa9", "\xc3\xa9"}, {"\x1f", "\\u001f"}, {"/", "/"},
  };
  for (const auto& [special, escaped] : specials) {
    for (std::size_t offset = 0; offset < 20; ++offset) {
      // The string is always 20 bytes, with the special at `offset`, so every position from 0 to
      // 19 is tried.
      const std::string text = std::string(offset, 'a') + special + std::string(19 - offset, 'b');
      const std::string written = write(Value(text));
      EXPECT_EQ(written,
                "\"" + std::string(offset, 'a') + escaped + std::string(19 - offset, 'b') + "\"");
      const auto back = read(written);
      ASSERT_TRUE(back.has_value()) << written;
      EXPECT_EQ(back->as_string(), text);
    }
  }
}

TEST(WriterTest, ObjectsKeepInsertionOrder) {
  Object object;
  object.insert_or_assign("z", 1);
  object.insert_or_assign("a", Array{true, nullptr, "x"});
  object.insert_or_assign("z", 2);
  EXPECT_EQ(write(Value(object)), R"({"z":2,"a":[true,null,"x"]})");
}

// Only a comma or colon outside a string gains a following space. Those inside "x,y:\"z" stay as
// they are, past an escaped quote, and the string "\\" ends at its second backslash instead of
// escaping the closing quote.
TEST(SpacingTest, SpacesOnlyStructuralSeparators) {
  EXPECT_EQ(add_spaces_to_json_encoding(R"({"a":"x,y:\"z","b":[1,2],"c":"\\"})"),
            R"({"a": "x,y:\"z", "b": [1, 2], "c": "\\"})");
}

TEST(RawJsonStringTest, WritesTheValueItHolds) {
  const std::pair<std::string, std::string> cases[] = {
      {"1e2", "100.0"},
      {" {\n  \"b\": [1, 2],\n  \"a\": \"\\u00e9\"\n} ", "{\"b\":[1,2],\"a\":\"\xc3\xa9\"}"},
  };
  for (const auto& [held, written] : cases) {
    std::string out = "x";
    ASSERT_TRUE(write_to(RawJsonString{held}, out).has_value()) << held;
    EXPECT_EQ(out, "x" + written);
  }
}

// Both failures leave `out` empty, so nothing is written when the held text does not parse.
TEST(RawJsonStringTest, FailsWithTheReadersError) {
  std::string out;
  EXPECT_EQ(write_to(RawJsonString{""}, out).error().message(),
            "EOF while parsing a value at line 1 column 0");
  EXPECT_EQ(write_to(RawJsonString{"{} {}"}, out).error().text, "trailing characters");
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace vt::json
