/*
 * Decides which addresses may go to a browser and builds file URLs from local paths. A web address
 * is accepted on its prefix alone, while a file URL is first decoded to a path and then checked on
 * disk.
 */
#include "platform/device.h"

#include <filesystem>
#include <system_error>

#include "platform/share_sheet.h"

namespace orb::platform {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a file URL with its escapes undone; nothing when it is not
// one (another host, a broken or a NUL escape).
bool DecodeFilePath(const std::string& url, std::string& path) {
  const std::string scheme = "file://";
  if (url.rfind(scheme, 0) != 0) return false;
  const std::string rest = url.substr(scheme.size());
  if (rest.empty() || rest[0] != '/') return false;  // "file://host/..." is another machine's
  path.clear();
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '?' || rest[i] == '#') return false;
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // Both digits must lie inside the string, so a cut-off "%4" is refused; "%41" gives 4 * 16 + 1
    // = 65, the letter A.
    const int hi = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
    const int lo = i + 2 < rest.size() ? HexValue(rest[i + 2]) : -1;
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
    path += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

}  // namespace

bool OpensInBrowser(const std::string& url) {
  if (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0) return true;
  std::string path;
  if (!DecodeFilePath(url, path)) return false;
  namespace fs = std::filesystem;
  const fs::path p(path);
  std::error_code ec;
  std::string ext = p.extension().string();
  // Only ASCII letters are folded, whatever the locale, so "PAGE.HTM" passes too.
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // With the error code passed in, a missing or unreadable path answers false instead of throwing.
  return (ext == ".html" || ext == ".htm") && fs::is_regular_file(p, ec);
}

std::string FileUrl(const std::string& absolutePath) { return "file://" + UrlEncode(absolutePath, "/"); }

}  // namespace orb::platform
