// Filters over sequences and other iterables (a mapping iterates over its keys, a text over its
// characters, undefined over nothing). Their results are new sequences; inputs are never changed.
#pragma once

#include <expected>

#include "jinja/builtins.h"

namespace vt::jinja {

// Shape (filters_sequence.cpp).
std::expected<Value, Error> length_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> reverse_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> first_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> last_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> list_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> batch_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> slice_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> chain_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> zip_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> join_filter(State& state, const Value& input, const Args& args);

// Order (filters_order.cpp). Texts compare case-insensitively unless `case_sensitive` is set.
std::expected<Value, Error> sort_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> min_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> max_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> unique_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> groupby_filter(State& state, const Value& input, const Args& args);

// Choice and projection through other tests and filters (filters_select.cpp).
std::expected<Value, Error> select_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> reject_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> selectattr_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> rejectattr_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> map_filter(State& state, const Value& input, const Args& args);

}  // namespace vt::jinja
