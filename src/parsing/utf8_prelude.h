// The guard every text handler runs first: an incomplete character at the end waits for its
// remaining bytes, any other ill-formed sequence becomes U+FFFD, and byte counts taken on the
// converted text map back onto the original bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vt::parsing {

class Utf8Prelude {
 public:
  // `known_valid` leading bytes of `raw` are already known to be well-formed. With `final`, an
  // incomplete character at the end is converted instead of held back. Text known well-formed
  // whole is not read at all.
  Utf8Prelude(std::string_view raw, std::size_t known_valid, bool final)
      : text_(raw), valid_length_(raw.size()) {
    if (known_valid < raw.size())
      check(raw, known_valid, final);
  }

  // The well-formed text to handle (held bytes excluded).
  std::string_view text() const {
    return conversion_ ? std::string_view(conversion_->storage) : text_;
  }
  // Leading bytes of the original found well-formed.
  std::size_t valid_length() const { return valid_length_; }
  // Whether an ill-formed sequence other than an incomplete last character was replaced.
  bool converted() const { return conversion_ != nullptr; }
  // Maps a byte count of text() to a byte count of the original.
  std::size_t original_length(std::size_t handled) const {
    return conversion_ ? conversion_->original_length(handled) : handled;
  }

 private:
  struct Replacement {
    std::size_t converted_at;  // offset of the U+FFFD in the converted text
    std::size_t original_at;   // offset of the ill-formed bytes in the original
    std::size_t original_length;
  };
  // Kept apart, since nearly every text needs none.
  struct Conversion {
    std::string storage;
    std::vector<Replacement> replacements;

    std::size_t original_length(std::size_t handled) const;
  };

  void check(std::string_view raw, std::size_t known_valid, bool final);

  std::string_view text_;
  std::size_t valid_length_ = 0;
  std::unique_ptr<Conversion> conversion_;
};

// The bytes as "[255, 97]", for the record of what was replaced.
std::string format_bytes(std::string_view bytes);

}  // namespace vt::parsing
