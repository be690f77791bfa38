// Installs a capturing log sink for the lifetime of the object.
#pragma once

#include <string>
#include <vector>

#include "util/log.h"

namespace vt::testing {

// One captured log call: its level, target and message, each copied out of the sink's string views
// so the record outlives the call.
struct LogRecord {
  log::Level level;
  std::string target;
  std::string message;
};

// Sends every log call to `records` from construction until destruction, when an empty sink is
// installed. Copying is deleted because the installed lambda holds `this`.
class LogCapture {
 public:
  LogCapture() {
    log::set_sink([this](log::Level level, std::string_view target, std::string_view message) {
      records.push_back({level, std::string(target), std::string(message)});
    });
  }
  ~LogCapture() { log::set_sink({}); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Only the message texts, in the order they were logged.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const LogRecord& record : records) out.push_back(record.message);
    return out;
  }

  std::vector<LogRecord> records;
};

}  // namespace vt::testing
