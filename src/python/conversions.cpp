/*
 * Converts Python arguments to C++ values, raising TypeError that names the parameter when an
 * object has the wrong type. Strings come out as UTF-8 views into the str objects or as copied
 * lists; integers go through __index__ into 64-bit unsigned values; booleans accept True, False
 * and numpy's boolean scalar but no other object.
 */
#include "python/conversions.h"

#include "python/errors.h"
#include "python/py_ref.h"

namespace vt::python {
namespace {

bool text_equals(PyObject* text, const char* expected) {
  return text != nullptr && PyUnicode_Check(text) &&
         PyUnicode_CompareWithASCIIString(text, expected) == 0;
}

// A look-up that failed is no match, unless its exception must reach the caller unchanged: then
// there is no answer and the exception stays raised.
std::optional<bool> no_match() {
  if (pending_exception_passes_through())
    return std::nullopt;
  PyErr_Clear();
  return false;
}

// Recognised without importing numpy: its boolean scalar type is numpy.bool (numpy.bool_ before
// 2.0).
std::optional<bool> is_numpy_bool(PyObject* object) {
  PyTypeObject* type = Py_TYPE(object);
  // Getting the name can fail with an exception set; no_match then decides whether it is cleared.
  PyRef name(PyType_GetName(type));
  if (!name)
    return no_match();
  // Only a type named bool or bool_ has its module checked.
  if (!text_equals(name.get(), "bool") && !text_equals(name.get(), "bool_"))
    return false;
  PyRef module(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__module__"));
  if (!module)
    return no_match();
  return text_equals(module.get(), "numpy");
}

std::optional<std::string_view> utf8_of(PyObject* text) {
  Py_ssize_t size = 0;
  // The view points into the str object's own UTF-8 buffer; strings that cannot be encoded, such
  // as ones with lone surrogates, fail with an exception set.
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr)
    return std::nullopt;
  return std::string_view(data, static_cast<std::size_t>(size));
}

bool append_text_item(PyObject* item, const char* parameter, std::vector<std::string>& out) {
  if (!PyUnicode_Check(item)) {
    raise_cast_error(item, "str");
    name_argument_in_type_error(parameter);
    return false;
  }
  const std::optional<std::string_view> text = utf8_of(item);
  if (!text)
    return false;
  // The text is copied, so the result does not depend on the item staying alive.
  out.emplace_back(*text);
  return true;
}

}  // namespace

std::optional<std::string_view> text_argument(PyObject* object, const char* parameter) {
  if (!PyUnicode_Check(object)) {
    raise_cast_error(object, "str");
    name_argument_in_type_error(parameter);
    return std::nullopt;
  }
  return utf8_of(object);
}

std::optional<std::vector<std::string>> text_list_argument(PyObject* object,
                                                           const char* parameter) {
  if (PyUnicode_Check(object)) {
    // A str is itself a sequence of str, so it is refused instead of being split into characters.
    raise_argument_type_error(parameter, "a str cannot be taken as a list of str");
    return std::nullopt;
  }
  std::vector<std::string> out;
  // Lists and tuples are read in place; their items cannot run Python code.
  if (PyList_CheckExact(object) || PyTuple_CheckExact(object)) {
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(object);
    PyObject** items = PySequence_Fast_ITEMS(object);
    out.reserve(static_cast<std::size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i) {
      if (!append_text_item(items[i], parameter, out))
        return std::nullopt;
    }
    return out;
  }
  if (!PySequence_Check(object)) {
    raise_cast_error(object, "Sequence");
    name_argument_in_type_error(parameter);
    return std::nullopt;
  }
  PyRef iterator(PyObject_GetIter(object));
  if (!iterator) {
    name_argument_in_type_error(parameter);
    return std::nullopt;
  }
  // A null item ends the loop both at exhaustion and on error; PyErr_Occurred tells them apart.
  while (PyRef item{PyIter_Next(iterator.get())}) {
    if (!append_text_item(item.get(), parameter, out))
      return std::nullopt;
  }
  if (PyErr_Occurred()) {
    name_argument_in_type_error(parameter);
    return std::nullopt;
  }
  return out;
}

std::optional<std::uint64_t> unsigned_argument(PyObject* object, const char* parameter) {
  // __index__ accepts int and integer-like objects but rejects float.
  PyRef index(PyNumber_Index(object));
  if (!index) {
    name_argument_in_type_error(parameter);
    return std::nullopt;
  }
  const unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  // -1 is also the error return, so the pending error decides; negatives and values of 2**64 or
  // more fail with OverflowError.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    name_argument_in_type_error(parameter);
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(value);
}

std::optional<bool> bool_argument(PyObject* object, const char* parameter) {
  // Identity checks suffice for the two bool singletons; ints such as 0 and 1 are refused.
  if (object == Py_True)
    return true;
  if (object == Py_False)
    return false;
  const std::optional<bool> numpy = is_numpy_bool(object);
  if (!numpy)
    return std::nullopt;
  if (*numpy) {
    // A numpy bool's truth value is its value.
    const int truth = PyObject_IsTrue(object);
    if (truth < 0) {
      name_argument_in_type_error(parameter);
      return std::nullopt;
    }
    return truth == 1;
  }
  raise_cast_error(object, "bool");
  name_argument_in_type_error(parameter);
  return std::nullopt;
}

}  // namespace vt::python
