// Binds a call's positional and keyword arguments to named parameters.
//
// Every parameter of this face is positional-or-keyword. Bound values are borrowed references;
// a parameter that was not given is left null (the caller decides what absence means).
#pragma once

#include <cstddef>
#include <span>

#include "python/python_api.h"

namespace vt::python {

struct Signature {
  // How errors name the callable, e.g. "PyFilter.write_decoded".
  const char* callable;
  std::span<const char* const> parameters;
  // The first `required` parameters must be given.
  std::size_t required;
};

// Vectorcall form: `args[0, nargs)` positional, then one value per name in `kwnames`.
// Returns false with TypeError set. `bound` has one slot per parameter.
bool bind_any_vector(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames, std::span<PyObject*> bound);

// The same; the common call, every parameter given by position, is bound in place.
inline bool bind_vector(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames, std::span<PyObject*> bound) {
  const std::size_t given = static_cast<std::size_t>(nargs);
  if (kwnames == nullptr && given == signature.parameters.size()) {
    for (std::size_t i = 0; i < bound.size(); ++i)
      bound[i] = i < given ? args[i] : nullptr;
    return true;
  }
  return bind_any_vector(signature, args, nargs, kwnames, bound);
}

// Tuple-and-dict form, as a type's constructor receives its arguments.
bool bind_tuple(const Signature& signature, PyObject* args, PyObject* kwargs,
                std::span<PyObject*> bound);

}  // namespace vt::python
