// Parser results as C trees: conversion from the core's aggregated result, and release.
#pragma once

#include <expected>
#include <string>

#include "parsing/output.h"
#include "varrow_tarvo.h"

namespace vt::capi {

// Copies `result` into a new C tree. A text holding a NUL is an internal failure; nothing built
// before it leaks.
CFilterAggregatedResult* convert_aggregated_to_c(const parsing::FilterAggregatedResult& result);

// The result record of one parser call: the tree, or the error text when the call failed.
CFilterResult* new_filter_result(std::expected<CFilterAggregatedResult*, std::string> outcome);

// Frees a result record and everything under it, also a tree left half-built; NULL is ignored.
void free_filter_result(CFilterResult* result) noexcept;

}  // namespace vt::capi
