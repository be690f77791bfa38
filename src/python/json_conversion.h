// Conversion between Python objects and JSON values.
#pragma once

#include <expected>
#include <string>

#include "json/value.h"
#include "python/python_api.h"

namespace vt::python {

// Why a value could not be read: the converter's message (no path), or, with `raised` set, an
// exception that must reach the caller unchanged (an interrupt, an exit, MemoryError), left
// pending.
struct ConversionError {
  std::string message;
  bool raised = false;
};

// Reads `object` into a JSON value. Any other failure of the interpreter while reading a value
// gives that exception's text, and the exception is cleared.
std::expected<json::Value, ConversionError> json_from_python(PyObject* object);

// Builds plain dict, list, str, int, float, bool and None objects; null with an error set.
PyObject* json_to_python(const json::Value& value);

}  // namespace vt::python
