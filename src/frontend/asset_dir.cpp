/*
 * Resolves the running binary through Linux's /proc/self/exe and probes two folders relative to
 * it, so the working directory plays no part.
 */
#include "frontend/asset_dir.h"

#include <filesystem>
#include <system_error>

namespace orb::frontend {

namespace fs = std::filesystem;

std::string FindAssetDir(std::string* looked) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) {
    if (looked) *looked = "(the binary's own location is unknown: " + ec.message() + ")";
    return "";
  }
  const fs::path bin = exe.parent_path();
  // The relative install path is set by the build (bin -> share/orbshrine/assets).
  const fs::path candidates[] = {bin / ORB_ASSETS_FROM_BIN, bin / "assets"};
  std::string tried;
  for (const fs::path& c : candidates) {
    const fs::path dir = c.lexically_normal();
    // The Images subfolder is the test, so an assets folder without it is passed over. The
    // error_code overload makes a missing path count as false instead of throwing.
    if (fs::is_directory(dir / "Images", ec)) return dir.string();
    tried += (tried.empty() ? "" : ", ") + dir.string();
  }
  if (looked) *looked = tried;
  return "";
}

}  // namespace orb::frontend
