// Tests eight bytes at once for the bytes that end a plain run inside a JSON string.
#pragma once

#include <cstdint>
#include <cstring>

namespace vt::json {

// True when one of the eight bytes at `bytes` is below 0x20, '"' or '\\', or, with
// `stop_at_non_ascii`, 0x80 or above.
template <bool stop_at_non_ascii>
inline bool word_has_special_byte(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  const auto has_zero_byte = [](std::uint64_t w) { return (w - kOnes) & ~w & kHighBits; };
  // ~word keeps bytes of 0x80 and above out of this test.
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighBits;
  std::uint64_t special =
      below_space | has_zero_byte(word ^ (kOnes * '"')) | has_zero_byte(word ^ (kOnes * '\\'));
  if constexpr (stop_at_non_ascii) {
    special |= word & kHighBits;
  }
  return special != 0;
}

}  // namespace vt::json
