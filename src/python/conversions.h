// Conversions of bound arguments into core values. Each returns nothing with a Python error set
// on failure; TypeErrors already name the parameter, OverflowError and UnicodeEncodeError are the
// interpreter's own, and so are an interrupt, an exit and MemoryError raised by the caller's code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/python_api.h"

namespace vt::python {

// A view of the str's UTF-8 form, valid while the str lives. No copy.
std::optional<std::string_view> text_argument(PyObject* object, const char* parameter);

// A sequence of str; a single str is refused rather than split into characters.
std::optional<std::vector<std::string>> text_list_argument(PyObject* object, const char* parameter);

std::optional<std::uint64_t> unsigned_argument(PyObject* object, const char* parameter);

// Exactly True or False, or a numpy boolean scalar.
std::optional<bool> bool_argument(PyObject* object, const char* parameter);

// An absent argument and None both mean "not given".
inline bool is_given(PyObject* object) {
  return object != nullptr && object != Py_None;
}

}  // namespace vt::python
