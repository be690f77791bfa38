/*
 * Tests Object and Value. Object keeps insertion order through replacements and copies, finds each
 * of many keys, and merges repeated keys when built from an entry list. Value equality follows
 * kind and numeric value, and access as the wrong kind throws InternalFailure.
 */
#include "json/value.h"

#include <gtest/gtest.h>

#include <string>

#include "util/internal_failure.h"

namespace vt::json {
namespace {

TEST(ObjectTest, LargeObjectsKeepOrderAndFindEveryKey) {
  Object object;
  for (int i = 0; i < 1000; ++i) {
    object.insert_or_assign("k" + std::to_string(i), i);
  }
  // Assigning an existing key replaces its value without adding an entry, so the size stays 1000
  // and "k500" keeps its place in the iteration order.
  object.insert_or_assign("k500", "replaced");
  ASSERT_EQ(object.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    const Value* found = object.find("k" + std::to_string(i));
    ASSERT_NE(found, nullptr) << i;
    if (i != 500) {
      EXPECT_EQ(found->as_int(), i);
    }
  }
  EXPECT_EQ(object.find("k500")->as_string(), "replaced");
  EXPECT_EQ(object.find("missing"), nullptr);
  int expected = 0;
  for (const auto& [key, value] : object) {
    EXPECT_EQ(key, "k" + std::to_string(expected++));
  }
  Object copy = object;
  EXPECT_EQ(copy, object);
  EXPECT_NE(copy.find("k999"), nullptr);
}

TEST(ObjectTest, EntriesWithRepeatedKeysMergeAtFirstPosition) {
  // A short entry list and a longer one, so both sizes must merge the repeated key the same way.
  for (const std::size_t size : {3u, 20u}) {
    std::vector<Object::Entry> entries;
    for (std::size_t i = 0; i < size; ++i) {
      entries.emplace_back("k" + std::to_string(i), static_cast<int>(i));
    }
    entries.emplace_back("k1", "last");
    const Object object(std::move(entries));
    ASSERT_EQ(object.size(), size);
    // Position 1 is the first "k1": the repeat adds no entry but its value "last" replaces the
    // earlier one there.
    EXPECT_EQ(object.begin()[1].second, Value("last"));
    EXPECT_EQ(object.find("k1")->as_string(), "last");
  }
}

TEST(ValueTest, EqualityComparesIntegersByValue) {
  // Int and UInt compare by number, so 1 equals 1u, but -1 differs from 2^64 - 1 and no integer
  // equals a Double. Objects compare in order, so the same pairs in another order are unequal.
  EXPECT_EQ(Value(1), Value(1u));
  EXPECT_NE(Value(-1), Value(static_cast<std::uint64_t>(-1)));
  EXPECT_NE(Value(1), Value(1.0));
  EXPECT_NE(Value(Object{{"a", 1}, {"b", 2}}), Value(Object{{"b", 2}, {"a", 1}}));
}

TEST(ValueTest, WrongKindAccessIsAnInternalFailure) {
  EXPECT_THROW(Value("x").as_int(), InternalFailure);
  EXPECT_THROW(Value().as_object(), InternalFailure);
}

}  // namespace
}  // namespace vt::json
