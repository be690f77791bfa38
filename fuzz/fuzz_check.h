// What every fuzz target shares: a failed check names what broke and aborts, so libFuzzer keeps
// the input as a crash and a replay of it fails.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vt::fuzz {

inline void require(bool holds, std::string_view what) {
  if (!holds) {
    std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
  }
}

}  // namespace vt::fuzz
