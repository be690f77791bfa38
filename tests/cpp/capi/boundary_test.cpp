// Internal failures at the C boundary: the error text, and a parser that survives a failed call.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "capi/boundary.h"
#include "capi/filter_handle.h"
#include "capi/parser_calls.h"
#include "varrow_tarvo.h"

namespace {

using namespace std::string_literals;
using vt::capi::run_guarded;

// run_guarded turns whatever the callable throws into an error text that starts with "internal
// error: ". An empty message and a thrown non-exception both become "unknown error". A message
// holding a NUL is replaced by a fixed text, because the text crosses the C boundary as a
// NUL-terminated string. The "s" suffix keeps "a\0b" at three bytes; a plain literal would stop
// after "a".
TEST(BoundaryTest, FailuresBecomeThePrefixedText) {
  const struct {
    std::string_view name;
    void (*fail)();
    std::string expected;
  } cases[] = {
      {"message", [] { throw vt::InternalFailure("broken"); }, "internal error: broken"},
      {"empty message", [] { throw vt::InternalFailure(""); }, "internal error: unknown error"},
      {"message with NUL", [] { throw vt::InternalFailure("a\0b"s); },
       "internal error: error message contained null bytes"},
      {"other exception", [] { throw std::out_of_range("index 4"); }, "internal error: index 4"},
      {"non-exception", [] { throw 7; }, "internal error: unknown error"},
  };
  for (const auto& c : cases) {
    // fail is a plain function pointer, so every lambda in the table must be captureless.
    auto outcome = run_guarded(c.fail);
    ASSERT_FALSE(outcome.has_value()) << c.name;
    EXPECT_EQ(outcome.error(), c.expected) << c.name;
  }
  // When nothing is thrown, the callable's return value comes back as the outcome's value.
  EXPECT_EQ(run_guarded([] { return 5; }).value(), 5);
}

// A token holding U+0000 reaches the content; the call fails, the parser goes on.
TEST(BoundaryTest, NulInOutputGivesErrorRecordAndParserStaysUsable) {
  // The parser is created with no options record.
  FilterImpl* parser = tarvo_filter_new(nullptr);
  // write_decoded is called on the inner parser, because the C entry takes a NUL-terminated string
  // and could not carry the embedded NUL. "ab\0c"s keeps all four bytes.
  CFilterResult* failed = vt::capi::write_decoded(parser->value, "ab\0c"s);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->result, nullptr);
  ASSERT_NE(failed->error, nullptr);
  // Byte 2 is the zero-based offset of the NUL in "ab\0c".
  EXPECT_STREQ(failed->error, "internal error: content holds a NUL character at byte 2");
  // A failed call still returns a record, and the caller must free it.
  tarvo_aggregated_result_free(failed);

  // The same parser takes a new write after the failure. The content is exactly "next", so no
  // bytes from the failed text stayed behind in the parser.
  CFilterResult* next = tarvo_filter_write_decoded(parser, "next");
  ASSERT_NE(next, nullptr);
  ASSERT_NE(next->result, nullptr);
  EXPECT_EQ(next->error, nullptr);
  EXPECT_STREQ(next->result->content, "next");
  tarvo_aggregated_result_free(next);
  tarvo_filter_free(parser);
}

// The NUL stands in a later text of the tree than the content, already converted: nothing leaks.
TEST(BoundaryTest, NulInLaterTextFailsWithoutLeaking) {
  // These three options make the parser produce a search query text beside the content. That text
  // is the one the NUL reaches.
  FilterOptions* options = tarvo_filter_options_new();
  tarvo_filter_options_handle_rag(options);
  tarvo_filter_options_handle_search_query(options);
  tarvo_filter_options_stream_non_grounded_answer(options);
  FilterImpl* parser = tarvo_filter_new(options);
  // The options are freed right after the parser is built, so the parser does not rely on them
  // once it exists.
  tarvo_filter_options_free(options);
  // The search query here is "a\0b". The offset in the error, byte 1, counts from the start of
  // that text, not from the start of the whole input.
  CFilterResult* failed = vt::capi::write_decoded(parser->value, "Answer: ok Search: a\0b"s);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->result, nullptr);
  EXPECT_STREQ(failed->error, "internal error: search query text holds a NUL character at byte 1");
  tarvo_aggregated_result_free(failed);
  tarvo_filter_free(parser);
}

}  // namespace
