/*
 * Provides the render_vtx3, render_vtx4 and render_vtx5 module functions. Each binds one config
 * argument, requires it to be a dict, converts it to JSON, reads it into an options record and
 * renders the prompt, returning it as a str. All three share the render_config template,
 * parameterised at compile time by the options reader and the renderer, so the steps and error
 * texts are identical. module.cpp turns each static PyMethodDef into a function object at module
 * build through new_module_function.
 */
#include "python/render_functions.h"

#include <array>
#include <expected>
#include <string>
#include <utility>

#include "python/binder.h"
#include "python/errors.h"
#include "python/json_conversion.h"
#include "python/module_functions.h"
#include "templating/render.h"
#include "templating/render_options.h"

namespace vt::python {
namespace {

// The one parameter name, shared by all three render functions.
constexpr std::array<const char*, 1> kConfig{"config"};

// The three functions differ only in the record they read and the render they call.
template <auto ReadOptions, auto Render>
PyObject* render_config(const char* callable, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  return guard_entry([&]() -> PyObject* {
    // Built on each call because callable is a runtime argument, unlike the static constexpr
    // signature of parse_vision_generation.
    const Signature signature{callable, kConfig, 1};
    std::array<PyObject*, 1> bound{};
    if (!bind_vector(signature, args, nargs, kwnames, bound))
      return nullptr;
    PyObject* config = bound[0];
    // A non-dict config, such as a list, is refused here through raise_argument_type_error before
    // any conversion is tried.
    if (!PyDict_Check(config)) {
      raise_argument_type_error("config", cast_text(config, "dict"));
      return nullptr;
    }
    // The record borrows the template texts from this value, so it lives until the render ends.
    const std::expected<json::Value, ConversionError> value = json_from_python(config);
    if (!value) {
      // A raised exception from the converter stays pending unchanged; only the converter's own
      // message is prefixed.
      if (!value.error().raised)
        raise_value_error("Invalid config: " + value.error().message);
      return nullptr;
    }
    // Reading failures use the same "Invalid config: " prefix as conversion failures, so the
    // prefix alone does not tell the two stages apart.
    const auto options = ReadOptions(*value);
    if (!options) {
      raise_value_error("Invalid config: " + options.error().display());
      return nullptr;
    }
    // Only this stage uses "Render error: ", so that prefix means the config was read and the
    // render itself failed.
    const std::expected<std::string, templating::TarvoError> prompt = Render(*options);
    if (!prompt) {
      raise_value_error("Render error: " + prompt.error().display());
      return nullptr;
    }
    // The "replace" mode turns bytes that are not valid UTF-8 into U+FFFD instead of raising. A
    // null from decoding is returned with its error set.
    return PyUnicode_DecodeUTF8(prompt->data(), static_cast<Py_ssize_t>(prompt->size()), "replace");
  });
}

PyObject* render_vtx3(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return render_config<templating::read_render_vtx3_options, templating::render_vtx3>(
      "render_vtx3", args, nargs, kwnames);
}

PyObject* render_vtx4(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return render_config<templating::read_render_vtx4_options, templating::render_vtx4>(
      "render_vtx4", args, nargs, kwnames);
}

// Reuses the vtx4 options reader, so vtx5 accepts exactly the vtx4 config; only the renderer
// differs.
PyObject* render_vtx5(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return render_config<templating::read_render_vtx4_options, templating::render_vtx5>(
      "render_vtx5", args, nargs, kwnames);
}

// Stores a fastcall-with-keywords function in the PyCFunction slot. It must only be paired with
// METH_FASTCALL | METH_KEYWORDS, which tells the interpreter how to call it.
PyCFunction as_function(_PyCFunctionFastWithKeywords function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// In each docstring the "render_vtxN(config)\n--\n\n" head becomes the function's
// __text_signature__ and is stripped from __doc__.
PyMethodDef render_vtx3_def = {
    "render_vtx3",
    as_function(render_vtx3),
    METH_FASTCALL | METH_KEYWORDS,
    "render_vtx3(config)\n--\n\n"
    "Render a Pontis 3 format prompt.\n\n# Arguments\n\n* `config` - Dict with rendering "
    "options:\n  - `messages` (required): List of message dicts to include in the prompt.\n  - "
    "`dev_instruction` (optional): Developer instruction to include.\n  - `documents` "
    "(optional): Documents to include for grounding.\n  - `available_tools` (optional): Tools "
    "available to the model.\n  - `safety_mode` (optional): Safety mode configuration.\n  - "
    "`citation_quality` (optional): Citation quality setting (default: \"on\").\n  - "
    "`reasoning_type` (optional): Reasoning/thinking mode configuration.\n  - `skip_preamble` "
    "(optional): Whether to skip the preamble section (default: false).\n  - `response_prefix` "
    "(optional): Prefix for the response.\n  - `json_schema` (optional): JSON schema for "
    "structured output.\n  - `json_mode` (optional): Whether to enable JSON mode (default: "
    "false).\n  - `additional_template_fields` (optional): Additional fields to substitute in "
    "the template.\n  - `escaped_special_tokens` (optional): Special tokens to escape in the "
    "output.\n\n# Returns\n\nThe rendered prompt string.\n\n# Example\n\n```python\n"
    "render_vtx3({\"messages\": [{\"role\": \"user\", \"content\": [{\"type\": \"text\", "
    "\"text\": \"Hi\"}]}]})\n```",
};

// The listed config keys are documentation only; what is accepted is decided by
// read_render_vtx4_options.
PyMethodDef render_vtx4_def = {
    "render_vtx4",
    as_function(render_vtx4),
    METH_FASTCALL | METH_KEYWORDS,
    "render_vtx4(config)\n--\n\n"
    "Render a Pontis 4 format prompt.\n\n# Arguments\n\n* `config` - Dict with rendering "
    "options:\n  - `messages` (required): List of message dicts to include in the prompt.\n  - "
    "`dev_instruction` (optional): Developer instruction to include.\n  - "
    "`platform_instruction` (optional): Platform instruction override.\n  - `documents` "
    "(optional): Documents to include for grounding.\n  - `available_tools` (optional): Tools "
    "available to the model.\n  - `grounding` (optional): Grounding configuration (default: "
    "\"enabled\").\n  - `response_prefix` (optional): Prefix for the response.\n  - "
    "`json_schema` (optional): JSON schema for structured output.\n  - `json_mode` (optional): "
    "Whether to enable JSON mode (default: false).\n  - `additional_template_fields` "
    "(optional): Additional fields to substitute in the template.\n  - "
    "`escaped_special_tokens` (optional): Special tokens to escape in the output.\n\n# "
    "Returns\n\nThe rendered prompt string.\n\n# Example\n\n```python\nrender_vtx4({\"messages\": "
    "[{\"role\": \"user\", \"content\": [{\"type\": \"text\", \"text\": \"Hi\"}]}]})\n```",
};

PyMethodDef render_vtx5_def = {
    "render_vtx5",
    as_function(render_vtx5),
    METH_FASTCALL | METH_KEYWORDS,
    "render_vtx5(config)\n--\n\n"
    "Render a Pontis 5 format prompt.\n\nVTX5 accepts the same configuration as VTX4 (see "
    "`render_vtx4`); the\ndifference is the underlying Jinja template that is used.\n\n# "
    "Arguments\n\n* `config` - Dict with rendering options (same shape as `render_vtx4`).\n\n# "
    "Returns\n\nThe rendered prompt string.\n\n# Example\n\n```python\nrender_vtx5({\"messages\": "
    "[{\"role\": \"user\", \"content\": [{\"type\": \"text\", \"text\": \"Hi\"}]}]})\n```",
};

}  // namespace

// Each call makes a new function object; module.cpp calls each maker once per module build.
PyObject* make_render_vtx3(PyObject* module) {
  return new_module_function(render_vtx3_def, module);
}

PyObject* make_render_vtx4(PyObject* module) {
  return new_module_function(render_vtx4_def, module);
}

PyObject* make_render_vtx5(PyObject* module) {
  return new_module_function(render_vtx5_def, module);
}

}  // namespace vt::python
