/*
 * Passes Info, Warn and Error through Write to one replaceable sink, which decides where lines go.
 */
#pragma once
// Diagnostic log lines at three levels. They carry no behaviour.
#include <functional>
#include <string>

namespace orb::platform {

enum class LogLevel { Info, Warning, Error };

class Log {
 public:
  using Sink = std::function<void(LogLevel, const std::string&)>;
  explicit Log(Sink sink = {}) : sink_(std::move(sink)) {}
  void Info(const std::string& s) const { Write(LogLevel::Info, s); }
  void Warn(const std::string& s) const { Write(LogLevel::Warning, s); }
  void Error(const std::string& s) const { Write(LogLevel::Error, s); }
  void Write(LogLevel l, const std::string& s) const {
    // Without a sink the line is dropped; calling an empty std::function would throw.
    if (sink_) sink_(l, s);
  }
  // Passing an empty sink turns logging off.
  void setSink(Sink s) { sink_ = std::move(s); }

 private:
  Sink sink_;
};

const char* LogLevelName(LogLevel l);

}  // namespace orb::platform
