// The operators of the expression language: arithmetic (exact on integers, an error past 128
// bits), concatenation, comparison, containment and slicing.
#pragma once

#include <expected>
#include <string_view>

#include "jinja/error.h"
#include "jinja/program.h"
#include "jinja/value.h"

namespace vt::jinja {

// The operator as a template writes it ("+", "//", "not in", ...).
std::string_view binary_symbol(BinaryOp op);

std::expected<Value, Error> apply_binary(BinaryOp op, const Value& left, const Value& right);
std::expected<Value, Error> negate(const Value& value);
std::expected<Value, Error> unary_plus(const Value& value);

// `value[start:stop:step]` on sequences and texts (by characters); each bound may be absent.
std::expected<Value, Error> slice(const Value& value, const Value* start, const Value* stop,
                                  const Value* step);

}  // namespace vt::jinja
