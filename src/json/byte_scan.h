// Tests eight bytes at once for the bytes that end a plain run inside a JSON string.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vt::json {

// A mask with the high bit set in the first byte (in memory order) among the eight at `bytes` that
// is below 0x20, '"' or '\\', or, with `stop_at_non_ascii`, 0x80 or above; zero when there is none.
// Bits above the first hit may be spurious, so only the lowest set bit is meaningful.
template <bool stop_at_non_ascii>
inline std::uint64_t special_byte_mask(const char* bytes) {
  static_assert(std::endian::native == std::endian::little);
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
  return special;
}

// Offset of the first special byte within the eight, given a non-zero mask.
inline std::size_t first_special_byte(std::uint64_t mask) {
  return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
}

}  // namespace vt::json
