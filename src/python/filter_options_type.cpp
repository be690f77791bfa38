/*
 * Exposes the parser's FilterOptions to Python as an immutable builder type. Each object embeds
 * one FilterOptions that is constructed in place after tp_alloc and destroyed by hand in the
 * dealloc slot. Every method reads the held value, applies one const FilterOptions step that
 * returns a new value, and wraps that value in a fresh object, so an instance is never changed
 * after it is built. Arguments are bound through Signature with bind_tuple or bind_vector and
 * converted by the helpers in conversions.h, and every entry point runs under guard_entry so C++
 * exceptions become Python errors. The heap type is built once and cached, and options_of lets
 * other types read the held value.
 */
#include "python/filter_options_type.h"

#include <array>
#include <new>
#include <utility>

#include "python/binder.h"
#include "python/conversions.h"
#include "python/errors.h"
#include "python/message_history.h"
#include "python/once_cell.h"

namespace vt::python {
namespace {

using parsing::FilterOptions;

// The instance layout is the Python header followed by the C++ value. tp_alloc leaves that value
// as raw zeroed memory until wrap runs placement new on it.
struct OptionsObject {
  PyObject_HEAD
      // Never modified after construction, so every access is a shared one.
      FilterOptions options;
};

// The cast is unchecked, so the object must be the self of one of this type's methods or an object
// that options_of has already checked.
const FilterOptions& held(PyObject* self) {
  return reinterpret_cast<OptionsObject*>(self)->options;
}

// The options are taken by value and moved into the new object. If the type or the allocation
// fails, null is returned with the Python error set, and the options are destroyed along with this
// frame.
PyObject* wrap(FilterOptions options) {
  PyTypeObject* type = filter_options_type();
  if (type == nullptr)
    return nullptr;
  PyObject* object = type->tp_alloc(type, 0);
  if (object == nullptr)
    return nullptr;
  // Placement new is needed because tp_alloc only provides memory; destroy runs the destructor and
  // depends on this constructor having run first.
  new (&reinterpret_cast<OptionsObject*>(object)->options) FilterOptions(std::move(options));
  return object;
}

// This is the tp_new slot. Its signature has no parameters, so PyFilterOptions(1) or any keyword
// argument is refused by the binder before anything is built. The subtype argument is ignored; the
// spec lacks Py_TPFLAGS_BASETYPE, so no subclass can be created.
PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guard_entry([&]() -> PyObject* {
    static constexpr Signature signature{"PyFilterOptions", {}, 0};
    if (!bind_tuple(signature, args, kwargs, {}))
      return nullptr;
    return wrap(FilterOptions());
  });
}

// The type is read before tp_free because self's memory is gone afterwards. The final DECREF drops
// the reference that every instance of a heap type holds on its type.
void destroy(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  reinterpret_cast<OptionsObject*>(self)->options.~FilterOptions();
  type->tp_free(self);
  Py_DECREF(type);
}

// The repr is a fixed text; none of the held options are shown.
PyObject* repr(PyObject*) {
  return PyUnicode_FromString("PyFilterOptions(...)");
}

// One instance of this template is made per zero-argument FilterOptions step, chosen by member
// pointer in the method table. Under METH_NOARGS the second argument is always null. Because the
// step is const, the held value stays as it is and only the returned copy is wrapped.
template <FilterOptions (FilterOptions::*Step)() const>
PyObject* plain_step(PyObject* self, PyObject*) {
  return guard_entry([&] { return wrap((held(self).*Step)()); });
}

// The one-argument steps share this shape: bind, convert, apply to a copy.
template <class Convert, class Apply>
PyObject* argument_step(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames, Convert&& convert, Apply&& apply) {
  // bound starts as null. Each signature passed to this helper marks its single parameter as
  // required, so after a successful bind the slot holds the caller's object.
  return guard_entry([&]() -> PyObject* {
    std::array<PyObject*, 1> bound{};
    if (!bind_vector(signature, args, nargs, kwnames, bound))
      return nullptr;
    // The converter gets the parameter name so that its TypeError names the argument. When it
    // fails, the Python error is already set and is simply passed on.
    auto value = convert(bound[0], signature.parameters[0]);
    if (!value)
      return nullptr;
    // The converted value is moved into apply. For remove_token that value is a string_view into
    // the bound str, which the caller's argument array keeps alive for the whole call.
    return wrap(apply(std::move(*value)));
  });
}

// These spellings are the keyword names that Python callers use and the names that appear in
// TypeErrors.
constexpr std::array<const char*, 1> kSize{"size"};
constexpr std::array<const char*, 1> kStops{"stops"};
constexpr std::array<const char*, 1> kEnabled{"enabled"};
constexpr std::array<const char*, 1> kToken{"token"};
constexpr std::array<const char*, 2> kHistory{"messages", "documents"};

PyObject* with_chunk_size(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  static constexpr Signature signature{"PyFilterOptions.with_chunk_size", kSize, 1};
  // If unsigned_argument rejects the size, no new object is made and the error it set is returned
  // unchanged.
  return argument_step(signature, args, nargs, kwnames, unsigned_argument,
                       [&](std::uint64_t size) { return held(self).with_chunk_size(size); });
}

PyObject* with_inclusive_stops(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  static constexpr Signature signature{"PyFilterOptions.with_inclusive_stops", kStops, 1};
  // text_list_argument refuses a lone str, so with_inclusive_stops("ab") raises instead of adding
  // the two stops "a" and "b".
  return argument_step(signature, args, nargs, kwnames, text_list_argument,
                       [&](std::vector<std::string> stops) {
                         return held(self).with_inclusive_stops(std::move(stops));
                       });
}

PyObject* with_exclusive_stops(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  static constexpr Signature signature{"PyFilterOptions.with_exclusive_stops", kStops, 1};
  return argument_step(signature, args, nargs, kwnames, text_list_argument,
                       [&](std::vector<std::string> stops) {
                         return held(self).with_exclusive_stops(std::move(stops));
                       });
}

PyObject* zarn_decode_xml_text(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  static constexpr Signature signature{"PyFilterOptions.zarn_decode_xml_text", kEnabled, 1};
  // bool_argument accepts only True, False or a numpy boolean scalar, so passing 1 or 0 here
  // raises a TypeError naming 'enabled'.
  return argument_step(signature, args, nargs, kwnames, bool_argument,
                       [&](bool on) { return held(self).with_zarn_decode_xml_text(on); });
}

PyObject* zarn_nested_xml(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  static constexpr Signature signature{"PyFilterOptions.zarn_nested_xml", kEnabled, 1};
  return argument_step(signature, args, nargs, kwnames, bool_argument,
                       [&](bool on) { return held(self).with_zarn_nested_xml(on); });
}

PyObject* remove_token(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature signature{"PyFilterOptions.remove_token", kToken, 1};
  // The token view points into the argument str's own UTF-8 buffer and is used within this call,
  // while the caller still holds that str.
  return argument_step(signature, args, nargs, kwnames, text_argument,
                       [&](std::string_view token) { return held(self).remove_token(token); });
}

PyObject* with_message_history(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  // This method has two parameters, so it cannot use argument_step. Both slots start as null, and
  // a parameter that is not passed reaches read_message_history still null.
  return guard_entry([&]() -> PyObject* {
    // With 0 here, both messages and documents may be left out, which matches the defaults of []
    // given in the docstring.
    static constexpr Signature signature{"PyFilterOptions.with_message_history", kHistory, 0};
    std::array<PyObject*, 2> bound{};
    if (!bind_vector(signature, args, nargs, kwnames, bound))
      return nullptr;
    std::optional<MessageHistory> history = read_message_history(bound[0], bound[1]);
    if (!history)
      return nullptr;
    // If read_message_history fails, it has already set the Python error, and null is returned
    // above.
    return wrap(held(self).with_message_history(history->messages, history->documents));
  });
}

// kArgs selects the fast-call convention: positional arguments arrive as a C array with a count,
// plus a tuple of keyword names. This matches the four-parameter functions above.
constexpr int kNoArgs = METH_NOARGS;
constexpr int kArgs = METH_FASTCALL | METH_KEYWORDS;

// The fast-call functions do not have PyCFunction's type. Casting through a generic function
// pointer avoids a direct cast between incompatible function types, and CPython calls each one
// with its real signature because of the flags in its table entry.
template <class Function>
PyCFunction as_cfunction(Function function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// A docstring that starts with "name(signature)\n--\n\n" gives Python's inspect module a text
// signature. The table must end with the all-null entry.
PyMethodDef methods[] = {
    {"vtx3", plain_step<&FilterOptions::vtx3>, kNoArgs,
     "vtx3($self)\n--\n\nConfigure for Pontis 3 format."},
    {"vtx4", plain_step<&FilterOptions::vtx4>, kNoArgs,
     "vtx4($self)\n--\n\nConfigure for Pontis 4 format."},
    {"vtx5", plain_step<&FilterOptions::vtx5>, kNoArgs,
     "vtx5($self)\n--\n\nConfigure for Pontis 5 format (zarn-tagged tool calls)."},
    {"rag", plain_step<&FilterOptions::handle_rag>, kNoArgs,
     "rag($self)\n--\n\nConfigure for RAG format."},
    {"multi_hop", plain_step<&FilterOptions::handle_multi_hop>, kNoArgs,
     "multi_hop($self)\n--\n\nConfigure for multi-hop reasoning format."},
    {"search_query", plain_step<&FilterOptions::handle_search_query>, kNoArgs,
     "search_query($self)\n--\n\nConfigure for search query extraction."},
    {"with_chunk_size", as_cfunction(with_chunk_size), kArgs,
     "with_chunk_size($self, size)\n--\n\nSet the chunk size for output batching."},
    {"with_left_trimmed", plain_step<&FilterOptions::with_left_trimmed>, kNoArgs,
     "with_left_trimmed($self)\n--\n\nEnable left trimming of whitespace."},
    {"with_right_trimmed", plain_step<&FilterOptions::with_right_trimmed>, kNoArgs,
     "with_right_trimmed($self)\n--\n\nEnable right trimming of whitespace."},
    {"with_inclusive_stops", as_cfunction(with_inclusive_stops), kArgs,
     "with_inclusive_stops($self, stops)\n--\n\nAdd inclusive stop sequences."},
    {"with_exclusive_stops", as_cfunction(with_exclusive_stops), kArgs,
     "with_exclusive_stops($self, stops)\n--\n\nAdd exclusive stop sequences."},
    {"stream_tool_actions", plain_step<&FilterOptions::with_stream_tool_actions>, kNoArgs,
     "stream_tool_actions($self)\n--\n\nEnable streaming of tool actions."},
    {"stream_processed_params", plain_step<&FilterOptions::with_stream_processed_params>, kNoArgs,
     "stream_processed_params($self)\n--\n\nEnable streaming of processed tool parameters."},
    {"stream_non_grounded_answer", plain_step<&FilterOptions::with_stream_non_grounded_answer>,
     kNoArgs, "stream_non_grounded_answer($self)\n--\n\nEnable streaming of non-grounded answers."},
    {"no_tools", plain_step<&FilterOptions::no_tools>, kNoArgs,
     "no_tools($self)\n--\n\nDisable tool call parsing by removing the action tokens."},
    {"zarn_decode_xml_text", as_cfunction(zarn_decode_xml_text), kArgs,
     "zarn_decode_xml_text($self, enabled)\n--\n\nEnable or disable XML entity decoding for zarn "
     "parameter bodies.\n\nDoes not change nested vs flat parsing. vtx5 defaults to false; "
     "pass\n`True` with `zarn_nested_xml(False)` for vtx5-strict."},
    {"zarn_nested_xml", as_cfunction(zarn_nested_xml), kArgs,
     "zarn_nested_xml($self, enabled)\n--\n\nEnable or disable nested `<zarn:value>` zarn "
     "parameter parsing.\n\nNested is the vtx5 default. Pass `False` for vtx5-no-escape; "
     "chain\n`zarn_decode_xml_text(True)` for vtx5-strict."},
    {"start_in_answer", plain_step<&FilterOptions::start_in_answer>, kNoArgs,
     "start_in_answer($self)\n--\n\nStart parsing in grounded-answer (content) mode instead of "
     "the preset default."},
    {"remove_token", as_cfunction(remove_token), kArgs,
     "remove_token($self, token)\n--\n\nRemove a special token from the token map."},
    {"with_message_history", as_cfunction(with_message_history), kArgs,
     "with_message_history($self, messages=None, documents=None)\n--\n\nConfigure the parser "
     "with the `messages` and `documents` that will\nbe rendered into the prompt, so it can "
     "resolve citation indices\nback to their original document identifiers.\n\nThe parser "
     "walks the message history exactly the way the renderer\ndoes, builds a lookup table "
     "indexed by\n`[tool_call_index][tool_result_index]`, and uses it to "
     "populate\n`Source.document_ids` on every citation it emits.\n\n# Arguments\n\n* "
     "`messages` (optional, defaults to `[]`) — the same message shape\n  used for "
     "`render_vtx3` / `render_vtx4`.\n* `documents` (optional, defaults to `[]`) — top-level "
     "documents,\n  in the same shape used for rendering.\n\nThis method is best-effort: "
     "template-shape mistakes in `messages`\n(missing `tool_call_id`, empty or duplicate "
     "`id`,\n`tool_calls` on a non-`chatbot` role) are the renderer's concern\nand do not raise "
     "here. Only argument deserialisation failures\n(e.g. `messages` isn't a list, an item is "
     "missing a required\nfield) raise `ValueError`.\n\n# Example\n\n```python\nopts = "
     "PyFilterOptions().vtx3().with_message_history(\n    messages=[...],\n    "
     "documents=[{\"id\": \"doc-a\"}, {\"id\": \"doc-b\"}],\n)\nfilter = PyFilter(opts)\n# "
     "...citations produced by `filter` will have `source.document_ids`\n# filled in with the "
     "original ID strings.\n```"},
    {nullptr, nullptr, 0, nullptr},
};

// There is no tp_init slot and no setter, so after construct runs nothing can change the held
// options. The slot list ends with the zero entry.
PyType_Slot slots[] = {
    {Py_tp_doc, const_cast<char*>(
                    "PyFilterOptions()\n--\n\nConfiguration builder for creating filters.\n\nUse "
                    "the builder pattern to configure filter behavior.\n\n# "
                    "Example\n\n```python\nopts = "
                    "PyFilterOptions().vtx3().with_chunk_size(10)\nfilter = "
                    "PyFilter(opts)\n```")},
    {Py_tp_new, reinterpret_cast<void*>(construct)},
    {Py_tp_dealloc, reinterpret_cast<void*>(destroy)},
    {Py_tp_repr, reinterpret_cast<void*>(repr)},
    {Py_tp_methods, methods},
    {0, nullptr},
};

// IMMUTABLETYPE forbids setting attributes on the type itself. Without BASETYPE the type cannot be
// subclassed, so every instance has exactly the OptionsObject layout that held() casts to.
PyType_Spec spec = {
    "varrow_tarvo.PyFilterOptions",
    sizeof(OptionsObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    slots,
};

// Holds the built type object for every call to filter_options_type.
OnceCell type_cell;

}  // namespace

// The first call builds the heap type from spec, and later calls return the cached one.
PyTypeObject* filter_options_type() {
  return reinterpret_cast<PyTypeObject*>(
      type_cell.get_or_build([] { return PyType_FromSpec(&spec); }));
}

// PyObject_TypeCheck also accepts subtypes, but none can exist. A null result with no error
// pending means the object has the wrong type. A null result with an error pending means the type
// itself could not be built; PyFilter's constructor tells these apart with PyErr_Occurred.
const FilterOptions* options_of(PyObject* object) {
  PyTypeObject* type = filter_options_type();
  if (type == nullptr || !PyObject_TypeCheck(object, type))
    return nullptr;
  return &held(object);
}

}  // namespace vt::python
