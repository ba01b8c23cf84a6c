// The browser build's FindFont: there is no fontconfig in a page, so the
// font comes with the page's data (scripts/web.sh packs a copy cut down to
// the characters the game can show).
#include <filesystem>

#include "frontend/fonts.h"

namespace orb::frontend {

namespace {

constexpr const char* kBundledFont = "/assets/fonts/orbshrine-text.ttf";

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string FindFont(const std::string& configured, std::string& error) {
  const std::string path = configured.empty() ? kBundledFont : configured;
  if (IsFile(path)) return path;
  error = "the font file " + path + " is missing from the page's data";
  return {};
}

std::string FindFont(std::string& error) { return FindFont(std::string(), error); }

}  // namespace orb::frontend
