/*
 * Exposes parser result records to Python as read-only objects. Each record type gets a heap type,
 * built once through its own OnceCell, whose instances hold the record inline after the object
 * header. Attribute getters convert a member on every read, wrapping nested records and vectors
 * into new objects and lists that hold copies. FilterAggregatedResult objects are recycled:
 * destroy_aggregated parks up to 16 freed ones in kept_results, and new_aggregated_result reuses
 * them before allocating.
 */
#include "python/result_types.h"

#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/errors.h"
#include "python/once_cell.h"
#include "python/py_ref.h"

namespace vt::python {
namespace {

using parsing::AccumulatedToolCall;
using parsing::FilterAggregatedResult;
using parsing::FilterCitation;
using parsing::FilterToolParameter;
using parsing::SearchQueryDelta;
using parsing::Source;

// PyObject_HEAD comes first so that a PyObject* from tp_alloc can be cast to this layout. The
// record's lifetime is managed by hand: it is constructed in wrap and destroyed in destroy or
// destroy_aggregated.
template <class Record>
struct ResultObject {
  PyObject_HEAD Record record;
};

// Returns the Python type for each record type, built lazily by the specializations below; null
// with an error set when the type cannot be built.
template <class Record>
PyTypeObject* type_of();

template <class Record>
PyObject* wrap(Record record) {
  PyTypeObject* type = type_of<Record>();
  if (type == nullptr)
    return nullptr;
  // tp_alloc returns zeroed memory with the header filled in and a reference to the heap type
  // taken. The record bytes are not yet an object, so the record is constructed in place by
  // placement new.
  PyObject* object = type->tp_alloc(type, 0);
  if (object == nullptr)
    return nullptr;
  new (&reinterpret_cast<ResultObject<Record>*>(object)->record) Record(std::move(record));
  return object;
}

template <class Record>
void destroy(PyObject* self) {
  // The type is read before tp_free because the object's memory is gone afterwards. The final
  // Py_DECREF returns the type reference that every instance of a heap type holds.
  PyTypeObject* type = Py_TYPE(self);
  reinterpret_cast<ResultObject<Record>*>(self)->record.~Record();
  type->tp_free(self);
  Py_DECREF(type);
}

using AggregatedObject = ResultObject<FilterAggregatedResult>;

template <class Element>
void release(std::vector<Element>& elements) {
  // Swapping with an empty vector frees the storage, which clear() would keep. A vector with zero
  // capacity owns nothing and is skipped.
  if (elements.capacity() != 0)
    std::vector<Element>().swap(elements);
}

// Freed result objects, kept for the next call: a stream makes one per token and mostly drops it
// at once. A kept object holds an empty record with no storage of its own. The interpreter lock
// guards the list.
class KeptResults {
 public:
  // Last in, first out: the most recently kept object comes back first; null when the list is
  // empty.
  AggregatedObject* take() { return count_ == 0 ? nullptr : objects_[--count_]; }

  // False when the list is full and the object is to be freed.
  bool keep(AggregatedObject* object) {
    // Once 16 objects are kept, a further one is refused and the caller destroys and frees it
    // normally.
    if (count_ == objects_.size())
      return false;
    FilterAggregatedResult& record = object->record;
    // The record is emptied, not destroyed: it stays a constructed object, so
    // new_aggregated_result can hand it out and the caller can assign into it directly.
    record.content.reset();
    record.reasoning.reset();
    release(record.tool_calls);
    release(record.citations);
    release(record.search_queries);
    objects_[count_++] = object;
    return true;
  }

 private:
  // Slots at or past count_ hold stale pointers and are never read.
  std::array<AggregatedObject*, 16> objects_{};
  std::size_t count_ = 0;
};

KeptResults kept_results;

void destroy_aggregated(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  // A kept object keeps its memory and its live record; only a refused one has its record
  // destroyed and its memory freed.
  if (!kept_results.keep(reinterpret_cast<AggregatedObject*>(self))) {
    reinterpret_cast<AggregatedObject*>(self)->record.~FilterAggregatedResult();
    type->tp_free(self);
  }
  // The type reference is dropped in both cases, because reuse takes it again through
  // PyObject_Init in new_aggregated_result.
  Py_DECREF(type);
}

PyObject* to_python(const std::string& text) {
  // The "replace" mode turns bytes that are not valid UTF-8 into U+FFFD instead of failing the
  // attribute read.
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

PyObject* to_python(const std::optional<std::string>& text) {
  // An absent optional reads as None, returned as a new reference.
  return text ? to_python(*text) : Py_NewRef(Py_None);
}

PyObject* to_python(std::uint64_t number) {
  // Every uint64 value, up to 2^64-1, becomes an exact Python int.
  return PyLong_FromUnsignedLongLong(number);
}

PyObject* to_python(bool flag) {
  return PyBool_FromLong(flag);
}

template <class Record>
PyObject* to_python(const Record& record) {
  // A nested record becomes a new wrapper holding a copy, so each read of citations, for example,
  // yields fresh FilterCitation objects.
  return wrap<Record>(record);
}

template <class Element>
PyObject* to_python(const std::vector<Element>& elements) {
  // PyList_New makes a list with null slots, and PyList_SET_ITEM steals each item's reference into
  // its slot. If an item fails, the PyRef frees the list while its unfilled slots are still null.
  PyRef list(PyList_New(static_cast<Py_ssize_t>(elements.size())));
  if (!list)
    return nullptr;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    PyObject* item = to_python(elements[i]);
    if (item == nullptr)
      return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

template <class Record, auto Member>
PyObject* get(PyObject* self, void*) {
  // The member pointer is fixed at compile time, so one getter function exists per attribute. The
  // closure argument is unused.
  return guard_entry(
      [&] { return to_python(reinterpret_cast<ResultObject<Record>*>(self)->record.*Member); });
}

template <class Record, auto Member>
constexpr PyGetSetDef attribute(const char* name, const char* doc) {
  // With the setter left null, every attribute is read-only, and assignment raises AttributeError.
  return {name, get<Record, Member>, nullptr, doc, nullptr};
}

// The null entry ends each getter table; the type machinery stops at it.
constexpr PyGetSetDef kEnd{nullptr, nullptr, nullptr, nullptr, nullptr};

// The member type of each entry picks the to_python overload, for example optional<string> for
// content and a vector for tool_calls.
PyGetSetDef aggregated_result_attributes[] = {
    attribute<FilterAggregatedResult, &FilterAggregatedResult::content>(
        "content", "Non-reasoning text content, if any."),
    attribute<FilterAggregatedResult, &FilterAggregatedResult::reasoning>(
        "reasoning", "Reasoning/thinking text content, if any."),
    attribute<FilterAggregatedResult, &FilterAggregatedResult::tool_calls>(
        "tool_calls", "Tool call deltas (streaming) or accumulated tool calls (unary)."),
    attribute<FilterAggregatedResult, &FilterAggregatedResult::citations>(
        "citations", "Citations extracted from the text."),
    attribute<FilterAggregatedResult, &FilterAggregatedResult::search_queries>(
        "search_queries", "Search query deltas extracted from the stream."),
    kEnd,
};

PyGetSetDef tool_call_attributes[] = {
    attribute<AccumulatedToolCall, &AccumulatedToolCall::index>(
        "index", "Index of this tool call in the sequence."),
    attribute<AccumulatedToolCall, &AccumulatedToolCall::id>("id", "Tool call ID."),
    attribute<AccumulatedToolCall, &AccumulatedToolCall::name>("name", "Tool name."),
    attribute<AccumulatedToolCall, &AccumulatedToolCall::arguments>(
        "arguments", "JSON-encoded arguments string."),
    attribute<AccumulatedToolCall, &AccumulatedToolCall::processed_params>(
        "processed_params", "Structured parameters (if `stream_processed_params` is enabled)."),
    kEnd,
};

PyGetSetDef tool_parameter_attributes[] = {
    attribute<FilterToolParameter, &FilterToolParameter::name>("name", "Parameter name"),
    attribute<FilterToolParameter, &FilterToolParameter::value_delta>(
        "value_delta", "Incremental parameter value (may be partial JSON)"),
    kEnd,
};

PyGetSetDef search_query_attributes[] = {
    attribute<SearchQueryDelta, &SearchQueryDelta::index>("index", "Index of this search query."),
    attribute<SearchQueryDelta, &SearchQueryDelta::text>("text", "Search query text."),
    kEnd,
};

PyGetSetDef citation_attributes[] = {
    attribute<FilterCitation, &FilterCitation::start_index>(
        "start_index",
        "Character index where the citation starts in the overall text output.\nFor example, in "
        "\"Hello world\", if \"world\" is cited, `start_index` would be 6."),
    attribute<FilterCitation, &FilterCitation::end_index>(
        "end_index",
        "Character index where the citation ends (exclusive) in the overall text output.\nFor "
        "example, in \"Hello world\", if \"world\" is cited, `end_index` would be 11."),
    attribute<FilterCitation, &FilterCitation::text>("text", "The actual cited text content"),
    attribute<FilterCitation, &FilterCitation::sources>(
        "sources", "Source documents/results that ground this citation"),
    attribute<FilterCitation, &FilterCitation::is_thinking>(
        "is_thinking", "True if this citation appears in a thinking/reasoning block"),
    kEnd,
};

// Each Source is converted member by member like the other records; its vectors become new lists
// on every read.
PyGetSetDef source_attributes[] = {
    attribute<Source, &Source::tool_call_index>(
        "tool_call_index", "Index of the tool call that produced these results"),
    attribute<Source, &Source::tool_result_indices>(
        "tool_result_indices", "Indices of specific results from this tool call"),
    attribute<Source, &Source::document_ids>(
        "document_ids",
        "The cited documents' own identifiers, one per entry of\n`tool_result_indices` and in "
        "the same order.\n\nResolved through the lookup table the parser was configured "
        "with\n(see `PyFilterOptions.with_message_history`). Empty when no lookup\nwas "
        "configured; an index outside the table gives an empty string."),
    kEnd,
};

// Longer type docstrings, passed to build_type as the type's __doc__.
constexpr const char* kCitationDoc =
    "A citation parsed from the model output, with source attribution.\n\nCitations mark which "
    "parts of the generated text are grounded in source\ndocuments or tool results, by "
    "character indices into the overall text\noutput.\n\n# Citation markup\n\n* "
    "`<zq: 1,2>text</zq: 1,2>`: the older form, naming one tool call's\n  results with the "
    "same comma-separated list in both tags.\n* `<zq>text</zq: 0:[1,2],1:[0]>`: format 3 and "
    "later, a bare opening tag\n  and groups of tool-call index and result indices in the "
    "closing tag.\n\n# Example\n\n```python\n# \"world\" cited in \"Hello world\", grounded in "
    "results 0 and 1 of tool call 0\ncitation.start_index   # 6\ncitation.end_index     # "
    "11\ncitation.text          # \"world\"\ncitation.sources[0].tool_call_index      # "
    "0\ncitation.sources[0].tool_result_indices  # [0, 1]\ncitation.sources[0].document_ids    "
    "     # []\n```";

constexpr const char* kToolParameterDoc =
    "A parsed tool parameter update.\n\nWhen `stream_processed_params` is enabled, tool "
    "parameters are parsed into\nname-value pairs and each value is streamed piece by piece "
    "as\n`value_delta`.\n\n# Example\n\n```python\nparam.name         # "
    "\"query\"\nparam.value_delta  "
    "# '\"weather in'\n```";

constexpr const char* kSourceDoc =
    "Source attribution for a citation: the tool call and which of its results\nare cited. One "
    "citation may have several sources.\n\n# Example\n\n```python\nsource.tool_call_index      "
    "# 0\nsource.tool_result_indices  # [0, 1, 2]\n```";

template <class Record>
PyTypeObject* build_type(OnceCell& cell, const char* name, const char* doc, PyGetSetDef* attributes,
                         destructor dealloc = destroy<Record>) {
  // Only the first call for a given cell builds the type; later calls return the stored type. The
  // cell keeps the new reference for the process, so the returned pointer is borrowed.
  return reinterpret_cast<PyTypeObject*>(cell.get_or_build([&] {
    // PyType_FromSpec reads the slots and spec while it creates the type, so these locals may end
    // with the lambda.
    PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char*>(doc)},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
        {Py_tp_getset, attributes},
        {0, nullptr},
    };
    // Item size 0 gives fixed-size instances of exactly ResultObject<Record>. IMMUTABLETYPE blocks
    // setting attributes on the type, and DISALLOW_INSTANTIATION stops Python from calling it, so
    // instances come only from wrap or new_aggregated_result. The part of the name before the last
    // dot becomes __module__.
    PyType_Spec spec = {
        name,  sizeof(ResultObject<Record>),
        0,     Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
        slots,
    };
    return PyType_FromSpec(&spec);
  }));
}

template <>
PyTypeObject* type_of<FilterAggregatedResult>() {
  // Each specialization has its own function-local cell, so each type is built on first use. A
  // failed build stores nothing and is retried on the next call.
  static OnceCell cell;
  // Only this type gets destroy_aggregated as its dealloc; the others default to destroy.
  return build_type<FilterAggregatedResult>(
      cell, "varrow_tarvo.FilterAggregatedResult",
      "Aggregated result from filter processing, separating content, reasoning,\ntool calls, "
      "citations, and search queries.",
      aggregated_result_attributes, destroy_aggregated);
}

template <>
PyTypeObject* type_of<AccumulatedToolCall>() {
  static OnceCell cell;
  return build_type<AccumulatedToolCall>(cell, "varrow_tarvo.AccumulatedToolCall",
                                         "A tool call accumulated from one or more deltas.",
                                         tool_call_attributes);
}

template <>
PyTypeObject* type_of<SearchQueryDelta>() {
  static OnceCell cell;
  return build_type<SearchQueryDelta>(cell, "varrow_tarvo.SearchQueryDelta",
                                      "A search query delta extracted from the stream.",
                                      search_query_attributes);
}

template <>
PyTypeObject* type_of<FilterToolParameter>() {
  static OnceCell cell;
  return build_type<FilterToolParameter>(cell, "varrow_tarvo.FilterToolParameter",
                                         kToolParameterDoc, tool_parameter_attributes);
}

template <>
PyTypeObject* type_of<FilterCitation>() {
  static OnceCell cell;
  return build_type<FilterCitation>(cell, "varrow_tarvo.FilterCitation", kCitationDoc,
                                    citation_attributes);
}

template <>
PyTypeObject* type_of<Source>() {
  static OnceCell cell;
  return build_type<Source>(cell, "varrow_tarvo.Source", kSourceDoc, source_attributes);
}

}  // namespace

// The public accessors return borrowed types, or null with an error set when building fails.
PyTypeObject* aggregated_result_type() {
  return type_of<FilterAggregatedResult>();
}
PyTypeObject* accumulated_tool_call_type() {
  return type_of<AccumulatedToolCall>();
}
PyTypeObject* search_query_delta_type() {
  return type_of<SearchQueryDelta>();
}

NewAggregatedResult new_aggregated_result() {
  PyTypeObject* type = type_of<FilterAggregatedResult>();
  if (type == nullptr)
    return {};
  // PyObject_Init sets the type and a fresh reference count on the parked object and, because the
  // type is a heap type, takes a type reference again. The kept record is already empty.
  if (AggregatedObject* kept = kept_results.take()) {
    PyObject* object = PyObject_Init(reinterpret_cast<PyObject*>(kept), type);
    return {object, &kept->record};
  }
  // When nothing is kept, a fresh object holding a default record is allocated.
  PyObject* object = wrap(FilterAggregatedResult());
  if (object == nullptr)
    return {};
  // The record pointer lets the caller fill the record in place; on either failure an empty result
  // is returned instead.
  return {object, &reinterpret_cast<AggregatedObject*>(object)->record};
}

PyObject* wrap_aggregated_result(FilterAggregatedResult result) {
  const NewAggregatedResult made = new_aggregated_result();
  // The whole result is moved into the record, whether the object was reused or new. When no
  // object could be made, the result is dropped and null is returned with the error pending.
  if (made.object != nullptr)
    *made.record = std::move(result);
  return made.object;
}

}  // namespace vt::python
