/*
 * Defines the parse_vision_generation module function, which binds a single text argument, parses
 * it and returns the parsed generation as a plain dict. It also provides new_module_function, the
 * helper every module function here uses to turn a static method definition into a function
 * object. Parser failures and dict-building failures both reach Python as ValueError, except for a
 * pending exception that pending_exception_passes_through says must stay.
 */
#include "python/module_functions.h"

#include <array>
#include <optional>
#include <string_view>

#include "parsing/vision.h"
#include "parsing/vision_dictionary.h"
#include "python/binder.h"
#include "python/conversions.h"
#include "python/errors.h"
#include "python/json_conversion.h"
#include "python/py_ref.h"

namespace vt::python {
namespace {

// The only parameter name the binder matches against keyword arguments.
constexpr std::array<const char*, 1> kText{"text"};

PyObject* parse_vision_generation(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  return guard_entry([&]() -> PyObject* {
    static constexpr Signature signature{"parse_vision_generation", kText, 1};
    std::array<PyObject*, 1> bound{};
    if (!bind_vector(signature, args, nargs, kwnames, bound))
      return nullptr;
    // On an empty optional the function returns null at once, leaving whatever text_argument
    // raised.
    std::optional<std::string_view> text = text_argument(bound[0], "text");
    if (!text)
      return nullptr;
    auto generation = parsing::parse_vision_generation(*text);
    // The parser's message is shown alone, without a prefix.
    if (!generation) {
      raise_value_error(generation.error().message());
      return nullptr;
    }
    PyObject* dictionary = json_to_python(parsing::to_dictionary_form(*generation));
    // When building the dict fails with an ordinary exception, it is taken off and its str text is
    // raised again as ValueError. If str itself fails, that newer error stays pending instead.
    if (dictionary == nullptr && !pending_exception_passes_through()) {
      PyRef error(PyErr_GetRaisedException());
      PyRef message(PyObject_Str(error.get()));
      if (message)
        PyErr_SetObject(PyExc_ValueError, message.get());
    }
    return dictionary;
  });
}

// The fastcall function is cast to PyCFunction only for storage; METH_FASTCALL | METH_KEYWORDS
// tells the interpreter its real signature. The "name(text)\n--\n\n" head of the docstring becomes
// __text_signature__ and is stripped from __doc__.
PyMethodDef parse_vision_generation_def = {
    "parse_vision_generation",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(parse_vision_generation)),
    METH_FASTCALL | METH_KEYWORDS,
    "parse_vision_generation(text)\n--\n\nParse a complete parse-model generation with "
    "interleaved `[visual_element]` blocks.\n\nUnary only — pass the full generation text. "
    "Returns a dict with ordered\n`segments` (`type: \"text\" | \"element\"`).\n\n# "
    "Errors\n\nRaises `ValueError` on unclosed tags or invalid `bbox` fields.\n\n# "
    "Example\n\n```python\nresult = parse_vision_generation(\n    "
    "\"[visual_element]\\\\ntype: table\\\\nbbox: "
    "0,0,10,10\\\\n[/visual_element]\\\\nHi\"\n)\nassert "
    "result[\"segments\"][0][\"element\"][\"type\"] == \"table\"\n```",
};

}  // namespace

// Self is null, so the C function receives null as its first argument. The module's name becomes
// the function's __module__. The definition is referenced rather than copied, so it must outlive
// the function, which these namespace-scope definitions do.
PyObject* new_module_function(PyMethodDef& definition, PyObject* module) {
  PyRef name(PyModule_GetNameObject(module));
  if (!name)
    return nullptr;
  return PyCFunction_NewEx(&definition, nullptr, name.get());
}

PyObject* make_parse_vision_generation(PyObject* module) {
  return new_module_function(parse_vision_generation_def, module);
}

}  // namespace vt::python
