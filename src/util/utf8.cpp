/*
 * Checks, repairs, counts and writes UTF-8. read_sequence measures one sequence against the
 * well-formed byte ranges. valid_prefix_length and decode_lenient both walk the text with it, and
 * the prefix walk first skips ASCII eight bytes at a time. count_scalars, next_scalar and
 * append_scalar expect well-formed input and check nothing.
 */
#include "util/utf8.h"

#include <cstdint>
#include <cstring>

namespace vt::utf8 {
namespace {

// Length of the well-formed sequence starting at bytes[pos], or of its maximal ill-formed
// subpart (at least 1) with `valid` false.
struct Sequence {
  std::size_t length;
  bool valid;
};

Sequence read_sequence(std::string_view bytes, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {1, true};
  // Leads 0x80-0xC1 and 0xF5 and above never start a sequence. Some other leads narrow only the
  // first continuation byte: E0 needs A0-BF, which rules out overlong forms. ED needs 80-9F, which
  // rules out surrogates. F0 needs 90-BF, and F4 needs 80-8F.
  std::size_t needed;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  std::size_t i = pos + 1;
  for (std::size_t k = 0; k < needed; ++k, ++i) {
    // A sequence cut off by the end is one ill-formed subpart made of its lead and the
    // continuation bytes so far. For example, a trailing E2 82 gives length 2, invalid.
    if (i >= bytes.size()) return {i - pos, false};
    const unsigned char b = byte(i);
    const unsigned char lo = k == 0 ? low : 0x80;
    const unsigned char hi = k == 0 ? high : 0xBF;
    // The out-of-range byte is left out of the subpart, so the next read starts at it. With ED A0
    // 80, A0 exceeds 9F, so this returns length 1. Each of the three bytes then fails on its own.
    if (b < lo || b > hi) return {i - pos, false};
  }
  return {needed + 1, true};
}

// True when none of the eight bytes at `p` has its high bit set.
bool eight_ascii_bytes(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  // memcpy reads the word at any alignment, and the mask tests each byte's high bit whatever the
  // byte order.
  return (word & 0x8080808080808080ull) == 0;
}

}  // namespace

std::size_t valid_prefix_length(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Most text is ASCII: skip it a word at a time.
    while (pos + 8 <= bytes.size() && eight_ascii_bytes(bytes.data() + pos)) pos += 8;
    if (pos >= bytes.size()) break;
    const Sequence seq = read_sequence(bytes, pos);
    // Stops at the first ill-formed sequence, so pos is the length of the valid prefix.
    if (!seq.valid) break;
    pos += seq.length;
  }
  return pos;
}

bool is_valid(std::string_view bytes) { return valid_prefix_length(bytes) == bytes.size(); }

std::string decode_lenient(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Sequence seq = read_sequence(bytes, pos);
    if (seq.valid) {
      out.append(bytes.substr(pos, seq.length));
    } else {
      // One U+FFFD replaces the whole maximal subpart, and pos then moves past all of it.
      out.append("\xEF\xBF\xBD");
    }
    pos += seq.length;
  }
  return out;
}

std::size_t count_scalars(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    // Counts each byte that is not a continuation byte (10xxxxxx), which is one per scalar.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

char32_t next_scalar(std::string_view text, std::size_t& pos) {
  const unsigned char lead = static_cast<unsigned char>(text[pos]);
  // The length comes from the lead byte alone. For example, E2 gives 3, and the lead keeps its low
  // four bits.
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t scalar = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t i = 1; i < length && pos + i < text.size(); ++i) {
    // Each continuation byte adds its low six bits. E2 82 AC gives (2<<6|0x02)<<6|0x2C = 0x20AC.
    scalar = (scalar << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  }
  pos += length;
  return scalar;
}

void append_scalar(std::string& out, char32_t scalar) {
  // The byte count follows the scalar's range. For example, 0xE9 is below 0x800 and becomes C3 A9.
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

}  // namespace vt::utf8
