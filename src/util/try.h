// Passing an error on. Every fallible call returns std::expected; these two forms replace the
// hand-written "check it, move its error into the caller's return" lines.
//
//   VT_TRY(parse_body());                          // a call whose value is not needed
//   VT_ASSIGN_OR_RETURN(auto name, read_name());   // a call whose value is kept
//   VT_ASSIGN_OR_RETURN(const Value& v, eval());   // read in place, not moved: the result
//                                                  // lives to the end of the enclosing block
//
// The error is moved, never copied, and converts to the caller's error type where one is
// constructible from the other.
#pragma once

#include <expected>
#include <utility>

#define VT_TRY(expression)                                   \
  do {                                                       \
    if (auto vt_status_ = (expression); !vt_status_) {       \
      return std::unexpected(std::move(vt_status_).error()); \
    }                                                        \
  } while (false)

#define VT_TRY_CONCAT_INNER(a, b) a##b
#define VT_TRY_CONCAT(a, b) VT_TRY_CONCAT_INNER(a, b)

#define VT_ASSIGN_OR_RETURN(target, expression) \
  VT_ASSIGN_OR_RETURN_IMPL(VT_TRY_CONCAT(vt_result_, __LINE__), target, expression)

#define VT_ASSIGN_OR_RETURN_IMPL(result, target, expression) \
  auto result = (expression);                                \
  if (!result) {                                             \
    return std::unexpected(std::move(result).error());       \
  }                                                          \
  target = std::move(*result)
