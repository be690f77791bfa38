/*
 * Implements the two output sinks: OutputList turns each handler call into one FilterOutput record
 * appended to the caller's vector, while Aggregation folds the same calls, or ready records passed
 * to add(), straight into a caller-owned FilterAggregatedResult. Texts append to content or
 * reasoning by the record's flag. Citations and search-query pieces are concatenated in arrival
 * order, and tool-call pieces merge into one AccumulatedToolCall per index. finish() must follow
 * the last piece, since only it sorts the calls by index; aggregate() runs add and finish over one
 * list.
 */
#include "parsing/output.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vt::parsing {
namespace {

// Creates the field from the first piece and appends later ones; callers skip empty texts, so a
// field that was never given text stays nullopt.
void append_text(std::optional<std::string>& field, std::string_view text) {
  if (field) {
    field->append(text);
  } else {
    field.emplace(text);
  }
}

// The first piece is moved into the field whole instead of copied; later pieces are appended.
void append_text(std::optional<std::string>& field, std::string&& text) {
  if (field) {
    field->append(text);
  } else {
    field = std::move(text);
  }
}

// Below this many calls a linear scan is used; from this size on, call_with_index builds and keeps
// positions_.
constexpr std::size_t kSearchedInPlace = 8;

// A non-empty id or name replaces the stored one, so a later piece with an empty one never erases
// it; arguments always append. A parameter piece extends the last entry when it names the same
// parameter, else opens a new one: pieces for a, a, b, a give the three entries a, b, a.
void merge_tool_call(AccumulatedToolCall& call, FilterToolCallDelta&& delta) {
  if (!delta.id.empty())
    call.id = std::move(delta.id);
  if (!delta.name.empty())
    call.name = std::move(delta.name);
  call.arguments.append(delta.arguments);
  if (!delta.param)
    return;
  if (!call.processed_params.empty() && call.processed_params.back().name == delta.param->name) {
    call.processed_params.back().value_delta.append(delta.param->value_delta);
  } else {
    call.processed_params.push_back(std::move(*delta.param));
  }
}

// Built default-initialized and moved into place: a value-initialized record, as emplace_back()
// makes, is first zero-filled whole.
FilterOutput text_record(std::string_view text, bool is_reasoning) {
  FilterOutput output;
  output.text = std::string(text);
  output.is_reasoning = is_reasoning;
  return output;
}

}  // namespace

void OutputList::text(std::string_view text, bool is_reasoning) {
  out_.push_back(text_record(text, is_reasoning));
}

void OutputList::cited_text(std::string_view text, std::vector<FilterCitation>&& citations,
                            bool is_reasoning) {
  FilterOutput output = text_record(text, is_reasoning);
  output.citations = std::move(citations);
  out_.push_back(std::move(output));
}

// A record carrying only the query piece: its text stays empty and is_reasoning false.
void OutputList::search_query(SearchQueryDelta&& piece) {
  FilterOutput output;
  output.search_query = std::move(piece);
  out_.push_back(std::move(output));
}

void OutputList::tool_call(FilterToolCallDelta&& piece) {
  FilterOutput output;
  output.tool_call = std::move(piece);
  out_.push_back(std::move(output));
}

// Pieces of one call arrive together, so the call sought is nearly always the newest, which is
// looked at first; a few calls are searched in place, and past them through the index.
AccumulatedToolCall& Aggregation::call_with_index(std::uint64_t index) {
  std::vector<AccumulatedToolCall>& calls = result_.tool_calls;
  if (!calls.empty() && calls.back().index == index)
    return calls.back();
  if (calls.size() < kSearchedInPlace) {
    for (AccumulatedToolCall& call : calls) {
      if (call.index == index)
        return call;
    }
  } else {
    // The map is built once, the first time this branch runs, from every call held; each later new
    // call is recorded by try_emplace below, so map and vector stay in step.
    if (!positions_) {
      positions_ = std::make_unique<std::unordered_map<std::uint64_t, std::size_t>>();
      for (std::size_t i = 0; i < calls.size(); ++i)
        positions_->emplace(calls[i].index, i);
    }
    // The would-be position goes in first: with 8 calls held, a new index maps to 8, the slot
    // emplace_back fills next; an index already present returns its stored position instead.
    const auto [it, added] = positions_->try_emplace(index, calls.size());
    if (!added)
      return calls[it->second];
  }
  // A new call starts with empty id, name and arguments, which merge_tool_call then fills.
  AccumulatedToolCall& call = calls.emplace_back();
  call.index = index;
  return call;
}

// Moves the whole vector when none are held yet, else moves the elements onto the end.
void Aggregation::add_citations(std::vector<FilterCitation>&& citations) {
  if (citations.empty())
    return;
  if (result_.citations.empty()) {
    result_.citations = std::move(citations);
  } else {
    std::move(citations.begin(), citations.end(), std::back_inserter(result_.citations));
  }
}

// Skipping empty text keeps content and reasoning at nullopt until some text arrives.
void Aggregation::text(std::string_view text, bool is_reasoning) {
  if (!text.empty())
    append_text(is_reasoning ? result_.reasoning : result_.content, text);
}

void Aggregation::cited_text(std::string_view text, std::vector<FilterCitation>&& citations,
                             bool is_reasoning) {
  this->text(text, is_reasoning);
  if (!citations.empty())
    add_citations(std::move(citations));
}

void Aggregation::search_query(SearchQueryDelta&& piece) {
  result_.search_queries.push_back(std::move(piece));
}

void Aggregation::tool_call(FilterToolCallDelta&& piece) {
  merge_tool_call(call_with_index(piece.index), std::move(piece));
}

// Does what the sink calls for one record would do, in the same order: text by its flag,
// citations, search query, tool call.
void Aggregation::add(FilterOutput&& output) {
  if (!output.text.empty())
    append_text(output.is_reasoning ? result_.reasoning : result_.content, std::move(output.text));
  add_citations(std::move(output.citations));
  if (output.search_query)
    search_query(std::move(*output.search_query));
  if (output.tool_call)
    tool_call(std::move(*output.tool_call));
}

void Aggregation::add(std::vector<FilterOutput>&& outputs) {
  for (FilterOutput& output : outputs)
    add(std::move(output));
}

void Aggregation::order_tool_calls() {
  const auto by_index = [](const AccumulatedToolCall& a, const AccumulatedToolCall& b) {
    return a.index < b.index;
  };
  std::vector<AccumulatedToolCall>& calls = result_.tool_calls;
  // The parsers number calls in order, so the calls are nearly always sorted already.
  if (!std::is_sorted(calls.begin(), calls.end(), by_index))
    std::sort(calls.begin(), calls.end(), by_index);
}

// The aggregation writes into result through its reference; result is returned only after finish()
// has ordered the calls.
FilterAggregatedResult aggregate(std::vector<FilterOutput> outputs) {
  FilterAggregatedResult result;
  Aggregation aggregation(result);
  aggregation.add(std::move(outputs));
  aggregation.finish();
  return result;
}

}  // namespace vt::parsing
