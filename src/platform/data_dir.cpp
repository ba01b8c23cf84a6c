#include "platform/data_dir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace orb::platform {

namespace fs = std::filesystem;

std::string DefaultDataDir(const char* xdgDataHome, const char* home) {
  fs::path base;
  if (xdgDataHome && *xdgDataHome && fs::path(xdgDataHome).is_absolute()) {
    base = xdgDataHome;
  } else if (home && *home) {
    base = fs::path(home) / ".local" / "share";
  } else {
    return "";
  }
  return (base / "orbshrine" / "").string();
}

std::string DefaultCacheDir(const char* xdgCacheHome, const char* home) {
  fs::path base;
  if (xdgCacheHome && *xdgCacheHome && fs::path(xdgCacheHome).is_absolute()) {
    base = xdgCacheHome;
  } else if (home && *home) {
    base = fs::path(home) / ".cache";
  } else {
    return "";
  }
  return (base / "orbshrine" / "").string();
}

std::string DefaultCacheDirFromEnvironment() {
  return DefaultCacheDir(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
}

std::string DefaultDataDirFromEnvironment() {
  return DefaultDataDir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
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
