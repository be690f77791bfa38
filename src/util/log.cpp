/*
 * Holds the process-wide sink in a function-local static and uses an atomic flag, which write
 * checks first, to say whether one is installed.
 */
#include "util/log.h"

#include <atomic>
#include <utility>

namespace vt::log {
namespace {

Sink& installed_sink() {
  static Sink sink;
  return sink;
}

std::atomic<bool> sink_installed{false};

}  // namespace

void set_sink(Sink sink) {
  sink_installed.store(false, std::memory_order_release);
  installed_sink() = std::move(sink);
  // An empty function leaves the flag false, so it removes logging.
  sink_installed.store(static_cast<bool>(installed_sink()), std::memory_order_release);
}

bool enabled() { return sink_installed.load(std::memory_order_acquire); }

void write(Level level, std::string_view target, std::string_view message) {
  if (enabled()) installed_sink()(level, target, message);
}

}  // namespace vt::log
