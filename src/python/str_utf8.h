// The UTF-8 form of a str, encoded straight from its code points into the caller's string.
#pragma once

#include <string>

#include "python/python_api.h"

namespace vt::python {

// Replaces `out` by the UTF-8 form, sized once. False when the str holds a lone surrogate, which
// has no UTF-8 form; no Python error is set then (the interpreter's own encoder gives the error
// text). Leaves no cached UTF-8 copy on the str, unlike PyUnicode_AsUTF8AndSize.
bool str_to_utf8(PyObject* text, std::string& out);

}  // namespace vt::python
