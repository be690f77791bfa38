// Whole prompts of the built-in and caller-supplied Liquid templates, compared byte for byte with
// tests/golden/liquid (scripts/regen-golden rewrites them for review).
#include <gtest/gtest.h>

#include <string>

#include "support/golden.h"

namespace vt::templating {
namespace {

class LiquidGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(LiquidGolden, RendersThePrompt) {
  testing::check_golden_case("liquid", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, LiquidGolden,
                         ::testing::ValuesIn(testing::golden_case_names("liquid")),
                         testing::GoldenCaseName{});

}  // namespace
}  // namespace vt::templating
