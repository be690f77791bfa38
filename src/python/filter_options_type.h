// PyFilterOptions: an immutable value holding one FilterOptions; every method returns a new one.
#pragma once

#include "parsing/options.h"
#include "python/python_api.h"

namespace vt::python {

// The process-wide type object (borrowed), built on first need; null with an error set.
PyTypeObject* filter_options_type();

// The options held by `object`, or null when it is not a PyFilterOptions.
const parsing::FilterOptions* options_of(PyObject* object);

}  // namespace vt::python
