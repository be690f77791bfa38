/*
 * Tests read() on JSON text in two ways. Rejected input must give a ReadError whose message() is
 * the fault text followed by " at line L column C". Accepted input must give Values of the
 * expected kind and number. write() renders parsed values back for some comparisons, so those
 * cases also depend on the writer. Decimal results are checked against std::from_chars, bit for
 * bit and including the sign of zero.
 */
#include "json/reader.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>

#include "json/writer.h"

namespace vt::json {
namespace {

// One rejected input paired with the exact message read() must report for it.
struct FaultCase {
  std::string input;
  std::string message;
};

TEST(ReaderTest, FaultsCarryTextLineAndColumn) {
  const FaultCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"1 x", "trailing characters at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 2}", "expected `,` or `}` at line 1 column 8"},
      {"01", "invalid number at line 1 column 2"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"\"\\u12x4\"", "invalid escape at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"x", "expected value at line 1 column 1"},
      {"[}", "expected value at line 1 column 2"},
      {"\n\n  x", "expected value at line 3 column 3"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nul1", "expected ident at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1e400]", "number out of range at line 1 column 7"},
      {std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
      {"\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\udc00\"", "invalid unicode code point at line 1 column 7"},
      {"\"a\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xc3(\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 3"},
  };
  // ASSERT stops at the first input that wrongly parses, and streaming c.input names the failing
  // case in the report.
  for (const FaultCase& c : cases) {
    const auto result = read(c.input);
    ASSERT_FALSE(result.has_value()) << c.input;
    EXPECT_EQ(result.error().message(), c.message) << c.input;
  }
}

// Each bad byte is invalid inside a string: \x01 is a control character, \xff can never start
// UTF-8, and \x80 is a continuation byte with nothing before it. The opening quote plus `offset`
// copies of 'a' put the bad byte at 1-based column offset + 2. Twenty bytes always follow it, so
// the fault is never at the end of the string.
TEST(ReaderTest, FaultsInsideLongStringsAreFoundAtEveryOffset) {
  for (const char bad : {'\x01', '\xff', '\x80'}) {
    for (std::size_t offset = 0; offset < 20; ++offset) {
      const std::string text = "\"" + std::string(offset, 'a') + bad + std::string(20, 'b') + "\"";
      const auto result = read(text);
      ASSERT_FALSE(result.has_value()) << offset;
      EXPECT_EQ(result.error().column, offset + 2) << offset;
    }
  }
}

TEST(ReaderTest, ReadsValuesOfEveryKind) {
  const auto value = read(
      " {\"n\":null,\"t\":true,\"f\":false,\"u\":18446744073709551615,\"i\":-9223372036854775808,"
      "\"big\":18446744073709551616,\"d\":1.5e2,\"s\":\"\\u00e9\\ud83d\\ude00\\/\\\"\\n\xc3\xa9\","
      "\"a\":[[],{}]} \r\n");
  ASSERT_TRUE(value.has_value()) << value.error().message();
  const Object& object = value->as_object();
  EXPECT_TRUE(object.find("n")->is_null());
  EXPECT_TRUE(object.find("t")->as_bool());
  EXPECT_FALSE(object.find("f")->as_bool());
  EXPECT_EQ(object.find("u")->as_uint(), 18446744073709551615u);
  // INT64_MIN still fits the signed kind; only one below it falls back to Double, as the next test
  // shows.
  EXPECT_EQ(object.find("i")->as_int(), INT64_MIN);
  // 2^64 is one past the largest UInt, so it is kept as a Double rather than rejected.
  EXPECT_EQ(object.find("big")->as_double(), 18446744073709551616.0);
  EXPECT_EQ(object.find("d")->as_double(), 150.0);
  EXPECT_EQ(object.find("s")->as_string(), "\xc3\xa9\xf0\x9f\x98\x80/\"\n\xc3\xa9");
  EXPECT_EQ(write(*object.find("a")), "[[],{}]");
}

// A non-negative integer is UInt, a negative one is Int, and one below INT64_MIN is Double. Any
// fraction or exponent makes a Double even when the value is integral. Underflow such as 1e-400
// gives 0.0, while overflow (1e400) is an error.
TEST(ReaderTest, IntegerKindsFollowSign) {
  EXPECT_EQ(read("0")->kind(), Value::Kind::UInt);
  EXPECT_EQ(read("-1")->kind(), Value::Kind::Int);
  EXPECT_EQ(read("-9223372036854775809")->kind(), Value::Kind::Double);
  EXPECT_EQ(read("1.0")->kind(), Value::Kind::Double);
  EXPECT_EQ(read("1e-400")->as_double(), 0.0);
}

// Short decimals take a quicker conversion than long ones; both must round exactly like the
// general one, on either side of the limits of the quick one.
TEST(ReaderTest, DecimalsRoundLikeTheGeneralConversion) {
  // The cases sit on known rounding edges: the largest exact power of ten 1e22 and the inexact
  // 1e23, 2^53 and the halfway case 2^53 + 1, a 19- and a 20-digit mantissa, the smallest normal,
  // the smallest subnormal and the largest double. They also include negative zero and an exponent
  // that underflows with a negative sign.
  for (const std::string text : {"0.1",
                                 "-0.0",
                                 "0.3",
                                 "4.5",
                                 "-123.456e-5",
                                 "1e22",
                                 "1e23",
                                 "1E-22",
                                 "1e-23",
                                 "9007199254740992.0",
                                 "9007199254740993.0",
                                 "0.30000000000000004",
                                 "1234567890123456789e-3",
                                 "12345678901234567890e-3",
                                 "2.2250738585072014e-308",
                                 "5e-324",
                                 "1.7976931348623157e308",
                                 "0.000001e-16",
                                 "100000000000000000000000e-2",
                                 "0e0",
                                 "-0e-400"}) {
    // The from_chars result code is ignored because every text here is valid JSON and a valid C++
    // floating-point literal.
    double expected = 0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    const std::expected<Value, ReadError> value = read(text);
    ASSERT_TRUE(value.has_value()) << text;
    EXPECT_EQ(value->as_double(), expected) << text;
    // Signs are compared apart because -0.0 == 0.0, so the equality above cannot tell them apart.
    EXPECT_EQ(std::signbit(value->as_double()), std::signbit(expected)) << text;
  }
}

// Writing the result back shows that the second "a" replaces the value in place: "a" stays before
// "b" and holds 3.
TEST(ReaderTest, RepeatedKeyKeepsFirstPositionAndLastValue) {
  const auto value = read(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(write(*value), R"({"a":3,"b":2})");
}

// Exactly 127 nested arrays parse and write back unchanged.
TEST(ReaderTest, NestingLimitIs127Levels) {
  const std::string deepest = std::string(127, '[') + std::string(127, ']');
  const auto value = read(deepest);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(write(*value), deepest);
  std::string nested_objects;
  for (int i = 0; i < 128; ++i) {
    nested_objects += "{\"k\":";
  }
  // The 128 opening objects are never closed, yet the error is the recursion limit rather than
  // EOF, so the depth check fires on the way in.
  EXPECT_EQ(read(nested_objects).error().text, "recursion limit exceeded");
}

}  // namespace
}  // namespace vt::json
