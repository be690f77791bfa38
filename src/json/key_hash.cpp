/*
 * Hashes a text to 64 bits with SipHash-1-3 under a process-wide key. key_hash seeds SipState from
 * that key and SipHash's fixed constants, absorbs the text as 8-byte little-endian words with one
 * round each, then one last word holding the tail bytes and the length, and ends with three
 * rounds.
 */
#include "json/key_hash.h"

#include <bit>
#include <cstring>
#include <random>

namespace vt::json {
namespace {

struct SipKey {
  std::uint64_t k0;
  std::uint64_t k1;
};

// Drawn on first use; every thread sees the same key.
const SipKey& process_key() {
  // A function-local static is initialised only once, even under concurrent first calls, so all
  // threads share one key.
  static const SipKey key = [] {
    std::random_device device;
    const auto draw = [&device] {
      return (static_cast<std::uint64_t>(device()) << 32) | static_cast<std::uint64_t>(device());
    };
    const std::uint64_t k0 = draw();
    return SipKey{k0, draw()};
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

}  // namespace

std::uint64_t key_hash(std::string_view text) {
  // The words are copied in native order, and SipHash defines them as little-endian, so other byte
  // orders are refused at compile time.
  static_assert(std::endian::native == std::endian::little);
  const SipKey& key = process_key();
  SipState s{key.k0 ^ 0x736f6d6570736575u, key.k1 ^ 0x646f72616e646f6du,
             key.k0 ^ 0x6c7967656e657261u, key.k1 ^ 0x7465646279746573u};
  const char* bytes = text.data();
  const std::size_t whole_words = text.size() / 8;
  for (std::size_t i = 0; i < whole_words; ++i) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i * 8, sizeof word);
    s.absorb(word);
  }
  // The length's low byte goes in the top byte and the tail bytes go below it: "abc" gives 3<<56 |
  // 'c'<<16 | 'b'<<8 | 'a'.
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
