// The edge between the C interface and the core: C allocations, and internal failures turned into
// error texts. The parser, render and vision functions wrap their work in `run_guarded` and build
// their error records from its error text; every other tarvo_ function is noexcept, so an internal
// failure there ends the process. Memory exhaustion ends the process everywhere.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <exception>
#include <expected>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "util/internal_failure.h"

namespace vt::capi {

// The one prefix of every internal-failure error text of the C interface.
inline constexpr std::string_view kInternalFailurePrefix = "internal error: ";

// The prefix followed by the message; "unknown error" stands in for an empty message, and a
// message holding a NUL is replaced by "error message contained null bytes".
std::string internal_failure_text(std::string_view message);

// Ends the process: the C interface has no way to report exhausted memory.
[[noreturn]] void out_of_memory();

// Runs `body` and returns its value, or the internal-failure text when it fails. Exhausted memory
// is not caught as a failure: it ends the process.
template <class Body>
auto run_guarded(Body&& body) -> std::expected<std::invoke_result_t<Body&>, std::string> {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
      body();
      return {};
    } else {
      return body();
    }
  } catch (const InternalFailure& failure) {
    return std::unexpected(internal_failure_text(failure.message()));
  } catch (const std::bad_alloc&) {
    out_of_memory();
  } catch (const std::exception& failure) {
    return std::unexpected(internal_failure_text(failure.what()));
  } catch (...) {
    return std::unexpected(internal_failure_text({}));
  }
}

// Runs `body` for an entry point that reports no failures: anything it throws ends the process.
template <class Body>
decltype(auto) run_or_terminate(Body&& body) noexcept {
  return body();
}

// Zero-filled storage for one C record; never NULL.
template <class Record>
Record* new_c_record() {
  void* memory = std::calloc(1, sizeof(Record));
  if (memory == nullptr)
    out_of_memory();
  return static_cast<Record*>(memory);
}

// Zero-filled storage for `count` C records; NULL exactly when `count` is 0.
template <class Record>
Record* new_c_array(std::size_t count) {
  if (count == 0)
    return nullptr;
  void* memory = std::calloc(count, sizeof(Record));
  if (memory == nullptr)
    out_of_memory();
  return static_cast<Record*>(memory);
}

bool holds_nul(std::string_view text);

// A NUL-terminated copy of `text`, which must hold no NUL; never NULL.
char* new_c_text(std::string_view text);

// As new_c_text, but a text holding a NUL is an internal failure whose message names `what` and
// the byte offset of the NUL.
char* new_c_text_checked(std::string_view text, std::string_view what);

// Throws the internal failure of new_c_text_checked when `text` holds a NUL.
void require_no_nul(std::string_view text, std::string_view what);

}  // namespace vt::capi
