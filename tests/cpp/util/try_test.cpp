#include "util/try.h"

#include <gtest/gtest.h>

#include <expected>
#include <memory>
#include <string>

namespace vt {
namespace {

// A move-only error shows that the forms move it on rather than copy it.
using Error = std::unique_ptr<std::string>;

std::expected<int, Error> number(bool ok) {
  if (!ok) return std::unexpected(std::make_unique<std::string>("no number"));
  return 7;
}

std::expected<void, Error> check(bool ok) {
  if (!ok) return std::unexpected(std::make_unique<std::string>("check failed"));
  return {};
}

std::expected<int, Error> doubled(bool number_ok, bool check_ok) {
  VT_TRY(check(check_ok));
  VT_ASSIGN_OR_RETURN(int value, number(number_ok));
  VT_ASSIGN_OR_RETURN(value, number(number_ok));  // assigns to an existing name too
  return value * 2;
}

TEST(Try, PassesTheFirstErrorOnAndKeepsValues) {
  EXPECT_EQ(doubled(true, true).value(), 14);
  EXPECT_EQ(*doubled(false, true).error(), "no number");
  EXPECT_EQ(*doubled(true, false).error(), "check failed");
}

}  // namespace
}  // namespace vt
