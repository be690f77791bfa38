/*
 * Tests FilterImpl's streaming over a series of writes: passing text through, and switching
 * between reasoning and answer at special keys, even when a key is split across writes. It also
 * covers trimming, chunking writes, the presets, and exclusive and inclusive stops; the last test
 * checks find_partial, the key search that reports full or partial matches. Most tests go through
 * expect_stream, which feeds each Step's write and compares the aggregated content and reasoning.
 * A kFlush step marks a call to flush_partials.
 */
#include "parsing/filter.h"
#include "parsing/find_partial.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/log_capture.h"

namespace vt::parsing {
namespace {

using enum FilterMode;

// What one write (or the final flush) is expected to report.
struct Step {
  // The write to feed, and the content and reasoning expected from it; nullopt means nothing is
  // reported.
  std::string write;
  std::optional<std::string> content;
  std::optional<std::string> reasoning = std::nullopt;
};

// A step whose write equals this calls flush_partials instead of write_text.
constexpr const char* kFlush = "\x01flush";

// Feeds the writes in order and checks each aggregated result; kFlush ends the stream.
void expect_stream(FilterImpl filter, const std::vector<Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    const FilterAggregatedResult result =
        step.write == kFlush ? filter.flush_partials() : aggregate(filter.write_text(step.write));
    // Messages name the step index and write, so a failure shows where the stream diverged.
    EXPECT_EQ(result.content, step.content) << "step " << i << " '" << step.write << "'";
    EXPECT_EQ(result.reasoning, step.reasoning) << "step " << i << " '" << step.write << "'";
  }
}

// Adds each key with its mode to the special tokens, overwriting a key already present.
FilterOptions with_tokens(FilterOptions options, SpecialTokenTable tokens) {
  for (auto& [key, mode] : tokens)
    options.special_tokens.insert_or_assign(key, mode);
  return options;
}

// With no keys configured, "<|x|>" is plain text; an empty write reports no content rather than an
// empty string.
TEST(FilterStream, DefaultOptionsPassEveryWriteThrough) {
  expect_stream(FilterImpl(), {{"Hello", "Hello"},
                               {"", std::nullopt},
                               {" <|x|> ", " <|x|> "},
                               {"\n", "\n"},
                               {kFlush, std::nullopt}});
}

// vtx3 text before any key is answer text; after "<|END_RESPONSE|>", every write, the flush
// included, reports nothing.
TEST(FilterStream, Vtx3AnswerThenIgnoredTail) {
  expect_stream(FilterImpl(FilterOptions().vtx3()), {{"Hello", "Hello"},
                                                     {" world", " world"},
                                                     {"<|END_RESPONSE|>", std::nullopt},
                                                     {"ignored", std::nullopt},
                                                     {kFlush, std::nullopt}});
}

// A trailing " " is held until more text shows it is not trailing, then goes out as " b". White
// space still held at the end is never released.
TEST(FilterStream, RightTrimHoldsWhiteSpaceUntilText) {
  expect_stream(FilterImpl(FilterOptions().with_right_trimmed()), {{"a", "a"},
                                                                   {" ", std::nullopt},
                                                                   {"b", " b"},
                                                                   {" \n", std::nullopt},
                                                                   {kFlush, std::nullopt}});
}

// Leading white space is dropped until the first text, even across writes, while " b" after it
// keeps its space.
TEST(FilterStream, LeftTrimDropsLeadingWhiteSpaceOfFirstText) {
  expect_stream(FilterImpl(FilterOptions().with_left_trimmed()),
                {{"  ", std::nullopt}, {" a ", "a "}, {" b", " b"}});
}

// " more<|END_" is held as a whole because "<|END_" may still become a key; once the key
// completes, " more" goes out as reasoning. " <|" is held the same way and released with "x" once
// it cannot become a key.
TEST(FilterStream, SplitKeyIsHeldWithTheTextBeforeIt) {
  FilterOptions options = FilterOptions().vtx4().with_stream_tool_actions();
  expect_stream(FilterImpl(options), {{"think", std::nullopt, "think"},
                                      {" more<|END_", std::nullopt},
                                      {"THINKING|>", std::nullopt, " more"},
                                      {"Answer", "Answer"},
                                      {" <|", std::nullopt},
                                      {"x", " <|x"}});
}

// Every cut of a key between two writes gives the same stream.
TEST(FilterStream, KeySplitAtEveryByte) {
  const std::string key = "<|END_THINKING|>";
  // Cut runs from 0 to the key's full length, so the key may also go entirely into either write.
  for (std::size_t cut = 0; cut <= key.size(); ++cut) {
    FilterImpl filter(FilterOptions().vtx4());
    std::vector<FilterOutput> all = filter.write_text("r");
    for (auto& o : filter.write_text(key.substr(0, cut)))
      all.push_back(std::move(o));
    for (auto& o : filter.write_text(key.substr(cut) + "answer"))
      all.push_back(std::move(o));
    const FilterAggregatedResult result = aggregate(std::move(all));
    EXPECT_EQ(result.content, "answer") << cut;
    EXPECT_EQ(result.reasoning, "r") << cut;
  }
}

// Under handle_rag, "Plan stuff " is dropped and text after "Grounded answer:" is answer. A later
// " Answer:" stays plain text.
TEST(FilterStream, AnswerKeyIsTextInsideAGroundedAnswer) {
  FilterOptions options = FilterOptions().handle_rag();
  expect_stream(FilterImpl(options), {{"Plan stuff ", std::nullopt},
                                      {"Grounded answer: yes", " yes"},
                                      {" Answer: no", " Answer: no"}});
}

// Chunk sizes 0 and 1 release each write as it comes. Size 3 gathers three writes into "abc", and
// the lone "d" comes out only at flush.
TEST(FilterStream, ChunkSizeCountsWrites) {
  for (const std::uint64_t size : {0u, 1u}) {
    expect_stream(FilterImpl(FilterOptions().with_chunk_size(size)), {{"a", "a"}, {"b", "b"}});
  }
  expect_stream(
      FilterImpl(FilterOptions().with_chunk_size(3)),
      {{"a", std::nullopt}, {"b", std::nullopt}, {"c", "abc"}, {"d", std::nullopt}, {kFlush, "d"}});
}

// Options, the whole generation, and the content and reasoning it must yield.
struct PresetCase {
  const char* name;
  FilterOptions options;
  std::string generation;
  std::optional<std::string> content;
  std::optional<std::string> reasoning;
};

// Each preset streamed in three-byte tokens.
TEST(FilterStream, Presets) {
  // Expected values show trimming and what each preset drops. vtx3's "hm " becomes "hm"; rag
  // reports only the grounded answer, unless streaming non-grounded answers also adds "a". Multi
  // hop keeps " g" with its space and reports the plan "p" as reasoning.
  const PresetCase cases[] = {
      {"vtx3", FilterOptions().vtx3(), "<|START_THINKING|>hm <|END_THINKING|>Hi <|END_RESPONSE|>x",
       "Hi", "hm"},
      {"vtx4", FilterOptions().vtx4(), "think<|END_THINKING|><|START_RESPONSE|>Hi<|END_RESPONSE|>x",
       "Hi", "think"},
      {"vtx5", FilterOptions().vtx5(), "r<|END_THINKING|><|START_TEXT|>Hi<|END_TEXT|>x", "Hi", "r"},
      {"rag", FilterOptions().handle_rag(), "Relevant: 1\nAnswer: a\nGrounded answer: b ", "b",
       std::nullopt},
      {"rag streaming answers", FilterOptions().handle_rag().with_stream_non_grounded_answer(),
       "x Answer: a\nGrounded answer: b", "ab", std::nullopt},
      {"multi hop", FilterOptions().handle_multi_hop().with_stream_tool_actions(),
       "Plan: p\nAction: [] Relevant Documents: 0 Grounded answer: g", " g", "p"},
  };
  for (const PresetCase& c : cases) {
    SCOPED_TRACE(c.name);
    FilterImpl filter(c.options);
    std::vector<FilterOutput> all;
    // Tokens of three bytes, the last shorter, so keys fall across writes.
    for (std::size_t at = 0; at < c.generation.size(); at += 3) {
      for (auto& o : filter.write_text(c.generation.substr(at, 3)))
        all.push_back(std::move(o));
    }
    const FilterAggregatedResult last = filter.flush_partials();
    const FilterAggregatedResult result = aggregate(std::move(all));
    // Content reported by the writes and by the flush is joined before comparing.
    EXPECT_EQ(result.content.value_or("") + last.content.value_or(""), c.content.value_or(""));
    EXPECT_EQ(result.reasoning.value_or("") + last.reasoning.value_or(""),
              c.reasoning.value_or(""));
  }
}

struct StopCase {
  const char* name;
  FilterOptions options;
  std::vector<Step> steps;
};

TEST(FilterStream, Stops) {
  const FilterOptions exclusive = FilterOptions().with_exclusive_stops({"STOP"});
  // An exclusive stop drops itself and everything after, later writes included; right trimming
  // also drops the space before it, and an inclusive stop keeps itself. A stop cut across writes
  // holds "ab " until complete, and a second with_inclusive_stops replaces the first list. Stops
  // beat a special token of the same text and survive remove_token. Text a preset would ignore is
  // released with an inclusive stop, and an empty stop is ignored.
  const StopCase cases[] = {
      {"exclusive",
       exclusive,
       {{"abc STOP def", "abc "}, {"more", std::nullopt}, {kFlush, std::nullopt}}},
      {"exclusive trimmed", exclusive.with_right_trimmed(), {{"abc STOP def", "abc"}}},
      {"inclusive", FilterOptions().with_inclusive_stops({"STOP"}), {{"abc STOP def", "abc STOP"}}},
      {"at start", exclusive, {{"STOP", std::nullopt}, {"x", std::nullopt}}},
      {"split", exclusive, {{"ab ST", std::nullopt}, {"OP", "ab "}}},
      {"replaced list",
       FilterOptions().with_inclusive_stops({"A"}).with_inclusive_stops({"B"}),
       {{"xAy", "xAy"}, {"zBw", "zB"}}},
      {"beats special token",
       with_tokens(FilterOptions(), {{"STOP", Reasoning}}).with_exclusive_stops({"STOP"}),
       {{"aSTOPb", "a"}}},
      {"survives remove_token",
       FilterOptions().with_exclusive_stops({"STOP"}).remove_token("STOP"),
       {{"aSTOPb", "a"}}},
      {"ignored text is reported",
       FilterOptions().handle_rag().with_inclusive_stops({"END"}),
       {{"notes", std::nullopt}, {" END", "notes END"}}},
      {"empty stop ignored", FilterOptions().with_exclusive_stops({""}), {{"ab", "ab"}}},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_stream(FilterImpl(c.options), c.steps);
  }
}

// "<|END" is an exclusive stop and also a prefix of "<|END_THINKING|>". At the same position the
// longer key wins, so the mode switches and "b" is answer. In "c<|ENDd" only the stop matches, so
// the output ends at "c".
TEST(FilterStream, LongerKeyWinsAtTheSamePosition) {
  const FilterOptions options =
      FilterOptions().vtx4().with_stream_tool_actions().with_exclusive_stops({"<|END"});
  FilterImpl filter(options);
  EXPECT_EQ(aggregate(filter.write_text("a<|END_THINKING|>b")).content, "b");
  EXPECT_EQ(aggregate(filter.write_text("c<|ENDd")).content, "c");
}

// Starting in InclusiveStop mode, a write returns no outputs and logs exactly one error under the
// filter's log target.
TEST(FilterStream, StopModeHandlerLogsAnError) {
  testing::LogCapture capture;
  FilterOptions options;
  options.start_mode = InclusiveStop;
  FilterImpl filter(options);
  EXPECT_TRUE(filter.write_text("x").empty());
  ASSERT_EQ(capture.records.size(), 1u);
  EXPECT_EQ(capture.records[0].target, "varrow_tarvo::parsing::filter");
  EXPECT_EQ(capture.records[0].message, "in stop mode but we should have already stopped");
}

// Text, keys in list order, and the expected kind, start and matched key.
struct FindCase {
  std::string text;
  std::vector<std::string_view> keys;
  SpecialTokenMatch::Kind kind;
  std::size_t start;
  std::string_view key;
};

TEST(FindPartial, EarliestKeyThenListOrderThenPartial) {
  using Kind = SpecialTokenMatch::Kind;
  // The earliest full match wins whatever the list order, and at the same start the key listed
  // first wins ("<x" before "<x>"). A partial match is a key whose prefix ends the text, as "c <|"
  // for "c <|Q" at 2, and a full match beats a partial one later in the text. A text ending with
  // the first byte of a two-byte key gives NoMatch, and an empty key matches fully at 0.
  const FindCase cases[] = {
      {"ab<x>cd", {"<x>", "cd"}, Kind::Full, 2, "<x>"},
      {"ab<x>cd", {"cd", "<x>"}, Kind::Full, 2, "<x>"},
      {"ab<x>", {"<x", "<x>"}, Kind::Full, 2, "<x"},
      {"ab<x>", {"<x>", "<x"}, Kind::Full, 2, "<x>"},
      {"abc <|", {"<|END|>", "c <|Q"}, Kind::Partial, 2, "c <|Q"},
      {"a <y", {"b", "<yz"}, Kind::Partial, 2, "<yz"},
      {"<zq> <", {"</zq: ", "<zq>"}, Kind::Full, 0, "<zq>"},
      {"x\xC3", {"\xC3\xA9"}, Kind::NoMatch, 0, ""},
      {"abc", {"d"}, Kind::NoMatch, 0, ""},
      {"abc", {""}, Kind::Full, 0, ""},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.text);
    const SpecialTokenMatch match = find_partial(c.text, c.keys);
    EXPECT_EQ(match.kind, c.kind);
    // Start is checked for both Full and Partial matches; the key only for Full.
    if (c.kind == Kind::NoMatch)
      continue;
    EXPECT_EQ(match.start, c.start);
    if (c.kind == Kind::Full) {
      EXPECT_EQ(match.key, c.key);
    }
  }
}

}  // namespace
}  // namespace vt::parsing
