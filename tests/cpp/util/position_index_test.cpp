#include "util/position_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vt {
namespace {

// Every hash is the same, so each lookup walks the probe chain and compares keys.
TEST(PositionIndex, FindsByKeyThroughCollidingHashes) {
  const std::vector<std::string> keys = {"a", "b", "c", "d"};
  PositionIndex index;
  index.reset(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_TRUE(index.add(7, i, [&](std::size_t at) { return keys[at] == keys[i]; }));
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(index.find(7, [&](std::size_t at) { return keys[at] == keys[i]; }),
              static_cast<std::ptrdiff_t>(i));
  }
  EXPECT_EQ(index.find(7, [](std::size_t) { return false; }), -1);
  EXPECT_EQ(index.find(12, [](std::size_t) { return true; }), -1) << "slot 12 is free";
  // A repeated key is refused and the first position stays.
  EXPECT_FALSE(index.add(7, 9, [&](std::size_t at) { return keys[at] == "c"; }));
  EXPECT_EQ(index.find(7, [&](std::size_t at) { return at < keys.size() && keys[at] == "c"; }), 2);
}

TEST(PositionIndex, StaysAtMostHalfFull) {
  PositionIndex index;
  index.reset(0);
  EXPECT_FALSE(index.too_small_for(8));
  EXPECT_TRUE(index.too_small_for(9));
  index.reset(1000);
  EXPECT_FALSE(index.too_small_for(1024));
  EXPECT_TRUE(index.too_small_for(1025));
}

}  // namespace
}  // namespace vt
