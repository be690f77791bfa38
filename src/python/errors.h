// How failures reach Python: argument errors naming their parameter, the library's own
// ValueErrors, and internal failures raised as PanicException.
#pragma once

#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "python/python_api.h"
#include "util/internal_failure.h"

namespace vt::python {

// If the pending error is a TypeError, replaces it with TypeError "argument '{}': {}" naming
// `parameter`, the original as its cause. Other errors pass through unchanged.
void name_argument_in_type_error(const char* parameter);

// Raises TypeError "argument '{}': {}" directly.
void raise_argument_type_error(const char* parameter, std::string_view message);

// The cast text: says that `object` is not of the `expected` type.
std::string cast_text(PyObject* object, const char* expected);

// Raises TypeError with the cast text.
void raise_cast_error(PyObject* object, const char* expected);

void raise_value_error(std::string_view message);

// Whether the pending exception must reach the caller as it is, whatever a conversion would make
// of it: one outside Exception (KeyboardInterrupt, SystemExit, GeneratorExit) or MemoryError.
bool pending_exception_passes_through();

// Writes the failure report to standard error and raises PanicException with `message`.
void raise_internal_failure(std::string_view message);

// Runs one entry point's body; a broken invariant becomes PanicException. Memory exhaustion
// ends the process.
template <class Body>
PyObject* guard_entry(Body&& body) noexcept {
  try {
    return body();
  } catch (const InternalFailure& failure) {
    raise_internal_failure(failure.message());
  } catch (const std::bad_alloc&) {
    std::terminate();
  } catch (const std::exception& failure) {
    raise_internal_failure(failure.what());
  }
  return nullptr;
}

}  // namespace vt::python
