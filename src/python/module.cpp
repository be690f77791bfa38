// Module start-up: one module object per process, refused in a second interpreter.
#include <array>
#include <atomic>
#include <cstdint>

#include "python/errors.h"
#include "python/filter_options_type.h"
#include "python/filter_type.h"
#include "python/module_functions.h"
#include "python/once_cell.h"
#include "python/py_ref.h"
#include "python/python_api.h"
#include "python/render_functions.h"
#include "python/result_types.h"

namespace vt::python {
namespace {

// m_size 0 (rather than -1) makes a later import call the entry point again, which then hands
// back the stored object instead of a copy of its dictionary.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "varrow_tarvo", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

std::atomic<std::int64_t> first_interpreter{-1};
OnceCell module_cell;

struct Registration {
  const char* name;
  // Returns a new reference, or null with an error set.
  PyObject* (*make)(PyObject* module);
};

PyObject* type_reference(PyTypeObject* type) {
  return Py_XNewRef(reinterpret_cast<PyObject*>(type));
}

// The order of the module's attributes and of __all__.
const std::array<Registration, 9> registrations{{
    {"PyFilterOptions", [](PyObject*) { return type_reference(filter_options_type()); }},
    {"PyFilter", [](PyObject*) { return type_reference(filter_type()); }},
    {"AccumulatedToolCall", [](PyObject*) { return type_reference(accumulated_tool_call_type()); }},
    {"FilterAggregatedResult", [](PyObject*) { return type_reference(aggregated_result_type()); }},
    {"SearchQueryDelta", [](PyObject*) { return type_reference(search_query_delta_type()); }},
    {"render_vtx3", make_render_vtx3},
    {"render_vtx4", make_render_vtx4},
    {"render_vtx5", make_render_vtx5},
    {"parse_vision_generation", make_parse_vision_generation},
}};

bool add_registration(PyObject* module, PyRef& all, const Registration& registration) {
  PyRef value(registration.make(module));
  if (!value)
    return false;
  if (!all) {
    all = PyRef(PyList_New(0));
    if (!all || PyModule_AddObjectRef(module, "__all__", all.get()) < 0)
      return false;
  }
  PyRef name(PyUnicode_InternFromString(registration.name));
  if (!name || PyList_Append(all.get(), name.get()) < 0)
    return false;
  return PyObject_SetAttr(module, name.get(), value.get()) == 0;
}

PyObject* build_module() {
  PyRef module(PyModule_Create(&module_def));
  if (!module)
    return nullptr;
  PyRef all;
  for (const Registration& registration : registrations) {
    if (!add_registration(module.get(), all, registration))
      return nullptr;
  }
  return module.release();
}

bool check_interpreter() {
  const std::int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (id == -1)
    return false;
  std::int64_t expected = -1;
  if (first_interpreter.compare_exchange_strong(expected, id) || expected == id)
    return true;
  PyErr_SetString(PyExc_ImportError,
                  "varrow_tarvo does not support sub-interpreters: it was first imported by "
                  "another interpreter of this process");
  return false;
}

}  // namespace
}  // namespace vt::python

PyMODINIT_FUNC PyInit_varrow_tarvo() {
  return vt::python::guard_entry([]() -> PyObject* {
    if (!vt::python::check_interpreter())
      return nullptr;
    return Py_XNewRef(vt::python::module_cell.get_or_build(vt::python::build_module));
  });
}
