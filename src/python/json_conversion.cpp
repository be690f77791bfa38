#include "python/json_conversion.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "python/errors.h"
#include "python/once_cell.h"
#include "python/py_ref.h"
#include "python/str_utf8.h"

namespace vt::python {
namespace {

using Converted = std::expected<json::Value, std::string>;

// Takes the pending Python exception and returns its text.
std::string take_error_text() {
  PyRef error(PyErr_GetRaisedException());
  if (!error)
    return "unknown error";
  PyRef text(PyObject_Str(error.get()));
  if (text) {
    Py_ssize_t size = 0;
    if (const char* data = PyUnicode_AsUTF8AndSize(text.get(), &size)) {
      return std::string(data, static_cast<std::size_t>(size));
    }
  }
  PyErr_Clear();
  return std::string("unprintable ") + Py_TYPE(error.get())->tp_name;
}

std::unexpected<std::string> interpreter_failure() {
  return std::unexpected(take_error_text());
}

struct AbstractTypes {
  PyObject* sequence;
  PyObject* mapping;
};

OnceCell abstract_types_cell;

// The module collections.abc, imported once; its Sequence and Mapping are read per use.
PyObject* collections_abc() {
  return abstract_types_cell.get_or_build([] { return PyImport_ImportModule("collections.abc"); });
}

// -1 with an error set when the check itself fails.
int is_registered_as(PyObject* object, const char* abstract_type) {
  PyObject* module = collections_abc();
  if (module == nullptr)
    return -1;
  PyRef type(PyObject_GetAttrString(module, abstract_type));
  if (!type)
    return -1;
  return PyObject_IsInstance(object, type.get());
}

Converted convert(PyObject* object);

// The one copy of the text that the JSON value keeps. A str without a UTF-8 form gets the
// interpreter's own error text.
std::expected<std::string, std::string> utf8_text(PyObject* text) {
  std::optional<std::string> encoded = str_to_utf8(text);
  if (encoded)
    return std::move(*encoded);
  Py_ssize_t size = 0;
  if (PyUnicode_AsUTF8AndSize(text, &size) == nullptr)
    return interpreter_failure();
  throw InternalFailure("a str without a UTF-8 form was encoded by the interpreter");
}

Converted text_of(PyObject* text) {
  std::expected<std::string, std::string> encoded = utf8_text(text);
  if (!encoded)
    return std::unexpected(std::move(encoded.error()));
  return json::Value(std::move(*encoded));
}

// Python ints are unbounded; JSON integers here are 64-bit either way. Values that do not even
// fit 128 bits get the interpreter's own wording for an oversized int.
Converted integer_of(PyObject* number) {
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(number, &overflow);
  if (value == -1 && PyErr_Occurred())
    return interpreter_failure();
  if (overflow == 0) {
    if (value >= 0)
      return json::Value(static_cast<std::uint64_t>(value));
    return json::Value(static_cast<std::int64_t>(value));
  }
  if (overflow > 0) {
    const unsigned long long wide = PyLong_AsUnsignedLongLong(number);
    if (!(wide == std::numeric_limits<unsigned long long>::max() && PyErr_Occurred())) {
      return json::Value(static_cast<std::uint64_t>(wide));
    }
    PyErr_Clear();
  }
  // Beyond 64 bits: within 128 bits (signed or unsigned) it is merely out of JSON's range.
  PyRef magnitude(overflow > 0 ? Py_NewRef(number) : PyNumber_Invert(number));
  if (!magnitude)
    return interpreter_failure();
  PyRef bits(PyObject_CallMethod(magnitude.get(), "bit_length", nullptr));
  if (!bits)
    return interpreter_failure();
  const long long bit_count = PyLong_AsLongLong(bits.get());
  if (bit_count == -1 && PyErr_Occurred())
    return interpreter_failure();
  if (bit_count <= (overflow > 0 ? 128 : 127))
    return std::unexpected("JSON number out of range");
  return std::unexpected("int too big to convert");
}

Converted array_of_list_or_tuple(PyObject* object) {
  json::Array array;
  const bool is_list = PyList_Check(object);
  array.reserve(
      static_cast<std::size_t>(is_list ? PyList_GET_SIZE(object) : PyTuple_GET_SIZE(object)));
  // The size is read afresh each time: converting an element may run code that changes it.
  for (Py_ssize_t i = 0; i < (is_list ? PyList_GET_SIZE(object) : PyTuple_GET_SIZE(object)); ++i) {
    PyRef item =
        PyRef::borrowed(is_list ? PyList_GET_ITEM(object, i) : PyTuple_GET_ITEM(object, i));
    Converted element = convert(item.get());
    if (!element)
      return element;
    array.push_back(std::move(*element));
  }
  return json::Value(std::move(array));
}

std::expected<std::string, std::string> key_of(PyObject* key) {
  if (!PyUnicode_Check(key))
    return std::unexpected("dict keys must have type str");
  return utf8_text(key);
}

// The members are gathered first and the object is made from them in one step, at its final size.
Converted object_of_dict(PyObject* dict) {
  std::vector<json::Object::Entry> members;
  members.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(dict)));
  Py_ssize_t position = 0;
  PyObject* borrowed_key = nullptr;
  PyObject* borrowed_value = nullptr;
  while (PyDict_Next(dict, &position, &borrowed_key, &borrowed_value)) {
    PyRef key = PyRef::borrowed(borrowed_key);
    PyRef value = PyRef::borrowed(borrowed_value);
    std::expected<std::string, std::string> name = key_of(key.get());
    if (!name)
      return std::unexpected(std::move(name.error()));
    Converted member = convert(value.get());
    if (!member)
      return member;
    members.emplace_back(std::move(*name), std::move(*member));
  }
  return json::Value(json::Object(std::move(members)));
}

Converted array_of_iterable(PyObject* object) {
  PyRef iterator(PyObject_GetIter(object));
  if (!iterator)
    return interpreter_failure();
  json::Array array;
  while (PyRef item{PyIter_Next(iterator.get())}) {
    Converted element = convert(item.get());
    if (!element)
      return element;
    array.push_back(std::move(*element));
  }
  if (PyErr_Occurred())
    return interpreter_failure();
  return json::Value(std::move(array));
}

Converted array_of_sequence(PyObject* sequence) {
  const Py_ssize_t length = PySequence_Size(sequence);
  if (length < 0)
    return interpreter_failure();
  json::Array array;
  for (Py_ssize_t i = 0; i < length; ++i) {
    PyRef item(PySequence_GetItem(sequence, i));
    if (!item)
      return interpreter_failure();
    Converted element = convert(item.get());
    if (!element)
      return element;
    array.push_back(std::move(*element));
  }
  return json::Value(std::move(array));
}

Converted object_of_mapping(PyObject* mapping) {
  PyRef keys(PyMapping_Keys(mapping));
  if (!keys)
    return interpreter_failure();
  json::Object members;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(keys.get()); ++i) {
    PyObject* key = PyList_GET_ITEM(keys.get(), i);
    std::expected<std::string, std::string> name = key_of(key);
    if (!name)
      return std::unexpected(std::move(name.error()));
    PyRef value(PyObject_GetItem(mapping, key));
    if (!value)
      return interpreter_failure();
    Converted member = convert(value.get());
    if (!member)
      return member;
    members.insert_or_assign(std::move(*name), std::move(*member));
  }
  return json::Value(std::move(members));
}

Converted unsupported(PyObject* object) {
  PyRef name(PyType_GetQualName(Py_TYPE(object)));
  if (!name)
    return interpreter_failure();
  Converted text = text_of(name.get());
  if (!text)
    return text;
  return std::unexpected("unsupported type " + text->as_string());
}

// The order of the checks decides, e.g., that a bool is never read as an int.
Converted convert_checked(PyObject* object) {
  if (object == Py_None)
    return json::Value(nullptr);
  if (PyBool_Check(object))
    return json::Value(object == Py_True);
  if (PyLong_Check(object))
    return integer_of(object);
  if (PyList_Check(object) || PyTuple_Check(object))
    return array_of_list_or_tuple(object);
  if (PyDict_Check(object))
    return object_of_dict(object);
  if (PyUnicode_Check(object))
    return text_of(object);
  if (PyBytes_Check(object)) {
    return std::unexpected("invalid type: byte array, expected any valid JSON value");
  }
  if (PyByteArray_Check(object))
    return std::unexpected(cast_text(object, "str"));
  if (PyFloat_Check(object)) {
    const double number = PyFloat_AS_DOUBLE(object);
    if (!std::isfinite(number))
      return json::Value(nullptr);
    return json::Value(number);
  }
  if (PyAnySet_Check(object))
    return array_of_iterable(object);
  const int sequence = is_registered_as(object, "Sequence");
  if (sequence < 0)
    return interpreter_failure();
  if (sequence == 1)
    return array_of_sequence(object);
  const int mapping = is_registered_as(object, "Mapping");
  if (mapping < 0)
    return interpreter_failure();
  if (mapping == 1)
    return object_of_mapping(object);
  return unsupported(object);
}

Converted convert(PyObject* object) {
  // Deep nesting ends in RecursionError rather than exhausting the native stack.
  // The interpreter's text is written out here because, this deep, printing its exception
  // would fail the same way.
  if (Py_EnterRecursiveCall(" while converting a value to JSON") != 0) {
    PyErr_Clear();
    return std::unexpected("maximum recursion depth exceeded while converting a value to JSON");
  }
  Converted result = convert_checked(object);
  Py_LeaveRecursiveCall();
  return result;
}

PyObject* text_to_python(const std::string& text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

}  // namespace

std::expected<json::Value, std::string> json_from_python(PyObject* object) {
  return convert(object);
}

PyObject* json_to_python(const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::Null:
      return Py_NewRef(Py_None);
    case json::Value::Kind::Bool:
      return PyBool_FromLong(value.as_bool());
    case json::Value::Kind::Int:
      return PyLong_FromLongLong(value.as_int());
    case json::Value::Kind::UInt:
      return PyLong_FromUnsignedLongLong(value.as_uint());
    case json::Value::Kind::Double:
      return PyFloat_FromDouble(value.as_double());
    case json::Value::Kind::String:
      return text_to_python(value.as_string());
    case json::Value::Kind::Array: {
      const json::Array& elements = value.as_array();
      PyRef list(PyList_New(static_cast<Py_ssize_t>(elements.size())));
      if (!list)
        return nullptr;
      for (std::size_t i = 0; i < elements.size(); ++i) {
        PyObject* item = json_to_python(elements[i]);
        if (item == nullptr)
          return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
      }
      return list.release();
    }
    case json::Value::Kind::Object: {
      PyRef dict(PyDict_New());
      if (!dict)
        return nullptr;
      for (const auto& [key, member] : value.as_object()) {
        PyRef python_key(text_to_python(key));
        PyRef python_member(json_to_python(member));
        if (!python_key || !python_member ||
            PyDict_SetItem(dict.get(), python_key.get(), python_member.get()) < 0) {
          return nullptr;
        }
      }
      return dict.release();
    }
  }
  throw InternalFailure("JSON value of an unknown kind");
}

}  // namespace vt::python
