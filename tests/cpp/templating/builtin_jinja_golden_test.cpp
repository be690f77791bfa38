// Whole prompts of the built-in Jinja templates, one golden case per template and configuration
// (tests/golden/jinja).
#include <gtest/gtest.h>

#include <string>

#include "support/golden.h"

namespace vt::templating {
namespace {

class BuiltinJinjaGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(BuiltinJinjaGolden, RendersPrompt) {
  testing::check_golden_case("jinja", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, BuiltinJinjaGolden,
                         ::testing::ValuesIn(testing::golden_case_names("jinja")),
                         testing::GoldenCaseName{});

}  // namespace
}  // namespace vt::templating
