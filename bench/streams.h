// The generations the streaming benchmarks share, so the core and the faces are measured on the
// same text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vt::bench {

// Cuts a text into tokens of 3, 4 and 5 bytes in turn.
inline std::vector<std::string> tokenize(const std::string& text) {
  std::vector<std::string> tokens;
  std::size_t size = 3;
  for (std::size_t at = 0; at < text.size(); at += size, size = size == 5 ? 3 : size + 1) {
    tokens.push_back(text.substr(at, size));
  }
  return tokens;
}

inline std::string repeat(const std::string& piece, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes)
    out += piece;
  return out;
}

inline std::string plain_text_generation() {
  return repeat("Plain answer text, streamed a few bytes at a time. ", 256 * 1024);
}

// Reasoning, then an answer, both with multi-source citations.
inline std::string format4_generation() {
  return "<|START_THINKING|>" +
         repeat(
             "The user asks about tides; <zq>the moon pulls the sea</zq: 0:[1,2],1:[0]> and "
             "the sun adds to it. ",
             32 * 1024) +
         "<|END_THINKING|><|START_RESPONSE|>" +
         repeat("Tides follow <zq>the moon and the sun</zq: 0:[1,2],1:[0]>, twice a day. ",
                64 * 1024) +
         "<|END_RESPONSE|>";
}

// Both generations cut into tokens once per process.
inline const std::vector<std::string>& plain_tokens() {
  static const std::vector<std::string> tokens = tokenize(plain_text_generation());
  return tokens;
}

inline const std::vector<std::string>& format4_tokens() {
  static const std::vector<std::string> tokens = tokenize(format4_generation());
  return tokens;
}

}  // namespace vt::bench
