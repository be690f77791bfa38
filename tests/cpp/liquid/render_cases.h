// Renders a template against a context written as JSON; a table of cases checks the output or
// the whole error text (which always starts with "liquid: ").
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "liquid/liquid.h"
#include "support/json_text.h"

namespace vt::liquid::testing {

struct Case {
  std::string_view source;
  std::string_view context;  // a JSON object
  std::string_view expected;
};

// The rendered text, or the display of the parse, globals or render error.
inline std::string render_text(std::string_view source, std::string_view context = "{}") {
  const json::Value value = vt::testing::parse(context);
  auto tpl = Parser::standard().parse(source);
  if (!tpl) {
    return tpl.error().display();
  }
  auto globals = make_globals(value);
  if (!globals) {
    return globals.error().display();
  }
  auto text = tpl->render(*globals);
  return text ? *text : text.error().display();
}

inline void expect_cases(std::span<const Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(render_text(c.source, c.context), c.expected)
        << "template: " << c.source << "\ncontext: " << c.context;
  }
}

}  // namespace vt::liquid::testing
