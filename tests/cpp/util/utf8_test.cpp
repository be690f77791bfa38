/*
 * Checks UTF-8 handling: lenient decoding replaces each maximal invalid subpart with U+FFFD, and
 * the tests also cover validity, counting of scalars, and trimming Unicode white space at either
 * end.
 */
#include "util/utf8.h"

#include <gtest/gtest.h>

#include "util/whitespace.h"

namespace vt {
namespace {

TEST(Utf8, LenientDecodeReplacesMaximalSubparts) {
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {"f\xFFo", "f\xEF\xBF\xBDo"},
      {"a\xE2\x82", "a\xEF\xBF\xBD"},           // truncated three-byte sequence: one U+FFFD
      {"\xE2\x82\x41", "\xEF\xBF\xBD" "A"},     // cut by an ASCII byte
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: each byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8::decode_lenient(c.input), c.expected) << c.input;
    // A string counts as valid exactly when lenient decoding leaves it unchanged.
    EXPECT_EQ(utf8::is_valid(c.input), c.input == c.expected) << c.input;
  }
}

TEST(Utf8, CountsScalarsNotBytes) {
  // é takes two bytes and the emoji four, so the 11 bytes count as 7 scalars.
  EXPECT_EQ(utf8::count_scalars("h\xC3\xA9llo \xF0\x9F\x98\x80"), 7u);
}

TEST(Whitespace, TrimsUnicodeWhiteSpace) {
  const std::string text = "\xE3\x80\x80 \t\xC2\x85x y\xE2\x80\xAF\n";
  EXPECT_EQ(whitespace::trim(text), "x y");
  EXPECT_EQ(whitespace::trim_start("\xC2\xA0" "a"), "a");
  EXPECT_EQ(whitespace::trim_end("a\xE2\x80\x8B"), "a\xE2\x80\x8B");  // zero-width space is not white space
}

}  // namespace
}  // namespace vt
