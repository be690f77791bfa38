// The UTF-8 form of a str, encoded straight from its code points into one new std::string.
#pragma once

#include <optional>
#include <string>

#include "python/python_api.h"

namespace vt::python {

// Nothing when the str holds a lone surrogate, which has no UTF-8 form; no Python error is set
// then (the interpreter's own encoder gives the error text). Leaves no cached UTF-8 copy on the
// str, unlike PyUnicode_AsUTF8AndSize.
std::optional<std::string> str_to_utf8(PyObject* text);

}  // namespace vt::python
