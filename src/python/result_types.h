// The read-only result classes. Each object holds one record, never changed after creation;
// every attribute read builds a new Python value from it.
#pragma once

#include "parsing/output.h"
#include "python/python_api.h"

namespace vt::python {

// Process-wide type objects (borrowed), built on first need; null with an error set.
PyTypeObject* aggregated_result_type();
PyTypeObject* accumulated_tool_call_type();
PyTypeObject* search_query_delta_type();

// A new FilterAggregatedResult object owning `result`; null with an error set.
PyObject* wrap_aggregated_result(parsing::FilterAggregatedResult result);

// A new FilterAggregatedResult object with an empty record, for the caller to fill in place
// before it hands the object out.
struct NewAggregatedResult {
  PyObject* object = nullptr;  // a new reference; null with an error set
  parsing::FilterAggregatedResult* record = nullptr;
};
NewAggregatedResult new_aggregated_result();

}  // namespace vt::python
