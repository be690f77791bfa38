#include "json/name_interner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vt::json {
namespace {

TEST(NameInternerTest, NumbersNamesByFirstUseAndComparesTheirTexts) {
  std::vector<std::string_view> names;
  NameInterner interner(names);
  // The same text in another buffer is the same name; a prefix, a longer text and the empty
  // text are names of their own.
  const std::string copy = "message";
  const struct {
    std::string_view name;
    std::uint32_t index;
  } cases[] = {{"message", 0}, {"messages", 1}, {"", 2},     {copy, 0},
               {"mess", 3},    {"", 2},         {"loop", 4}, {"messages", 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(interner.intern(c.name), c.index) << '"' << c.name << '"';
  }
  EXPECT_EQ(names, (std::vector<std::string_view>{"message", "messages", "", "mess", "loop"}));
}

TEST(NameInternerTest, IndicesSurviveTheTableGrowing) {
  // Far more names than the first table holds: each growth places every earlier name again.
  constexpr std::uint32_t kNames = 5000;
  std::vector<std::string> texts;
  for (std::uint32_t i = 0; i < kNames; ++i) {
    texts.push_back("name" + std::to_string(i));
  }
  std::vector<std::string_view> names;
  NameInterner interner(names);
  for (std::uint32_t i = 0; i < kNames; ++i) {
    ASSERT_EQ(interner.intern(texts[i]), i);
    ASSERT_EQ(interner.intern(texts[i / 2]), i / 2);
  }
  for (std::uint32_t i = 0; i < kNames; ++i) {
    ASSERT_EQ(interner.intern(texts[i]), i);
  }
  EXPECT_EQ(names.size(), kNames);
}

TEST(NameInternerTest, NamesAlreadyInTheListKeepTheirIndices) {
  // More than the first table holds, so the interner sizes its table for them.
  std::vector<std::string> texts;
  for (std::uint32_t i = 0; i < 100; ++i) {
    texts.push_back("held" + std::to_string(i));
  }
  std::vector<std::string_view> names(texts.begin(), texts.end());
  NameInterner interner(names);
  for (std::uint32_t i = 0; i < 100; ++i) {
    ASSERT_EQ(interner.intern(names[i]), i);
  }
  EXPECT_EQ(interner.intern("new"), 100u);
  EXPECT_EQ(names.size(), 101u);
}

}  // namespace
}  // namespace vt::json
