#include "json/key_hash.h"

#include <bit>
#include <cstring>
#include <random>

namespace vt::json {
namespace {

struct SipKey {
  std::uint64_t k0;
  std::uint64_t k1;
  // Two more words for the short-text path.
  std::uint64_t k2;
  std::uint64_t k3;
};

// Drawn on first use; every thread sees the same key.
const SipKey& process_key() {
  static const SipKey key = [] {
    std::random_device device;
    const auto draw = [&device] {
      return (static_cast<std::uint64_t>(device()) << 32) | static_cast<std::uint64_t>(device());
    };
    const std::uint64_t k0 = draw();
    const std::uint64_t k1 = draw();
    const std::uint64_t k2 = draw();
    return SipKey{k0, k1, k2, draw()};
  }();
  return key;
}

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void absorb(std::uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  }
};

std::uint64_t load8(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

std::uint64_t load4(const char* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The 128-bit product of two words folded to one: every bit of either word reaches the middle
// bits, and without the key words xored in first nobody can tell which inputs meet.
std::uint64_t multiply_fold(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// Names and most keys are at most 16 bytes; SipHash spends about 140 instructions on each of
// them, this about 25. Two words cover every byte (overlapping when shorter than 16) and the
// length is mixed in, so texts of one length map to distinct word pairs; both products take key
// words, so which texts collide still depends on the process's key.
std::uint64_t short_key_hash(std::string_view text, const SipKey& key) {
  const char* bytes = text.data();
  const std::size_t size = text.size();
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (size >= 8) {
    a = load8(bytes);
    b = load8(bytes + size - 8);
  } else if (size >= 4) {
    a = load4(bytes);
    b = load4(bytes + size - 4);
  } else if (size > 0) {
    const auto byte = [bytes](std::size_t at) {
      return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at]));
    };
    a = (byte(0) << 16) | (byte(size / 2) << 8) | byte(size - 1);
  }
  return multiply_fold(multiply_fold(a ^ key.k0, b ^ key.k1) ^ key.k2 ^ size, key.k3);
}

}  // namespace

std::uint64_t key_hash(std::string_view text) {
  static_assert(std::endian::native == std::endian::little);
  const SipKey& key = process_key();
  if (text.size() <= 16) {
    return short_key_hash(text, key);
  }
  SipState s{key.k0 ^ 0x736f6d6570736575u, key.k1 ^ 0x646f72616e646f6du,
             key.k0 ^ 0x6c7967656e657261u, key.k1 ^ 0x7465646279746573u};
  const char* bytes = text.data();
  const std::size_t whole_words = text.size() / 8;
  for (std::size_t i = 0; i < whole_words; ++i) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i * 8, sizeof word);
    s.absorb(word);
  }
  std::uint64_t last = static_cast<std::uint64_t>(text.size()) << 56;
  const std::size_t tail = text.size() % 8;
  for (std::size_t i = 0; i < tail; ++i)
    last |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[whole_words * 8 + i]))
            << (8 * i);
  s.absorb(last);
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace vt::json
