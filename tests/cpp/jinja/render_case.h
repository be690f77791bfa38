// Runs table cases of (template, context JSON, expected output or error text) through the
// environment, as the render operations do.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "jinja/environment.h"
#include "support/json_text.h"

namespace vt::jinja::testing {

struct RenderCase {
  std::string_view source;
  std::string_view context;   // a JSON object text; empty for {}
  std::string_view expected;  // the output, or the error's display text after "error: "
};

// The output, or "error: " followed by the error's display text.
inline std::string render_or_error(std::string_view source, std::string_view context_text) {
  const json::Value context = vt::testing::parse(context_text.empty() ? "{}" : context_text);
  auto env = get_jinja_env("chat_template.jinja", source);
  if (!env) {
    return "error: " + env.error().display();
  }
  auto tpl = env->get_template("chat_template.jinja");
  if (!tpl) {
    return "error: " + tpl.error().display();
  }
  auto text = (*tpl)->render(context);
  if (!text) {
    return "error: " + text.error().display();
  }
  return *text;
}

inline void expect_cases(std::span<const RenderCase> cases) {
  for (const RenderCase& c : cases) {
    EXPECT_EQ(render_or_error(c.source, c.context), c.expected) << "template: " << c.source;
  }
}

}  // namespace vt::jinja::testing
