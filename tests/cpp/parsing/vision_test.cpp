/*
 * Tests parse_vision_generation, which splits generated text into plain text segments and
 * `[visual_element]` blocks of `key: value` lines, together with its helpers parse_bbox,
 * push_text_segment and to_dictionary_form. Two parameterised suites run each case through the
 * whole parser: ParsesGeneration compares the segment vector, and RejectsGeneration compares the
 * error's display text. Small builders make the expected segments and elements, so each case
 * compares through VisionSegment's equality. The last tests fix the JSON dictionary form: its key
 * order, which fields it leaves out, and that box coordinates stay integers.
 */
#include "parsing/vision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/writer.h"
#include "parsing/vision_dictionary.h"

namespace vt::parsing {
namespace {

// Wraps the string in the Text alternative so expected vectors can be written inline and compared
// with the parser's output.
VisionSegment text_segment(std::string text) {
  return {VisionSegment::Text{std::move(text)}};
}

VisionSegment element_segment(VisionElement element) {
  return {VisionSegment::Element{std::move(element)}};
}

// Only type is set; every other field keeps its default, which is what a block holding just a
// `type:` line gives back.
VisionElement typed(std::string type) {
  VisionElement element;
  element.type = std::move(type);
  return element;
}

// The name becomes the gtest name through the lambda at the end of the instantiation, so it must
// be alphanumeric and unique.
struct ParseCase {
  const char* name;
  std::string text;
  std::vector<VisionSegment> segments;
};

class ParsesGeneration : public ::testing::TestWithParam<ParseCase> {};

// ASSERT stops before `result->segments` is read on a failed parse and prints the parser's message
// instead.
TEST_P(ParsesGeneration, GivesSegmentsInOrder) {
  const ParseCase& c = GetParam();
  const auto result = parse_vision_generation(c.text);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->segments, c.segments);
}

// Matches the AllKeysIndentedAndTrimmed case, where all five keys appear in a shuffled order with
// extra blanks.
VisionElement full_element() {
  VisionElement element = typed("figure");
  element.bbox = VisionBBox{1, 2, 30, 40};
  element.description = "a chart";
  element.title = "Sales";
  element.html = "<img>";
  return element;
}

VisionElement with_description(std::string type, std::string description) {
  VisionElement element = typed(std::move(type));
  element.description = std::move(description);
  return element;
}

// Unlike typed, type stays at its default here; the PresentButEmptyValue block has no type line,
// and its empty title must still count as present.
VisionElement with_title(std::string title) {
  VisionElement element;
  element.title = std::move(title);
  return element;
}

// Together the cases fix the rules: a marker counts only when it is alone on its line, blanks and
// CRLF allowed; text keeps inner white space and loses only outer line breaks; lines before the
// first known key are ignored; once a key is open, any line that is not a lowercase known key
// continues its value (so `Title: z` joins type); trailing blank lines leave a value; an opening
// marker inside a block is body text.
INSTANTIATE_TEST_SUITE_P(
    Vision, ParsesGeneration,
    ::testing::Values(
        ParseCase{"PlainTextLosesOnlyOuterLineBreaks",
                  "\r\n\n  Hello\n\nworld\t \n\r\n",
                  {text_segment("  Hello\n\nworld\t ")}},
        ParseCase{"EmptyText", "", {}}, ParseCase{"OnlyLineBreaks", "\n\r\n\n", {}},
        ParseCase{"TextBlockText",
                  "Intro\n[visual_element]\ntype: table\n[/visual_element]\nOutro",
                  {text_segment("Intro"), element_segment(typed("table")), text_segment("Outro")}},
        ParseCase{"AdjacentBlocks",
                  "[visual_element]\ntype: a\n[/visual_element]\n\n[visual_element]\ntype: "
                  "b\n[/visual_element]\n",
                  {element_segment(typed("a")), element_segment(typed("b"))}},
        ParseCase{"MarkersWithBlanksAndCrLf",
                  "  [visual_element]  \r\ntype: x\r\n\t[/visual_element] \r\n",
                  {element_segment(typed("x"))}},
        ParseCase{"MarkerSharingALineIsText",
                  "see [visual_element]\ntype: x\n",
                  {text_segment("see [visual_element]\ntype: x")}},
        ParseCase{"StrayClosingMarkerIsText",
                  "a\n[/visual_element]\nb",
                  {text_segment("a\n[/visual_element]\nb")}},
        ParseCase{"OpeningMarkerInsideBlockIsBody",
                  "[visual_element]\n[visual_element]\ntype: t\n[/visual_element]",
                  {element_segment(typed("t"))}},
        ParseCase{"EmptyBlock", "[visual_element]\n[/visual_element]", {element_segment({})}},
        ParseCase{"AllKeysIndentedAndTrimmed",
                  "[visual_element]\n  html:  <img>  \ntitle:Sales\ndescription: a chart\n"
                  "bbox: 1, 2, 30, 40\n type:\tfigure \n[/visual_element]\n",
                  {element_segment(full_element())}},
        ParseCase{"UnicodeWhiteSpaceTrimmed",
                  "[visual_element]\ntype:\u00a0table\u3000\n[/visual_element]",
                  {element_segment(typed("table"))}},
        ParseCase{"MultiLineDescriptionKeepsIndentation",
                  "[visual_element]\ntype: chart\ndescription: first\n  second\n    "
                  "third\n\n\n[/visual_element]",
                  {element_segment(with_description("chart", "first\n  second\n    third"))}},
        ParseCase{"ContinuationDropsOneCarriageReturnPerLine",
                  "[visual_element]\r\ndescription:\r\n  a\r\r\n  b\r\n[/visual_element]\r\n",
                  {element_segment(with_description("", "a\r\n  b"))}},
        ParseCase{"RepeatedKeyKeepsLast",
                  "[visual_element]\ntype: a\nbbox: not a box\ntype: b\nbbox: 1,2,3,4\n"
                  "[/visual_element]",
                  {element_segment([] {
                    // The invalid `bbox: not a box` raises no error because the later bbox line
                    // replaces it, and `type: b` replaces `type: a` the same way.
                    VisionElement e = typed("b");
                    e.bbox = VisionBBox{1, 2, 3, 4};
                    return e;
                  }())}},
        ParseCase{"CapitalisedKeyIgnoredThenContinues",
                  "[visual_element]\nType: x\ntype: y\nTitle: z\n[/visual_element]",
                  {element_segment(typed("y\nTitle: z"))}},
        ParseCase{"OtherLinesBeforeFirstKeyIgnored",
                  "[visual_element]\ncolor: red\ntype : spaced\nno colon\ntype: kept\n"
                  "[/visual_element]",
                  {element_segment(typed("kept"))}},
        ParseCase{"PresentButEmptyValue",
                  "[visual_element]\ntitle:   \r\n[/visual_element]",
                  {element_segment(with_title(""))}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// message is the full display text, so each case pins both the error kind and its wording.
struct ErrorCase {
  const char* name;
  std::string text;
  std::string message;
};

class RejectsGeneration : public ::testing::TestWithParam<ErrorCase> {};

// Only one error comes back; FirstErrorWins shows that a bad bbox in the first block is reported
// before the second block, which is never closed.
TEST_P(RejectsGeneration, WithDisplayText) {
  const ErrorCase& c = GetParam();
  const auto result = parse_vision_generation(c.text);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), c.message);
}

// Offsets count bytes up to the start of the marker's line: in the second case h(1) + é(2) +
// llo(3) + space(1) + €(3) + newline(1) = 11, leaving out the two blanks. In the third, 17 + 18 +
// 3 = 38, and the cut-off closing marker does not close the block. A multi-line bbox is shown with
// its carriage returns dropped.
INSTANTIATE_TEST_SUITE_P(
    Vision, RejectsGeneration,
    ::testing::Values(
        ErrorCase{"UnclosedAtStart", "[visual_element]\ntype: a",
                  "unclosed [visual_element] starting at byte offset 0"},
        ErrorCase{"UnclosedOffsetCountsBytes", "h\u00e9llo \u20ac\n  [visual_element]\n",
                  "unclosed [visual_element] starting at byte offset 11"},
        ErrorCase{"UnclosedAfterClosedBlock",
                  "[visual_element]\n[/visual_element]\nab\n[visual_element]\n[/visual_elem",
                  "unclosed [visual_element] starting at byte offset 38"},
        ErrorCase{"BadBbox", "[visual_element]\nbbox:  1,2,3 \n[/visual_element]",
                  "invalid bbox value: 1,2,3"},
        ErrorCase{"MultiLineBadBbox", "[visual_element]\r\nbbox: 1,2\r\n 3\r\n[/visual_element]",
                  "invalid bbox value: 1,2\n 3"},
        ErrorCase{"FirstErrorWins",
                  "[visual_element]\nbbox: x\n[/visual_element]\n[visual_element]\n",
                  "invalid bbox value: x"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

struct BboxCase {
  const char* value;
  VisionBBox box;
};

// Blanks around numbers (the no-break space too) are trimmed, empty fields between commas are
// skipped, and a leading plus or leading zeros are allowed; values must fit in 32 bits.
TEST(ParseBbox, ReadsFourNumbers) {
  // `-2147483647 - 1` writes the 32-bit minimum with int literals only, since the literal
  // 2147483648 alone does not fit in int.
  const BboxCase cases[] = {
      {"1,2,3,4", {1, 2, 3, 4}},
      {"  1 , 2 ,3,\t4  ", {1, 2, 3, 4}},
      {"1,,2,3,,4,", {1, 2, 3, 4}},
      {",+5,-6,007,\u00a08", {5, -6, 7, 8}},
      {"2147483647,-2147483648,0,-0", {2147483647, -2147483647 - 1, 0, 0}},
  };
  for (const BboxCase& c : cases) {
    const auto box = parse_bbox(c.value);
    ASSERT_TRUE(box.has_value()) << c.value;
    EXPECT_EQ(*box, c.box) << c.value;
  }
}

// Rejected: three or five numbers, values past the 32-bit range, decimals, a blank between digits,
// a sign with no digits or two signs, hex, and non-ASCII digits. The error carries the value
// trimmed, so two blanks show as "".
TEST(ParseBbox, RejectsWithTrimmedValue) {
  const std::pair<const char*, const char*> cases[] = {
      {" 1,2,3 ", "1,2,3"},
      {"1,2,3,4,5", "1,2,3,4,5"},
      {"2147483648,0,0,0", "2147483648,0,0,0"},
      {"0,-2147483649,0,0", "0,-2147483649,0,0"},
      {"99999999999999999999,0,0,0", "99999999999999999999,0,0,0"},
      {"1.5,2,3,4", "1.5,2,3,4"},
      {"1 2,3,4,5", "1 2,3,4,5"},
      {"+,1,2,3", "+,1,2,3"},
      {"+-1,2,3,4", "+-1,2,3,4"},
      {"0x1,2,3,4", "0x1,2,3,4"},
      {"\u0661,2,3,4", "\u0661,2,3,4"},
      {"  ", ""},
  };
  for (const auto& [value, shown] : cases) {
    const auto box = parse_bbox(value);
    ASSERT_FALSE(box.has_value()) << value;
    // Both the structured error and its message are checked, so the value inside InvalidBbox and
    // the value in the text must agree.
    EXPECT_EQ(box.error(), VisionParseError{VisionParseError::InvalidBbox{shown}});
    EXPECT_EQ(box.error().message(), std::string("invalid bbox value: ") + shown);
  }
}

// `"\r\n\r"` is empty once stripped and adds nothing, the same as `""`. In the third piece only
// the outer CR/LF go, so the blanks and tab at both ends stay.
TEST(PushTextSegment, StripsOnlyLineBreaksAndSkipsEmpty) {
  std::vector<VisionSegment> segments;
  push_text_segment(segments, "\r\n\r");
  push_text_segment(segments, "");
  push_text_segment(segments, "\n \t x \r\n y\t\r\n");
  EXPECT_EQ(segments, std::vector<VisionSegment>{text_segment(" \t x \r\n y\t")});
}

// The keys come out in the order type, bbox, description, title, html. type is always written,
// even when empty, while the other fields appear only when their key was given: an empty `title:`
// gives `"title":""`, and a block with no keys gives only `"type":""`.
TEST(DictionaryForm, OrdersKeysAndLeavesOutAbsentFields) {
  const std::pair<const char*, const char*> cases[] = {
      {"", R"({"segments":[]})"},
      {"Hi\n[visual_element]\n[/visual_element]\n[visual_element]\ntitle:\n[/visual_element]",
       R"({"segments":[{"type":"text","text":"Hi"},{"type":"element","element":{"type":""}},)"
       R"({"type":"element","element":{"type":"","title":""}}]})"},
      {"[visual_element]\nhtml: <b>\ntitle: T\ndescription: d\nbbox: 1,-2,3,4\ntype: "
       "chart\n[/visual_element]",
       R"({"segments":[{"type":"element","element":{"type":"chart","bbox":{"top_left_x":1,)"
       R"("top_left_y":-2,"bottom_right_x":3,"bottom_right_y":4},"description":"d",)"
       R"("title":"T","html":"<b>"}}]})"},
  };
  for (const auto& [text, expected] : cases) {
    const auto generation = parse_vision_generation(text);
    ASSERT_TRUE(generation.has_value()) << text;
    EXPECT_EQ(json::write(to_dictionary_form(*generation)), expected) << text;
  }
}

// The int32 extremes must come out as JSON integers (is_int), not as floating-point values.
TEST(DictionaryForm, CoordinatesAreIntegers) {
  VisionElement element;
  element.bbox = VisionBBox{-1, 0, 2147483647, -2147483647 - 1};
  const json::Value form = to_dictionary_form({{element_segment(element)}});
  const json::Object& box = form.as_object()
                                .find("segments")
                                ->as_array()[0]
                                .as_object()
                                .find("element")
                                ->as_object()
                                .find("bbox")
                                ->as_object();
  // The minimum is written as a 64-bit literal because the JSON values are read back as
  // std::int64_t.
  const std::int64_t expected[] = {-1, 0, 2147483647, -2147483648LL};
  std::size_t i = 0;
  // Pairs each entry with expected by position, so this relies on the bbox object keeping the key
  // order shown in the previous test.
  for (const auto& [key, value] : box) {
    ASSERT_TRUE(value.is_int()) << key;
    EXPECT_EQ(value.as_int(), expected[i++]) << key;
  }
}

}  // namespace
}  // namespace vt::parsing
