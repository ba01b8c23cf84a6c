/*
 * Gives each log level a fixed upper-case name, or "?" for a value outside the enum.
 */
#include "platform/log.h"

namespace orb::platform {
const char* LogLevelName(LogLevel l) {
  switch (l) {
    case LogLevel::Info: return "INFO";
    case LogLevel::Warning: return "WARN";
    case LogLevel::Error: return "ERROR";
  }
  return "?";
}
}  // namespace orb::platform
