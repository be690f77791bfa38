#include "parsing/utf8_prelude.h"

#include "util/utf8.h"

namespace vt::parsing {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Bytes of the ill-formed sequence at the start of `bytes`: the longest prefix (at most three
// bytes) that the lenient decoder turns into one replacement character.
std::size_t ill_formed_length(std::string_view bytes) {
  std::size_t length = 1;
  while (length < 3 && length < bytes.size() &&
         utf8::decode_lenient(bytes.substr(0, length + 1)) == kReplacement) {
    ++length;
  }
  return length;
}

// A lead byte followed by fewer continuation bytes than it needs, with nothing after them.
bool is_incomplete_character(std::string_view tail) {
  if (tail.empty() || tail.size() > 3)
    return false;
  const unsigned char lead = static_cast<unsigned char>(tail[0]);
  return lead >= 0xC2 && lead <= 0xF4 && ill_formed_length(tail) == tail.size();
}

}  // namespace

void Utf8Prelude::check(std::string_view raw, std::size_t known_valid, bool final) {
  std::size_t start = known_valid;
  while (start > 0 && start < raw.size() && is_continuation_byte(raw[start]))
    --start;
  // Short pieces are mostly ASCII; past it there is often nothing left to decode.
  while (start < raw.size() && static_cast<unsigned char>(raw[start]) < 0x80)
    ++start;
  valid_length_ = start + utf8::valid_prefix_length(raw.substr(start));
  if (valid_length_ == raw.size())
    return;
  const std::string_view tail = raw.substr(valid_length_);
  if (!final && is_incomplete_character(tail)) {
    text_ = raw.substr(0, valid_length_);
    return;
  }
  conversion_ = std::make_unique<Conversion>();
  std::string& storage = conversion_->storage;
  storage.reserve(raw.size() + 8);
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const std::size_t valid = utf8::valid_prefix_length(raw.substr(pos));
    storage.append(raw.substr(pos, valid));
    pos += valid;
    if (pos == raw.size())
      break;
    const std::string_view rest = raw.substr(pos);
    if (!final && is_incomplete_character(rest))
      break;
    const std::size_t length = ill_formed_length(rest);
    conversion_->replacements.push_back({storage.size(), pos, length});
    storage.append(kReplacement);
    pos += length;
  }
}

std::size_t Utf8Prelude::Conversion::original_length(std::size_t handled) const {
  std::size_t shift_converted = 0;
  std::size_t shift_original = 0;
  for (const Replacement& r : replacements) {
    if (handled <= r.converted_at)
      break;
    if (handled < r.converted_at + kReplacement.size())
      return r.original_at;
    shift_converted = r.converted_at + kReplacement.size();
    shift_original = r.original_at + r.original_length;
  }
  return shift_original + (handled - shift_converted);
}

std::string format_bytes(std::string_view bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0)
      out += ", ";
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  out += ']';
  return out;
}

}  // namespace vt::parsing
