// UTF-8 helpers: one each for strict checking, lenient decoding and counting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vt::utf8 {

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid(std::string_view bytes);

// Length of the longest prefix of `bytes` that is well-formed UTF-8.
std::size_t valid_prefix_length(std::string_view bytes);

// Replaces every ill-formed sequence by U+FFFD, one per maximal subpart, so that
// "f\xFFo" becomes "f\uFFFDo" and a truncated three-byte sequence becomes one U+FFFD.
std::string decode_lenient(std::string_view bytes);

// Number of Unicode scalar values in well-formed UTF-8 text.
std::size_t count_scalars(std::string_view text);

// Decodes the scalar starting at text[pos] of well-formed text and advances pos past it.
char32_t next_scalar(std::string_view text, std::size_t& pos);

// Appends the UTF-8 encoding of a scalar value.
void append_scalar(std::string& out, char32_t scalar);

}  // namespace vt::utf8
