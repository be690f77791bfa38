// The call surface of the standard library: how filters, tests and global functions receive
// their arguments and reach the render, and the lookup of the one registration table
// (builtin_table.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "jinja/error.h"
#include "jinja/value.h"
#include "util/try.h"

namespace vt::jinja {

struct Keyword {
  std::string_view name;
  Value value;
};

// The arguments of one call, as written: positional ones in order, then keyword ones. `*args`
// and `**kwargs` have already been spread into them. The value a filter or test applies to is not
// among them.
class Args {
 public:
  Args() = default;
  Args(std::span<const Value> positional, std::span<const Keyword> keywords)
      : positional_(positional), keywords_(keywords) {}

  std::span<const Value> positional() const { return positional_; }
  std::span<const Keyword> keywords() const { return keywords_; }
  bool empty() const { return positional_.empty() && keywords_.empty(); }
  // The keyword argument of that name, or nullptr.
  const Value* keyword(std::string_view name) const;

  // Binds the arguments to parameters named `names`, in order: positional ones first, then
  // keyword ones by name. The first `required` parameters must be given. Each result points at
  // the bound value, or is nullptr when that optional parameter was not given. Fails with
  // "too many arguments" for surplus positional arguments or an unknown or repeated keyword, and
  // with "missing argument" when a required one is absent.
  template <std::size_t N>
  std::expected<std::array<const Value*, N>, Error> bind(
      const std::array<std::string_view, N>& names, std::size_t required) const {
    std::array<const Value*, N> bound{};
    VT_TRY(bind_into(names, required, bound));
    return bound;
  }

  // No arguments at all, or "too many arguments".
  std::expected<void, Error> expect_none() const;

 private:
  std::expected<void, Error> bind_into(std::span<const std::string_view> names,
                                       std::size_t required, std::span<const Value*> bound) const;

  std::span<const Value> positional_;
  std::span<const Keyword> keywords_;
};

// What a filter, test or function can ask of the render it runs in. The engine implements it.
class State {
 public:
  virtual ~State() = default;

  // Apply another filter or test by name (`map("upper")`, `select("odd")`). Nested applications
  // count against the engine's recursion limit; an unknown name fails with "unknown filter" or
  // "unknown test".
  virtual std::expected<Value, Error> apply_filter(std::string_view name, const Value& input,
                                                   const Args& args) = 0;
  virtual std::expected<bool, Error> apply_test(std::string_view name, const Value& input,
                                                const Args& args) = 0;

  // A new namespace object owned by this render (`namespace(...)`): the render breaks any
  // reference cycle through it when it ends.
  virtual Value make_namespace(Mapping attributes) = 0;

  // Every variable visible at the call, innermost scope first, then the context (`debug()`).
  virtual void visit_variables(
      const std::function<void(std::string_view name, const Value& value)>& visit) const = 0;

  virtual std::string_view template_name() const = 0;
};

// `input|name(args)`.
using FilterFn = std::expected<Value, Error> (*)(State& state, const Value& input,
                                                 const Args& args);
// `input is name(args)`.
using TestFn = std::expected<bool, Error> (*)(State& state, const Value& input, const Args& args);
// `name(args)`.
using FunctionFn = std::expected<Value, Error> (*)(State& state, const Args& args);

// The registered entries, or nullptr for an unknown name.
FilterFn find_filter(std::string_view name);
TestFn find_test(std::string_view name);
FunctionFn find_function(std::string_view name);

}  // namespace vt::jinja
