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
#include "util/try.h"

namespace vt::python {
namespace {

std::unexpected<ConversionError> failed(std::string message) {
  return std::unexpected(ConversionError{std::move(message), false});
}

std::unexpected<ConversionError> left_raised() {
  return std::unexpected(ConversionError{{}, true});
}

// Takes the pending Python exception and fails with its text. An interrupt, an exit or
// MemoryError stays raised instead, also one raised while the exception is printed, which runs
// the caller's code.
std::unexpected<ConversionError> interpreter_failure() {
  if (pending_exception_passes_through())
    return left_raised();
  PyRef error(PyErr_GetRaisedException());
  if (!error)
    return failed("unknown error");
  PyRef text(PyObject_Str(error.get()));
  if (text) {
    Py_ssize_t size = 0;
    if (const char* data = PyUnicode_AsUTF8AndSize(text.get(), &size)) {
      return failed(std::string(data, static_cast<std::size_t>(size)));
    }
  }
  if (pending_exception_passes_through())
    return left_raised();
  PyErr_Clear();
  return failed(std::string("unprintable ") + Py_TYPE(error.get())->tp_name);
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

// Every value is written in place into the slot that will keep it, so a text is copied once and
// then never moved again (a short text's move is a copy).
using Status = std::expected<void, ConversionError>;

Status convert_into(PyObject* object, json::Value& out);

// The one copy of the text that the JSON value keeps. A str without a UTF-8 form gets the
// interpreter's own error text.
Status utf8_into(PyObject* text, std::string& out) {
  if (str_to_utf8(text, out))
    return {};
  Py_ssize_t size = 0;
  if (PyUnicode_AsUTF8AndSize(text, &size) == nullptr)
    return interpreter_failure();
  throw InternalFailure("a str without a UTF-8 form was encoded by the interpreter");
}

Status text_into(PyObject* text, json::Value& out) {
  out = json::Value(std::string());
  return utf8_into(text, out.as_string());
}

// Python ints are unbounded; JSON integers here are 64-bit either way. Values that do not even
// fit 128 bits get the interpreter's own wording for an oversized int.
Status integer_into(PyObject* number, json::Value& out) {
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(number, &overflow);
  if (value == -1 && PyErr_Occurred())
    return interpreter_failure();
  if (overflow == 0) {
    if (value >= 0) {
      out = json::Value(static_cast<std::uint64_t>(value));
    } else {
      out = json::Value(static_cast<std::int64_t>(value));
    }
    return {};
  }
  if (overflow > 0) {
    const unsigned long long wide = PyLong_AsUnsignedLongLong(number);
    if (!(wide == std::numeric_limits<unsigned long long>::max() && PyErr_Occurred())) {
      out = json::Value(static_cast<std::uint64_t>(wide));
      return {};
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
    return failed("JSON number out of range");
  return failed("int too big to convert");
}

// Appends a null element and converts into it.
Status append_converted(PyObject* item, json::Array& array) {
  return convert_into(item, array.emplace_back());
}

Status list_or_tuple_into(PyObject* object, json::Value& out) {
  const bool is_list = PyList_Check(object);
  out = json::Value(json::Array{});
  json::Array& array = out.as_array();
  array.reserve(
      static_cast<std::size_t>(is_list ? PyList_GET_SIZE(object) : PyTuple_GET_SIZE(object)));
  // The size is read afresh each time: converting an element may run code that changes it.
  for (Py_ssize_t i = 0; i < (is_list ? PyList_GET_SIZE(object) : PyTuple_GET_SIZE(object)); ++i) {
    PyRef item =
        PyRef::borrowed(is_list ? PyList_GET_ITEM(object, i) : PyTuple_GET_ITEM(object, i));
    if (Status status = append_converted(item.get(), array); !status)
      return status;
  }
  return {};
}

Status key_into(PyObject* key, std::string& out) {
  if (!PyUnicode_Check(key))
    return failed("dict keys must have type str");
  return utf8_into(key, out);
}

// The members are gathered first and the object is made from them in one step, at its final size.
Status dict_into(PyObject* dict, json::Value& out) {
  std::vector<json::Object::Entry> members;
  members.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(dict)));
  Py_ssize_t position = 0;
  PyObject* borrowed_key = nullptr;
  PyObject* borrowed_value = nullptr;
  while (PyDict_Next(dict, &position, &borrowed_key, &borrowed_value)) {
    PyRef key = PyRef::borrowed(borrowed_key);
    PyRef value = PyRef::borrowed(borrowed_value);
    json::Object::Entry& member = members.emplace_back();
    if (Status status = key_into(key.get(), member.first); !status)
      return status;
    if (Status status = convert_into(value.get(), member.second); !status)
      return status;
  }
  out = json::Value(json::Object(std::move(members)));
  return {};
}

Status iterable_into(PyObject* object, json::Value& out) {
  PyRef iterator(PyObject_GetIter(object));
  if (!iterator)
    return interpreter_failure();
  out = json::Value(json::Array{});
  while (PyRef item{PyIter_Next(iterator.get())}) {
    if (Status status = append_converted(item.get(), out.as_array()); !status)
      return status;
  }
  if (PyErr_Occurred())
    return interpreter_failure();
  return {};
}

Status sequence_into(PyObject* sequence, json::Value& out) {
  const Py_ssize_t length = PySequence_Size(sequence);
  if (length < 0)
    return interpreter_failure();
  out = json::Value(json::Array{});
  for (Py_ssize_t i = 0; i < length; ++i) {
    PyRef item(PySequence_GetItem(sequence, i));
    if (!item)
      return interpreter_failure();
    if (Status status = append_converted(item.get(), out.as_array()); !status)
      return status;
  }
  return {};
}

// A mapping may name a key twice; the object then keeps its first place and its last value.
Status mapping_into(PyObject* mapping, json::Value& out) {
  PyRef keys(PyMapping_Keys(mapping));
  if (!keys)
    return interpreter_failure();
  json::Object members;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(keys.get()); ++i) {
    PyObject* key = PyList_GET_ITEM(keys.get(), i);
    std::string name;
    if (Status status = key_into(key, name); !status)
      return status;
    PyRef value(PyObject_GetItem(mapping, key));
    if (!value)
      return interpreter_failure();
    json::Value member;
    if (Status status = convert_into(value.get(), member); !status)
      return status;
    members.insert_or_assign(std::move(name), std::move(member));
  }
  out = json::Value(std::move(members));
  return {};
}

Status unsupported(PyObject* object) {
  PyRef name(PyType_GetQualName(Py_TYPE(object)));
  if (!name)
    return interpreter_failure();
  std::string text;
  if (Status status = utf8_into(name.get(), text); !status)
    return status;
  return failed("unsupported type " + text);
}

// Values that hold no others; nullopt when `object` is not one. The order of the checks decides,
// e.g., that a bool is never read as an int; the built-in types tested here and in nested_into
// exclude each other, so the split changes no result.
std::optional<Status> leaf_into(PyObject* object, json::Value& out) {
  if (object == Py_None)
    return Status{};
  if (PyBool_Check(object)) {
    out = json::Value(object == Py_True);
    return Status{};
  }
  if (PyLong_Check(object))
    return integer_into(object, out);
  if (PyUnicode_Check(object))
    return text_into(object, out);
  if (PyBytes_Check(object))
    return failed("invalid type: byte array, expected any valid JSON value");
  if (PyByteArray_Check(object))
    return failed(cast_text(object, "str"));
  if (PyFloat_Check(object)) {
    const double number = PyFloat_AS_DOUBLE(object);
    // NaN and the infinities have no JSON form; they stay null.
    if (std::isfinite(number))
      out = json::Value(number);
    return Status{};
  }
  return std::nullopt;
}

Status nested_into(PyObject* object, json::Value& out) {
  if (PyList_Check(object) || PyTuple_Check(object))
    return list_or_tuple_into(object, out);
  if (PyDict_Check(object))
    return dict_into(object, out);
  if (PyAnySet_Check(object))
    return iterable_into(object, out);
  const int sequence = is_registered_as(object, "Sequence");
  if (sequence < 0)
    return interpreter_failure();
  if (sequence == 1)
    return sequence_into(object, out);
  const int mapping = is_registered_as(object, "Mapping");
  if (mapping < 0)
    return interpreter_failure();
  if (mapping == 1)
    return mapping_into(object, out);
  return unsupported(object);
}

// `out` is null on entry.
Status convert_into(PyObject* object, json::Value& out) {
  // Leaves, most of any value, never recurse and skip the depth guard.
  if (std::optional<Status> leaf = leaf_into(object, out))
    return *leaf;
  // Deep nesting ends in RecursionError rather than exhausting the native stack.
  // The interpreter's text is written out here because, this deep, printing its exception
  // would fail the same way.
  if (Py_EnterRecursiveCall(" while converting a value to JSON") != 0) {
    PyErr_Clear();
    return failed("maximum recursion depth exceeded while converting a value to JSON");
  }
  Status status = nested_into(object, out);
  Py_LeaveRecursiveCall();
  return status;
}

PyObject* text_to_python(const std::string& text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

}  // namespace

std::expected<json::Value, ConversionError> json_from_python(PyObject* object) {
  json::Value value;
  VT_TRY(convert_into(object, value));
  return value;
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
