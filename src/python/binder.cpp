/*
 * Binds positional arguments to the first slots, then each keyword to the slot with the same name,
 * refusing unknown and repeated names, and finally checks that the required leading slots are
 * filled. The vector form reads keyword values after the positional ones in the same array; the
 * tuple form walks the keyword dict. Each failure sets TypeError and returns false.
 */
#include "python/binder.h"

namespace vt::python {
namespace {

bool too_many_positional(const Signature& signature, Py_ssize_t given) {
  const std::size_t accepted = signature.parameters.size();
  PyErr_Format(PyExc_TypeError, "%s() takes %zu positional argument%s but %zd %s given",
               signature.callable, accepted, accepted == 1 ? "" : "s", given,
               given == 1 ? "was" : "were");
  // Returns false so callers can return its result directly.
  return false;
}

bool bind_positional(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                     std::span<PyObject*> bound) {
  if (static_cast<std::size_t>(nargs) > signature.parameters.size()) {
    return too_many_positional(signature, nargs);
  }
  for (std::size_t i = 0; i < bound.size(); ++i) {
    // Slots past the positional ones are cleared, so keyword binding and the required check see
    // them as not given.
    bound[i] = i < static_cast<std::size_t>(nargs) ? args[i] : nullptr;
  }
  return true;
}

bool bind_keyword(const Signature& signature, PyObject* name, PyObject* value,
                  std::span<PyObject*> bound) {
  if (!PyUnicode_Check(name)) {
    PyErr_Format(PyExc_TypeError, "%s() keywords must be strings", signature.callable);
    return false;
  }
  for (std::size_t i = 0; i < signature.parameters.size(); ++i) {
    if (PyUnicode_CompareWithASCIIString(name, signature.parameters[i]) != 0)
      continue;
    // A slot already filled by position or by an earlier keyword makes this a duplicate.
    if (bound[i] != nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'",
                   signature.callable, signature.parameters[i]);
      return false;
    }
    bound[i] = value;
    return true;
  }
  PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", signature.callable,
               name);
  return false;
}

bool check_required(const Signature& signature, std::span<PyObject*> bound) {
  std::size_t missing = 0;
  for (std::size_t i = 0; i < signature.required; ++i) {
    if (bound[i] == nullptr)
      ++missing;
  }
  if (missing == 0)
    return true;
  // Names the first missing parameter; the count tells whether there are more.
  for (std::size_t i = 0; i < signature.required; ++i) {
    if (bound[i] != nullptr)
      continue;
    // E.g. with three required parameters a, b, c and only b given: "missing 2 required positional
    // arguments: 'a'".
    PyErr_Format(PyExc_TypeError, "%s() missing %zu required positional argument%s: '%s'",
                 signature.callable, missing, missing == 1 ? "" : "s", signature.parameters[i]);
    break;
  }
  return false;
}

}  // namespace

bool bind_any_vector(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames, std::span<PyObject*> bound) {
  if (!bind_positional(signature, args, nargs, bound))
    return false;
  if (kwnames != nullptr) {
    const Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < count; ++k) {
      // The value for the k-th name sits after the nargs positional values.
      if (!bind_keyword(signature, PyTuple_GET_ITEM(kwnames, k), args[nargs + k], bound)) {
        return false;
      }
    }
  }
  return check_required(signature, bound);
}

bool bind_tuple(const Signature& signature, PyObject* args, PyObject* kwargs,
                std::span<PyObject*> bound) {
  const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
  // The address of the first item is the start of the tuple's item array, read as the positional
  // array.
  if (!bind_positional(signature, &PyTuple_GET_ITEM(args, 0), nargs, bound))
    return false;
  if (kwargs != nullptr) {
    Py_ssize_t position = 0;
    PyObject* name = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &position, &name, &value)) {
      if (!bind_keyword(signature, name, value, bound))
        return false;
    }
  }
  return check_required(signature, bound);
}

}  // namespace vt::python
