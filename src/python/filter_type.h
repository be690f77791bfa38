// PyFilter: one streaming parser owned by its Python object.
#pragma once

#include "python/python_api.h"

namespace vt::python {

// The process-wide type object (borrowed), built on first need; null with an error set.
PyTypeObject* filter_type();

}  // namespace vt::python
