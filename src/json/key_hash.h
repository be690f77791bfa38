// The hash of texts that callers and models choose (object keys, names in templates): SipHash-1-3
// under a key drawn once per process, so that nobody outside the process can pick texts that
// collide and turn a table's lookups into linear searches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vt::json {

std::uint64_t key_hash(std::string_view text);

// For hash tables keyed by such texts; transparent, so a view finds a stored string.
struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return key_hash(text); }
  std::size_t operator()(const std::string& text) const { return key_hash(text); }
  std::size_t operator()(const char* text) const { return key_hash(text); }
};

}  // namespace vt::json
