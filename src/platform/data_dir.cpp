#include "platform/data_dir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace orb::platform {

namespace fs = std::filesystem;

namespace {

// The game's folder under an XDG base directory: the variable's folder when
// it is an absolute path (a relative one is to be ignored), else the
// default under $HOME; empty when neither is known.
std::string XdgFolder(const char* xdg, const char* home, const fs::path& underHome) {
  fs::path base;
  if (xdg && *xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else if (home && *home) {
    base = fs::path(home) / underHome;
  } else {
    return "";
  }
  return (base / "orbshrine" / "").string();
}

}  // namespace

std::string DefaultDataDir(const char* xdgDataHome, const char* home) {
  return XdgFolder(xdgDataHome, home, fs::path(".local") / "share");
}

std::string DefaultCacheDir(const char* xdgCacheHome, const char* home) { return XdgFolder(xdgCacheHome, home, ".cache"); }

std::string DefaultCacheDirFromEnvironment() {
  return DefaultCacheDir(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
}

std::string DefaultDataDirFromEnvironment() {
  return DefaultDataDir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

std::string EnsureDataDir(const std::string& dir, std::error_code* why) {
  std::error_code ec;
  auto fail = [&](std::string msg) {
    if (why) *why = ec;
    return msg;
  };
  if (dir.empty()) return fail("no data folder: neither XDG_DATA_HOME nor HOME is set");
  const bool created = fs::create_directories(dir, ec);
  if (ec) return fail("cannot create the data folder " + dir + ": " + ec.message());
  if (!fs::is_directory(dir, ec)) return fail("the data folder " + dir + " is not a folder");
  if (created) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  return "";
}

}  // namespace orb::platform
