// Reads a JSON text that a test writes inline; a text that does not read fails the test.
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "json/reader.h"
#include "json/value.h"

namespace vt::testing {

inline json::Value parse(std::string_view text) {
  auto value = json::read(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? std::move(*value) : json::Value();
}

}  // namespace vt::testing
