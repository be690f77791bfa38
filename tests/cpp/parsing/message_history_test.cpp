/*
 * Tests that with_message_history builds the document lookup table of FilterOptions, and that
 * citations resolve to document ids through it. The request documents form row 0, and each tool
 * message adds a row of its document ids, with "" for an item that has no id. The helpers read
 * JSON text into messages and documents and fail the test when reading fails.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "json/reader.h"
#include "model/conversation_reader.h"
#include "parsing/filter.h"
#include "parsing/options.h"
#include "support/json_text.h"

namespace vt::parsing {
namespace {

using testing::parse;

// Returns an empty vector after recording a failed read, so the test keeps running without a
// crash.
std::vector<model::Message> messages_from(std::string_view text) {
  auto messages = model::read_messages(parse(text));
  EXPECT_TRUE(messages.has_value()) << text;
  return messages ? std::move(*messages) : std::vector<model::Message>{};
}

std::vector<json::Value> documents_from(std::string_view text) {
  auto documents = model::read_documents(parse(text));
  EXPECT_TRUE(documents.has_value()) << text;
  return documents ? std::move(*documents) : std::vector<json::Value>{};
}

// One tool message answers call "c" with a document and an id-less text item. The other answers
// "orphan", an id no chatbot message made, yet it still gets a row.
constexpr std::string_view kConversation = R"([
  {"role":"user","content":[{"type":"text","text":"q"}]},
  {"role":"chatbot","tool_calls":[{"id":"c","name":"search","parameters":"{}"}]},
  {"role":"tool","tool_call_id":"c","content":[{"type":"document","document":{"id":"web-1"}},
                                              {"type":"text","text":"no id"}]},
  {"role":"tool","tool_call_id":"orphan","content":[{"type":"document","document":{"id":"o-1"}}]}
])";

TEST(MessageHistory, ReplacesOnlyTheDocumentLookup) {
  const FilterOptions base = FilterOptions{}.vtx4().with_chunk_size(3);
  const FilterOptions first =
      base.with_message_history(messages_from(kConversation), documents_from(R"([{"id":"a"}])"));
  const std::vector<std::vector<std::string>> expected = {{"a"}, {"web-1", ""}, {"o-1"}};
  EXPECT_EQ(first.document_lookup, expected);

  // Restoring only the lookup to the base value and comparing the remaining fields shows that
  // with_message_history changed nothing else.
  FilterOptions without_lookup = first;
  without_lookup.document_lookup = base.document_lookup;
  EXPECT_EQ(without_lookup.special_tokens, base.special_tokens);
  EXPECT_EQ(without_lookup.chunk_size, 3u);
  EXPECT_EQ(without_lookup.multi_source_citations, base.multi_source_citations);

  // A second application keeps only its own table.
  const FilterOptions second = first.with_message_history({}, documents_from(R"([{"id":"b"},{}])"));
  // The id-less document gives "", and with no messages and no documents the table is empty.
  EXPECT_EQ(second.document_lookup, (std::vector<std::vector<std::string>>{{"b", ""}}));
  EXPECT_TRUE(first.with_message_history({}, {}).document_lookup.empty());
}

TEST(MessageHistory, CitedResultsResolveToDocumentIds) {
  const FilterOptions options = FilterOptions{}.vtx4().with_message_history(
      messages_from(kConversation), documents_from(R"([{"id":"req-0"},{"id":"req-1"}])"));
  FilterImpl filter(options);
  const FilterAggregatedResult result = filter.process_full_text(
      "<|START_TEXT|>See <zq>this</zq: 0:[1],1:[0,1,5],7:[0]> now.<|END_TEXT|>");

  ASSERT_EQ(result.citations.size(), 1u);
  // Row 0 holds the request documents, so 0:[1] names "req-1". In row 1, result 1 is the id-less
  // text and result 5 lies past the row, and both give "".
  const std::vector<model::Source> sources = {
      {0, {1}, {"req-1"}},
      {1, {0, 1, 5}, {"web-1", "", ""}},
      // No row for this index, so no ids.
      {7, {0}, {}},
  };
  EXPECT_EQ(result.citations[0].sources, sources);
  EXPECT_EQ(result.citations[0].text, "this");
}

}  // namespace
}  // namespace vt::parsing
