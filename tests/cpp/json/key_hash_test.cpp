#include "json/key_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "json/reader.h"
#include "json/value.h"

namespace vt::json {
namespace {

constexpr std::size_t kKeys = 100'000;

// Keys of 16 bytes that share one value of the standard library's string hash: that hash mixes
// each 8-byte block by an invertible step, so the second block can be solved for from the first.
// Only solutions whose bytes are all ASCII are kept, so every key can be written as a JSON string.
std::vector<std::string> keys_colliding_in_std_hash(std::size_t count) {
  constexpr std::uint64_t kMul = (std::uint64_t{0xc6a4a793} << 32) + 0x5bd1e995;
  constexpr std::uint64_t kSeed = 0xc70f6907;
  std::uint64_t inverse = kMul;
  for (int i = 0; i < 6; ++i)
    inverse *= 2 - kMul * inverse;
  const auto shift_mix = [](std::uint64_t v) { return v ^ (v >> 47); };
  const auto mix = [&](std::uint64_t block) { return shift_mix(block * kMul) * kMul; };
  const auto unmix = [&](std::uint64_t mixed) { return shift_mix(mixed * inverse) * inverse; };
  const std::uint64_t start = kSeed ^ (16 * kMul);
  const std::uint64_t target = 0x5eed;

  std::vector<std::string> keys;
  for (std::uint64_t n = 0; keys.size() < count; ++n) {
    char first[8];
    for (int i = 0; i < 8; ++i)
      first[i] = static_cast<char>('0' + ((n >> (6 * i)) & 63));
    std::uint64_t block;
    std::memcpy(&block, first, 8);
    const std::uint64_t second = unmix((start ^ mix(block)) * kMul ^ target);
    if ((second & 0x8080808080808080u) != 0)
      continue;
    std::string key(first, 8);
    key.append(reinterpret_cast<const char*>(&second), 8);
    keys.push_back(std::move(key));
  }
  return keys;
}

std::string object_text(const std::vector<std::string>& keys) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "{";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    text += i == 0 ? "\"" : ",\"";
    for (const unsigned char c : keys[i]) {
      if (c < 0x20 || c == '"' || c == '\\') {
        text += "\\u00";
        text += kHex[c >> 4];
        text += kHex[c & 15];
      } else {
        text += static_cast<char>(c);
      }
    }
    text += "\":" + std::to_string(i);
  }
  return text + "}";
}

// Slots visited when the keys go one by one into a linear-probing table of `slots` entries, as
// the object index places them.
std::size_t probes_to_place(const std::vector<std::string>& keys, std::size_t slots) {
  std::vector<bool> taken(slots);
  std::size_t probes = 0;
  for (const std::string& key : keys) {
    std::size_t slot = key_hash(key) & (slots - 1);
    for (++probes; taken[slot]; ++probes)
      slot = (slot + 1) & (slots - 1);
    taken[slot] = true;
  }
  return probes;
}

TEST(KeyHashTest, KeysCraftedToCollideStillSpreadAndReadInLinearTime) {
  const std::vector<std::string> keys = keys_colliding_in_std_hash(kKeys);
#if defined(__GLIBCXX__)
  const std::size_t shared = std::hash<std::string_view>{}(keys.front());
  for (const std::string& key : keys)
    ASSERT_EQ(std::hash<std::string_view>{}(key), shared) << "the crafted keys must collide";
#endif
  // The object index holds at least twice as many slots as keys: placing them costs a small
  // constant per key, where colliding hashes would cost about kKeys / 2 per key.
  EXPECT_LT(probes_to_place(keys, std::size_t{1} << 18), 3 * kKeys);

  const auto value = read(object_text(keys));
  ASSERT_TRUE(value.has_value());
  const Object& object = value->as_object();
  ASSERT_EQ(object.size(), kKeys);
  for (std::size_t i = 0; i < kKeys; i += 997) {
    const Value* found = object.find(keys[i]);
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found->as_uint(), i);
  }
}

TEST(KeyHashTest, EveryByteAndTheLengthCount) {
  // Texts that differ only in one byte, at every position of the last word included, or only in
  // their length (trailing NULs) hash apart; equal texts hash alike whatever their type.
  std::vector<std::uint64_t> hashes;
  const std::string base(17, 'a');
  for (std::size_t length = 0; length <= base.size(); ++length) {
    hashes.push_back(key_hash(std::string(length, '\0')));
    for (std::size_t at = 0; at < length; ++at) {
      std::string text = base.substr(0, length);
      text[at] = 'b';
      hashes.push_back(key_hash(text));
    }
  }
  std::sort(hashes.begin(), hashes.end());
  EXPECT_EQ(std::adjacent_find(hashes.begin(), hashes.end()), hashes.end());
  const std::string text = "the same key";
  EXPECT_EQ(KeyHash{}(text), KeyHash{}(text.c_str()));
  EXPECT_EQ(KeyHash{}(text), KeyHash{}(std::string_view(text)));
}

}  // namespace
}  // namespace vt::json
