/*
 * Checks the value type directly, without a template: how each kind of value prints, that values
 * built from a parsed JSON context keep its key order and point into its strings, and what the
 * tojson filter writes. The tojson test uses a stub State whose filter, test and namespace hooks
 * return empty results. It then compares the filter's spaced output with
 * add_spaces_to_json_encoding applied to append_json's compact text.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "jinja/builtins.h"
#include "jinja/tojson.h"
#include "jinja/value.h"
#include "json/spacing.h"
#include "support/json_text.h"

namespace vt::jinja {
namespace {

TEST(JinjaValue, PrintsByThePrintingRule) {
  struct Case {
    Value value;
    std::string_view printed;
  };
  // Undefined prints empty and none prints "none". Floats always keep a fractional part and never
  // switch to exponent form, so 1e16 prints as seventeen digits plus ".0", and 0.1 + 0.2 shows the
  // shortest digits that read back the same value. Integers past 64 bits, such as 2 to the 70th,
  // print exactly.
  const Case cases[] = {
      {Value(), ""},
      {Value::none(), "none"},
      {Value::boolean(true), "true"},
      {Value::integer(Int(1) << 70), "1180591620717411303424"},
      {Value::integer(-(Int(1) << 100)), "-1267650600228229401496703205376"},
      {Value::floating(1.0), "1.0"},
      {Value::floating(1e16), "10000000000000000.0"},
      {Value::floating(1e-7), "0.0000001"},
      {Value::floating(0.1 + 0.2), "0.30000000000000004"},
      {Value::floating(-0.0), "-0.0"},
      {Value::floating(123456789.123), "123456789.123"},
      {Value::floating(0.0 / 0.0), "NaN"},
      {Value::floating(-1.0 / 0.0), "-inf"},
      {Value::borrowed_string("a\"b"), "a\"b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_text(c.value), c.printed);
  }
}

TEST(JinjaValue, BorrowsTheContextAndKeepsKeyOrder) {
  const json::Value context = testing::parse(R"({"b": [1, "x", null], "a": {"k": 1.5}})");
  const Value value = Value::from_json(context);
  ASSERT_TRUE(value.is_mapping());
  EXPECT_EQ(to_text(value), R"({"b": [1, "x", none], "a": {"k": 1.5}})");
  // Equal data pointers show the string was not copied out of the context.
  EXPECT_EQ(value.mapping_get("b").sequence_at(1).as_string().data(),
            context.as_object().find("b")->as_array()[1].as_string().data());
}

TEST(JinjaValue, TojsonSpacesAndMarksSafe) {
  class NoState : public State {
   public:
    std::expected<Value, Error> apply_filter(std::string_view, const Value&, const Args&) override {
      return Value();
    }
    std::expected<bool, Error> apply_test(std::string_view, const Value&, const Args&) override {
      return false;
    }
    Value make_namespace(Mapping) override { return Value(); }
    void visit_variables(
        const std::function<void(std::string_view, const Value&)>&) const override {}
    std::string_view template_name() const override { return "t"; }
  } state;
  const json::Value context =
      testing::parse(R"({"a": 1, "b": [1, 2], "c": "x, y: <&>", "d": 1e16})");
  auto text = tojson_filter(state, Value::from_json(context), Args());
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->is_safe());
  // Unlike the printing rule, 1e16 keeps its JSON spelling, and one space follows each comma and
  // colon outside strings.
  EXPECT_EQ(text->as_string(), R"({"a": 1, "b": [1, 2], "c": "x, y: <&>", "d": 1e16})");
  // Spacing while writing gives the text that spacing the compact form gives.
  const json::Value tricky = testing::parse(
      R"({"k,:": ["a\"b,c:d", "\\", {"x": [1.5, -2, null, true, "\u0001,"]}], "": {}})");
  // Commas, colons, quotes and escapes inside keys and strings must stay unspaced on both paths.
  std::string compact;
  ASSERT_TRUE(append_json(compact, Value::from_json(tricky)).has_value());
  auto spaced = tojson_filter(state, Value::from_json(tricky), Args());
  ASSERT_TRUE(spaced.has_value());
  EXPECT_EQ(spaced->as_string(), json::add_spaces_to_json_encoding(compact));
  // tojson takes no positional argument beyond the value.
  const Value extra[] = {Value::integer(2)};
  auto refused = tojson_filter(state, Value::none(), Args(extra, {}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), "too many arguments");
}

}  // namespace
}  // namespace vt::jinja
