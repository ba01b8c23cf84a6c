#include "frontend/system_device.h"

#include <SDL.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/device.h"
#include "platform/time_zone.h"

namespace orb::frontend {
namespace {

// Whether a program of that name can be run from the search path.
[[maybe_unused]] bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string file = (dir.empty() ? "." : dir) + "/" + program;
    if (access(file.c_str(), X_OK) == 0) return true;
  }
  return false;
}

class SystemDevice : public platform::Device {
 public:
  SystemDevice(std::string dataDir, std::string locale, std::optional<int> offset)
      : dataDir_(std::move(dataDir)), locale_(std::move(locale)), offset_(offset) {}

  std::string SystemLocale() const override {
    if (!locale_.empty()) return locale_;
    std::string out;
    if (SDL_Locale* l = SDL_GetPreferredLocales()) {
      if (l[0].language) {
        out = l[0].language;
        if (l[0].country) out += std::string("_") + l[0].country;
      }
      SDL_free(l);
    }
    return out;
  }
  std::string VersionText() const override { return ORB_VERSION; }
  bool OpenUrl(const std::string& url) override {
    // Only web addresses and local pages leave the game; a settings value cannot open a local program.
    if (!platform::OpensInBrowser(url)) return false;
#if !defined(__EMSCRIPTEN__)
    // SDL hands the address to xdg-open and reports success even when there
    // is none to run: without one, nothing would come up.
    if (!OnPath("xdg-open")) return false;
#endif
    return SDL_OpenURL(url.c_str()) == 0;
  }
  bool CopyToClipboard(const std::string& text) override {
    // The clipboard belongs to the video subsystem, which the window has started.
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_SetClipboardText(text.c_str()) == 0;
  }
  std::string DataDir() const override { return dataDir_; }
  int UtcOffsetSeconds() const override {
    return offset_ ? *offset_ : platform::StandardUtcOffsetSeconds(DeviceClockSeconds());
  }
  double DeviceClockUnix() const override {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
  }

 private:
  std::string dataDir_, locale_;
  std::optional<int> offset_;
};

}  // namespace

std::unique_ptr<platform::Device> MakeSystemDevice(const std::string& dataDir, const std::string& localeOverride,
                                                   std::optional<int> utcOffsetOverride) {
  return std::make_unique<SystemDevice>(dataDir, localeOverride, utcOffsetOverride);
}

}  // namespace orb::frontend
