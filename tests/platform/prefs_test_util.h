#pragma once
// Helpers for the preference-store tests: a throwaway data folder and a log
// that keeps its lines.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/log.h"

namespace orb::platform::prefs_test {

struct TempDir {
  std::string path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orb-prefs-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable buffer; on failure the
    // path stays empty.
    path = mkdtemp(tmpl.data()) ? tmpl : "";
  }
  ~TempDir() {
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string File(std::string_view name) const { return (std::filesystem::path(path) / name).string(); }
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct LogCapture {
  std::vector<std::pair<LogLevel, std::string>> lines;
  Log log{[this](LogLevel l, const std::string& s) { lines.emplace_back(l, s); }};
  LogCapture() = default;
  // The log's callback holds this, so a copy would go on writing to the original's lines.
  LogCapture(const LogCapture&) = delete;

  bool Has(LogLevel level, std::string_view needle) const {
    for (const auto& [l, s] : lines)
      if (l == level && s.find(needle) != std::string::npos) return true;
    return false;
  }
  // Relies on LogLevel values rising with severity.
  bool AnyAtLeast(LogLevel level) const {
    for (const auto& line : lines)
      if (line.first >= level) return true;
    return false;
  }
};

// While one lives, link() in this test program fails with `err`, as it does
// on a file system without hard links (emscripten's refuses every link with
// EMLINK). The test program is linked with link() wrapped for this
// (durable_file_test.cpp).
struct RefuseLinks {
  explicit RefuseLinks(int err);
  ~RefuseLinks();
  RefuseLinks(const RefuseLinks&) = delete;
};

}  // namespace orb::platform::prefs_test
