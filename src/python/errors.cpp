/*
 * Turns library failures into pending Python exceptions: TypeErrors that name an argument,
 * ValueErrors, and internal failures raised as a PanicException type that is built once on first
 * use. Messages arrive as UTF-8 views and are decoded with replacement, so malformed bytes in a
 * message still yield a readable exception text.
 */
#include "python/errors.h"

#include <string>

#include "python/once_cell.h"
#include "python/py_ref.h"

namespace vt::python {
namespace {

// Invalid bytes become U+FFFD instead of a decode error, so a library message with broken UTF-8
// still reaches the caller.
PyObject* from_view(std::string_view text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

OnceCell panic_exception_cell;

// Derived from BaseException so that `except Exception` does not swallow a broken invariant.
PyObject* panic_exception_type() {
  return panic_exception_cell.get_or_build([] {
    return PyErr_NewExceptionWithDoc(
        "internal.PanicException",
        "Raised when the library meets a broken invariant; the call was abandoned.",
        PyExc_BaseException, nullptr);
  });
}

}  // namespace

void name_argument_in_type_error(const char* parameter) {
  if (!PyErr_ExceptionMatches(PyExc_TypeError))
    return;
  // The pending exception is taken out and owned here, so nothing is pending while the new message
  // is built.
  PyRef cause(PyErr_GetRaisedException());
  PyRef cause_text(PyObject_Str(cause.get()));
  if (!cause_text)
    return;
  PyRef message(PyUnicode_FromFormat("argument '%s': %U", parameter, cause_text.get()));
  if (!message)
    return;
  PyRef named(PyObject_CallOneArg(PyExc_TypeError, message.get()));
  if (!named)
    return;
  // release() hands over ownership because PyException_SetCause and PyErr_SetRaisedException both
  // steal the reference they are given.
  PyException_SetCause(named.get(), cause.release());
  PyErr_SetRaisedException(named.release());
}

void raise_argument_type_error(const char* parameter, std::string_view message) {
  PyRef text(from_view(message));
  if (!text)
    return;
  PyErr_Format(PyExc_TypeError, "argument '%s': %U", parameter, text.get());
}

std::string cast_text(PyObject* object, const char* expected) {
  return std::string("expected '") + expected + "', got '" + Py_TYPE(object)->tp_name + "'";
}

void raise_cast_error(PyObject* object, const char* expected) {
  const std::string text = cast_text(object, expected);
  PyErr_SetString(PyExc_TypeError, text.c_str());
}

void raise_value_error(std::string_view message) {
  PyRef text(from_view(message));
  if (text)
    PyErr_SetObject(PyExc_ValueError, text.get());
}

bool pending_exception_passes_through() {
  return PyErr_Occurred() != nullptr &&
         (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError));
}

void raise_internal_failure(std::string_view message) {
  // An empty message is replaced, so neither the report on standard error nor the exception ever
  // carries empty text.
  const std::string shown =
      message.empty() ? std::string("internal failure") : std::string(message);
  PySys_FormatStderr("varrow_tarvo: internal failure: %s\n", shown.c_str());
  // The report has already been written at this point; if the type cannot be built, its own error
  // is left pending and the message goes no further.
  PyObject* type = panic_exception_type();
  if (type == nullptr)
    return;
  PyRef text(from_view(shown));
  if (text)
    PyErr_SetObject(type, text.get());
}

}  // namespace vt::python
