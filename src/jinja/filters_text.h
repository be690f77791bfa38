// Filters over texts. Every one takes its input as text (other values printed) and works on
// Unicode scalars, never bytes.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "jinja/builtins.h"

namespace vt::jinja {

// The HTML escapes of `escape` and of printing inside an escaping `autoescape` block: & < > " '.
void append_escaped_html(std::string& out, std::string_view text);

std::expected<Value, Error> safe_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> escape_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> lower_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> upper_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> title_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> capitalize_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> replace_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> trim_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> split_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> lines_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> indent_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> string_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> pprint_filter(State& state, const Value& input, const Args& args);
// printf-style: `"%s has %d"|format(name, count)`, or `"%(name)s"|format(name=...)`.
std::expected<Value, Error> format_filter(State& state, const Value& input, const Args& args);

}  // namespace vt::jinja
