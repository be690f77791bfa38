/*
 * Checks that each TarvoError kind displays a fixed prefix and then its payload text. Liquid and
 * Jinja errors share one parsing prefix, and the JSON case uses the reader's own failure message
 * as its payload.
 */
#include "templating/error.h"

#include <gtest/gtest.h>

#include "json/reader.h"

namespace vt::templating {
namespace {

TEST(TarvoError, DisplaysKindPrefixAndPayload) {
  const std::string empty_text_failure = json::read("").error().message();
  struct Case {
    TarvoError error;
    std::string expected;
  } cases[] = {
      {TarvoError::validation_error("unknown template id: vtx9"),
       "Template validation error: unknown template id: vtx9"},
      {TarvoError::json_error(empty_text_failure),
       "JSON serialization error: EOF while parsing a value at line 1 column 0"},
      {TarvoError::liquid_error("liquid: Unknown tag"),
       "Template parsing error: liquid: Unknown tag"},
      {TarvoError::jinja_error("syntax error"), "Template parsing error: syntax error"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.error.display(), c.expected);
}

}  // namespace
}  // namespace vt::templating
