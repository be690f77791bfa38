// Conversion between Python objects and JSON values.
#pragma once

#include <expected>
#include <string>

#include "json/value.h"
#include "python/python_api.h"

namespace vt::python {

// Reads `object` into a JSON value. The error is the converter's message (no path); a failure of
// the interpreter while reading a value gives that exception's text, and the exception is cleared.
std::expected<json::Value, std::string> json_from_python(PyObject* object);

// Builds plain dict, list, str, int, float, bool and None objects; null with an error set.
PyObject* json_to_python(const json::Value& value);

}  // namespace vt::python
