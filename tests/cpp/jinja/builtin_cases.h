// Tables of calls to the standard filters, tests and functions, run straight through the lookup
// of builtins.h: each case names the builtin, its input and arguments as JSON texts, and the
// result in the literal style ("[\"a\", 1]") or "error: " and the error text.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "jinja/builtins.h"
#include "jinja/value.h"
#include "json/reader.h"
#include "json/value.h"

namespace vt::jinja::testing {

// A render stand-in: filters and tests applied by name go through the same lookup.
class CallState : public State {
 public:
  explicit CallState(json::Value context = json::Object{}) : context_(std::move(context)) {}

  std::expected<Value, Error> apply_filter(std::string_view name, const Value& input,
                                           const Args& args) override {
    const FilterFn filter = find_filter(name);
    if (filter == nullptr) {
      return std::unexpected(Error(ErrorKind::UnknownFilter));
    }
    return filter(*this, input, args);
  }
  std::expected<bool, Error> apply_test(std::string_view name, const Value& input,
                                        const Args& args) override {
    const TestFn test = find_test(name);
    if (test == nullptr) {
      return std::unexpected(Error(ErrorKind::UnknownTest));
    }
    return test(*this, input, args);
  }
  Value make_namespace(Mapping attributes) override {
    return Value::object(Value::Kind::Namespace, new Namespace(std::move(attributes)));
  }
  void visit_variables(
      const std::function<void(std::string_view, const Value&)>& visit) const override {
    for (const auto& [name, value] : context_.as_object()) {
      visit(name, Value::from_json(value));
    }
  }
  std::string_view template_name() const override { return "calls.jinja"; }

 private:
  json::Value context_;
};

struct Call {
  std::string_view name;
  // A JSON text, or "undefined".
  std::string_view input;
  // A JSON array of the positional arguments and a JSON object of the keyword ones.
  std::string_view args;
  std::string_view keywords;
  std::string_view expected;
};

// Keeps the JSON documents that the borrowed values view alive for one case.
class CallArguments {
 public:
  Value value(std::string_view text) {
    if (text == "undefined") {
      return Value();
    }
    auto parsed = json::read(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    documents_.push_back(parsed ? std::move(*parsed) : json::Value());
    return Value::from_json(documents_.back());
  }

  Args args(std::string_view positional, std::string_view keywords) {
    const Value list = value(positional.empty() ? "[]" : positional);
    const Value map = value(keywords.empty() ? "{}" : keywords);
    for (std::size_t i = 0; i < list.sequence_size(); ++i) {
      positional_.push_back(list.sequence_at(i));
    }
    for (std::size_t i = 0; i < map.mapping_size(); ++i) {
      names_.push_back(std::string(map.mapping_key_at(i).as_string()));
    }
    for (std::size_t i = 0; i < map.mapping_size(); ++i) {
      keywords_.push_back(Keyword{names_[i], map.mapping_value_at(i)});
    }
    return Args(positional_, keywords_);
  }

 private:
  std::deque<json::Value> documents_;
  std::vector<Value> positional_;
  std::deque<std::string> names_;
  std::vector<Keyword> keywords_;
};

// The value as the cases write it: the literal style, texts quoted.
inline std::string literal(const Value& value) {
  std::string item;
  append_printed(item, Value::sequence({value}));
  return item.substr(1, item.size() - 2);
}

template <typename Result>
std::string outcome(const std::expected<Result, Error>& result) {
  if (!result) {
    return "error: " + result.error().display();
  }
  if constexpr (std::is_same_v<Result, bool>) {
    return *result ? "true" : "false";
  } else {
    return literal(*result);
  }
}

inline std::string run_filter(const Call& call) {
  CallState state;
  CallArguments arguments;
  const FilterFn filter = find_filter(call.name);
  if (filter == nullptr) {
    return "no such filter";
  }
  const Value input = arguments.value(call.input);
  return outcome(filter(state, input, arguments.args(call.args, call.keywords)));
}

inline std::string run_test(const Call& call) {
  CallState state;
  CallArguments arguments;
  const TestFn test = find_test(call.name);
  if (test == nullptr) {
    return "no such test";
  }
  const Value input = arguments.value(call.input);
  return outcome(test(state, input, arguments.args(call.args, call.keywords)));
}

inline std::string run_function(const Call& call, json::Value context = json::Object{}) {
  CallState state(std::move(context));
  CallArguments arguments;
  const FunctionFn function = find_function(call.name);
  if (function == nullptr) {
    return "no such function";
  }
  return outcome(function(state, arguments.args(call.args, call.keywords)));
}

inline std::string describe(const Call& call) {
  return std::string(call.name) + " of " + std::string(call.input) + " with " +
         std::string(call.args) + " " + std::string(call.keywords);
}

template <std::size_t N>
void expect_filters(const Call (&calls)[N]) {
  for (const Call& call : calls) {
    EXPECT_EQ(run_filter(call), call.expected) << describe(call);
  }
}

template <std::size_t N>
void expect_tests(const Call (&calls)[N]) {
  for (const Call& call : calls) {
    EXPECT_EQ(run_test(call), call.expected) << describe(call);
  }
}

}  // namespace vt::jinja::testing
