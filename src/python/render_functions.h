// The render functions of the module: a config dict in, the prompt str out.
#pragma once

#include "python/python_api.h"

namespace vt::python {

// New function objects named render_vtx3, render_vtx4 and render_vtx5; null with an error set.
PyObject* make_render_vtx3(PyObject* module);
PyObject* make_render_vtx4(PyObject* module);
PyObject* make_render_vtx5(PyObject* module);

}  // namespace vt::python
