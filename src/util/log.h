// The logging facade. The sink is empty by default, so nothing is written and messages are
// never formatted; tests and hosts may install one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vt::log {

enum class Level { error, warn };

using Sink = std::function<void(Level level, std::string_view target, std::string_view message)>;

// Installs the process-wide sink; an empty function removes it. Not meant to race with logging.
void set_sink(Sink sink);

bool enabled();

void write(Level level, std::string_view target, std::string_view message);

// `make_message` returns the message text; it runs only when a sink is installed.
template <class MakeMessage>
void warn(std::string_view target, MakeMessage&& make_message) {
  if (enabled()) write(Level::warn, target, make_message());
}

template <class MakeMessage>
void error(std::string_view target, MakeMessage&& make_message) {
  if (enabled()) write(Level::error, target, make_message());
}

}  // namespace vt::log
