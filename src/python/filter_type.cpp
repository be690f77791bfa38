/*
 * Exposes the streaming parser FilterImpl to Python as PyFilter. Each object embeds a BorrowFlag
 * and a FilterImpl built from a copy of some FilterOptions: either the ones held by a
 * PyFilterOptions, or a preset plus an optional chunk size from the static constructors. Instance
 * methods bind their arguments, take exclusive access through the BorrowFlag, convert the
 * arguments, run one FilterImpl call and wrap its result with the result_types helpers. Every
 * entry point runs under guard_entry, and the type object is built once and cached, like
 * PyFilterOptions.
 */
#include "python/filter_type.h"

#include <array>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "parsing/filter.h"
#include "python/binder.h"
#include "python/borrow.h"
#include "python/conversions.h"
#include "python/errors.h"
#include "python/filter_options_type.h"
#include "python/once_cell.h"
#include "python/py_ref.h"
#include "python/result_types.h"

namespace vt::python {
namespace {

using parsing::FilterImpl;
using parsing::FilterOptions;

// borrow hands out the access tokens that repr takes as shared and the instance methods take as
// exclusive; when a token is refused, the entry point returns null.
struct FilterObject {
  PyObject_HEAD BorrowFlag borrow;
  // "vtx3", "vtx4", "vtx5" or "custom"; shown by repr only.
  const char* preset;
  FilterImpl filter;
};

// The cast is unchecked, so it is only used on the self of this type's own slots and methods.
FilterObject* as_filter(PyObject* self) {
  return reinterpret_cast<FilterObject*>(self);
}

// Only the preset pointer is stored and repr reads it later, so callers pass string literals that
// outlive the object.
PyObject* wrap(FilterOptions options, const char* preset) {
  PyTypeObject* type = filter_type();
  if (type == nullptr)
    return nullptr;
  // Built before the object exists, so a failure here leaves nothing half made.
  FilterImpl parser(std::move(options));
  PyObject* object = type->tp_alloc(type, 0);
  if (object == nullptr)
    return nullptr;
  FilterObject* filter = as_filter(object);
  // Both members are built in place because tp_alloc provides only zeroed memory; preset is a
  // plain pointer and needs no construction.
  new (&filter->borrow) BorrowFlag();
  filter->preset = preset;
  // The parser built above is moved in rather than rebuilt from the options.
  new (&filter->filter) FilterImpl(std::move(parser));
  return object;
}

// These spellings are the keyword names that Python callers use and the names that appear in
// TypeErrors.
constexpr std::array<const char*, 1> kOptions{"options"};
constexpr std::array<const char*, 1> kChunkSize{"chunk_size"};
constexpr std::array<const char*, 1> kDecodedToken{"decoded_token"};
constexpr std::array<const char*, 1> kTokenStrings{"token_strings"};
constexpr std::array<const char*, 1> kText{"text"};

// options is required. For example, PyFilter(3) fails with TypeError "argument 'options': expected
// 'PyFilterOptions', got 'int'", and the plain cast error becomes its cause.
PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guard_entry([&]() -> PyObject* {
    static constexpr Signature signature{"PyFilter", kOptions, 1};
    std::array<PyObject*, 1> bound{};
    if (!bind_tuple(signature, args, kwargs, bound))
      return nullptr;
    const FilterOptions* options = options_of(bound[0]);
    if (options == nullptr) {
      // options_of also returns null when the PyFilterOptions type cannot be built. In that case
      // its error is already pending and must not be overwritten by a cast error.
      if (!PyErr_Occurred())
        raise_cast_error(bound[0], "PyFilterOptions");
      // Only a TypeError is rewritten here; an error from building the type passes through
      // unchanged.
      name_argument_in_type_error("options");
      return nullptr;
    }
    // The options are copied, so the PyFilterOptions keeps its own value and later filters built
    // from it start from the same settings.
    return wrap(*options, "custom");
  });
}

// The type is read before tp_free because self's memory is gone afterwards; the final DECREF drops
// the reference the instance held on its heap type.
void destroy(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  as_filter(self)->filter.~FilterImpl();
  type->tp_free(self);
  Py_DECREF(type);
}

// repr takes shared access before it reads preset; if that access is refused, repr returns null.
PyObject* repr(PyObject* self) {
  return guard_entry([&]() -> PyObject* {
    std::optional<BorrowFlag::Access> access = as_filter(self)->borrow.shared();
    if (!access)
      return nullptr;
    return PyUnicode_FromFormat("PyFilter(\"%s\")", as_filter(self)->preset);
  });
}

// The three presets differ in the step and the name only; the caller's chunk size wins.
template <FilterOptions (FilterOptions::*Preset)() const>
PyObject* preset_constructor(const Signature& signature, const char* preset, PyObject* const* args,
                             Py_ssize_t nargs, PyObject* kwnames) {
  return guard_entry([&]() -> PyObject* {
    std::array<PyObject*, 1> bound{};
    if (!bind_vector(signature, args, nargs, kwnames, bound))
      return nullptr;
    // chunk_size stays empty when the argument is absent or None, so vtx3() and
    // vtx3(chunk_size=None) both keep the preset's own chunk size.
    std::optional<std::uint64_t> chunk_size;
    if (is_given(bound[0])) {
      chunk_size = unsigned_argument(bound[0], "chunk_size");
      if (!chunk_size)
        return nullptr;
    }
    // For example, vtx4(chunk_size=10) first builds the vtx4 options and then sets the chunk size
    // to 10 on the result.
    FilterOptions options = (FilterOptions().*Preset)();
    if (chunk_size)
      options = options.with_chunk_size(*chunk_size);
    return wrap(std::move(options), preset);
  });
}

// Under METH_STATIC the first argument is null, so these constructors never read it.
PyObject* vtx3(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature signature{"PyFilter.vtx3", kChunkSize, 0};
  return preset_constructor<&FilterOptions::vtx3>(signature, "vtx3", args, nargs, kwnames);
}

PyObject* vtx4(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature signature{"PyFilter.vtx4", kChunkSize, 0};
  return preset_constructor<&FilterOptions::vtx4>(signature, "vtx4", args, nargs, kwnames);
}

PyObject* vtx5(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature signature{"PyFilter.vtx5", kChunkSize, 0};
  return preset_constructor<&FilterOptions::vtx5>(signature, "vtx5", args, nargs, kwnames);
}

// Every instance method: bind, take exclusive access, then convert and run. Access is released
// on every path, a broken invariant included.
template <std::size_t Count, class Run>
PyObject* exclusive_call(PyObject* self, const Signature& signature, PyObject* const* args,
                         Py_ssize_t nargs, PyObject* kwnames, Run&& run) {
  // Binding comes first, so a call with the wrong arguments returns before the borrow flag is
  // touched.
  return guard_entry([&]() -> PyObject* {
    std::array<PyObject*, Count> bound{};
    if (!bind_vector(signature, args, nargs, kwnames, bound))
      return nullptr;
    // The token lives until the lambda has returned, so the conversions inside run all run under
    // exclusive access.
    std::optional<BorrowFlag::Access> access = as_filter(self)->borrow.exclusive();
    if (!access)
      return nullptr;
    return run(as_filter(self)->filter, bound);
  });
}

PyObject* write_decoded(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  static constexpr Signature signature{"PyFilter.write_decoded", kDecodedToken, 1};
  return exclusive_call<1>(
      self, signature, args, nargs, kwnames, [](FilterImpl& filter, auto& bound) -> PyObject* {
        std::optional<std::string_view> token = text_argument(bound[0], "decoded_token");
        if (!token)
          return nullptr;
        // The filter writes straight into the record of the object handed back.
        const NewAggregatedResult result = new_aggregated_result();
        // If the result object could not be made, its record must not be written, so the call
        // returns null before the filter runs.
        if (result.object == nullptr)
          return nullptr;
        // owned holds the new reference, so when write_aggregated throws and guard_entry catches
        // the exception, the object is freed rather than left behind.
        PyRef owned(result.object);
        // A str's UTF-8 form is well-formed.
        filter.write_aggregated(*token, *result.record, parsing::Utf8Text::Valid);
        return owned.release();
      });
}

PyObject* flush_partials(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  static constexpr Signature signature{"PyFilter.flush_partials", {}, 0};
  // This method takes no arguments but still goes through the binder, so any argument passed to it
  // is refused.
  return exclusive_call<0>(self, signature, args, nargs, kwnames, [](FilterImpl& filter, auto&) {
    return wrap_aggregated_result(filter.flush_partials());
  });
}

PyObject* process_full(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature signature{"PyFilter.process_full", kTokenStrings, 1};
  return exclusive_call<1>(self, signature, args, nargs, kwnames,
                           [](FilterImpl& filter, auto& bound) -> PyObject* {
                             // The whole list is converted to owned strings before the filter
                             // runs, so a bad element fails before any parsing starts.
                             std::optional<std::vector<std::string>> tokens =
                                 text_list_argument(bound[0], "token_strings");
                             if (!tokens)
                               return nullptr;
                             return wrap_aggregated_result(filter.process_full(*tokens));
                           });
}

PyObject* process_full_text(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  static constexpr Signature signature{"PyFilter.process_full_text", kText, 1};
  return exclusive_call<1>(self, signature, args, nargs, kwnames,
                           [](FilterImpl& filter, auto& bound) -> PyObject* {
                             // The view borrows the argument str's UTF-8 buffer, which the caller
                             // keeps alive for this call.
                             std::optional<std::string_view> text = text_argument(bound[0], "text");
                             if (!text)
                               return nullptr;
                             return wrap_aggregated_result(filter.process_full_text(*text));
                           });
}

PyObject* classify_content_chunks(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  static constexpr Signature signature{"PyFilter.classify_content_chunks", kTokenStrings, 1};
  return exclusive_call<1>(
      self, signature, args, nargs, kwnames, [](FilterImpl& filter, auto& bound) -> PyObject* {
        std::optional<std::vector<std::string>> tokens =
            text_list_argument(bound[0], "token_strings");
        if (!tokens)
          return nullptr;
        // The result has one bool per input token, in the same order.
        const std::vector<bool> emits = filter.classify_content_chunks(*tokens);
        // The new list starts with empty slots. PyList_SET_ITEM steals each reference and is meant
        // only for filling a fresh list like this one.
        PyRef list(PyList_New(static_cast<Py_ssize_t>(emits.size())));
        if (!list)
          return nullptr;
        for (std::size_t i = 0; i < emits.size(); ++i) {
          // PyBool_FromLong returns a new reference to True or False and cannot fail, so the loop
          // has no error path.
          PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), PyBool_FromLong(emits[i]));
        }
        return list.release();
      });
}

// This has the same cast as in the PyFilterOptions type: the fast-call functions do not have
// PyCFunction's type, and the flags in each entry tell CPython how to call them.
template <class Function>
PyCFunction as_cfunction(Function function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

constexpr int kArgs = METH_FASTCALL | METH_KEYWORDS;

// METH_STATIC lets the three presets be called on the class itself, as in
// PyFilter.vtx3(chunk_size=10); the table ends with the all-null entry.
PyMethodDef methods[] = {
    {"vtx3", as_cfunction(vtx3), kArgs | METH_STATIC,
     "vtx3(chunk_size=None)\n--\n\nCreate a filter for Pontis 3 format.\n\n# Arguments\n\n* "
     "`chunk_size` - Characters to buffer before emitting (default: 1)"},
    {"vtx4", as_cfunction(vtx4), kArgs | METH_STATIC,
     "vtx4(chunk_size=None)\n--\n\nCreate a filter for Pontis 4 format.\n\n# Arguments\n\n* "
     "`chunk_size` - Characters to buffer before emitting (default: 1)"},
    {"vtx5", as_cfunction(vtx5), kArgs | METH_STATIC,
     "vtx5(chunk_size=None)\n--\n\nCreate a filter for Pontis 5 format (zarn-tagged tool "
     "calls).\n\n# Arguments\n\n* `chunk_size` - Characters to buffer before emitting (default: "
     "1)"},
    {"write_decoded", as_cfunction(write_decoded), kArgs,
     "write_decoded($self, decoded_token)\n--\n\nProcess a decoded token and return an "
     "aggregated result."},
    {"flush_partials", as_cfunction(flush_partials), kArgs,
     "flush_partials($self)\n--\n\nFlush any buffered partial outputs."},
    {"process_full", as_cfunction(process_full), kArgs,
     "process_full($self, token_strings)\n--\n\nProcess a complete output token-by-token and "
     "return a single result\nwith fully accumulated tool calls."},
    {"process_full_text", as_cfunction(process_full_text), kArgs,
     "process_full_text($self, text)\n--\n\nProcess a complete model output string in one "
     "call.\n\nThe library splits the text at special-token boundaries itself, so no\ntokenizer "
     "is needed."},
    {"classify_content_chunks", as_cfunction(classify_content_chunks), kArgs,
     "classify_content_chunks($self, token_strings)\n--\n\nClassify decoded chunks by whether "
     "they emit content."},
    {nullptr, nullptr, 0, nullptr},
};

// There is no tp_init slot; a filter is fully built by construct or by one of the static presets.
PyType_Slot slots[] = {
    {Py_tp_doc,
     const_cast<char*>(
         "PyFilter(options)\n--\n\nStreaming filter for parsing Varrow model outputs.\n\nCreate "
         "filters using `PyFilterOptions` or factory methods.\n\n# Example with "
         "options\n\n```python\nopts = PyFilterOptions().vtx3().with_chunk_size(10)\nfilter = "
         "PyFilter(opts)\n```\n\n# Example with factory methods\n\n```python\nfilter = "
         "PyFilter.vtx3()\nfor token in tokens:\n    result = filter.write_decoded(token)\n    if "
         "result.content:\n        print(result.content)\nresult = "
         "filter.flush_partials()\n```")},
    {Py_tp_new, reinterpret_cast<void*>(construct)},
    {Py_tp_dealloc, reinterpret_cast<void*>(destroy)},
    {Py_tp_repr, reinterpret_cast<void*>(repr)},
    {Py_tp_methods, methods},
    {0, nullptr},
};

// Without Py_TPFLAGS_BASETYPE the type cannot be subclassed, so as_filter's cast always matches
// the layout of the instance.
PyType_Spec spec = {
    "varrow_tarvo.PyFilter",
    sizeof(FilterObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    slots,
};

// Holds the built type object for every call to filter_type.
OnceCell type_cell;

}  // namespace

// The first call builds the heap type from spec, and later calls return the cached one.
PyTypeObject* filter_type() {
  return reinterpret_cast<PyTypeObject*>(
      type_cell.get_or_build([] { return PyType_FromSpec(&spec); }));
}

}  // namespace vt::python
