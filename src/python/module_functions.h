// The module's functions, added to the module as attributes during start-up.
#pragma once

#include "python/python_api.h"

namespace vt::python {

// A new function object of the module from its definition; null with an error set.
PyObject* new_module_function(PyMethodDef& definition, PyObject* module);

// A new function object named parse_vision_generation; null with an error set.
PyObject* make_parse_vision_generation(PyObject* module);

}  // namespace vt::python
