/*
 * Helpers behind the C boundary: error texts for internal failures, the out-of-memory exit, NUL
 * checks, and malloc'd NUL-terminated copies that the C side later frees.
 */
#include "capi/boundary.h"

#include <cstdio>
#include <cstring>

namespace vt::capi {

// An empty message is tested before the NUL check, so for example "boom" gives "internal error:
// boom" and an empty one gives "internal error: unknown error".
std::string internal_failure_text(std::string_view message) {
  std::string text(kInternalFailurePrefix);
  if (message.empty()) {
    text += "unknown error";
  } else if (holds_nul(message)) {
    text += "error message contained null bytes";
  } else {
    text += message;
  }
  return text;
}

void out_of_memory() {
  std::fputs("varrow_tarvo: out of memory\n", stderr);
  std::abort();
}

bool holds_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

char* new_c_text(std::string_view text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr)
    out_of_memory();
  // Skipped for an empty view, whose data pointer may be null and must not reach memcpy.
  if (!text.empty())
    std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

void require_no_nul(std::string_view text, std::string_view what) {
  // The offset is that of the first NUL: for "ab\0c" the message ends "at byte 2".
  const std::size_t nul = text.find('\0');
  if (nul == std::string_view::npos)
    return;
  std::string message(what);
  message += " holds a NUL character at byte ";
  message += std::to_string(nul);
  throw InternalFailure(std::move(message));
}

char* new_c_text_checked(std::string_view text, std::string_view what) {
  require_no_nul(text, what);
  return new_c_text(text);
}

}  // namespace vt::capi
