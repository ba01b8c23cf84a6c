#pragma once
// The real device: the system language from SDL's preferred locales (or the
// LANG variables), the browser through SDL_OpenURL, the data folder and time
// zone the front end resolved.
#include <memory>
#include <string>

namespace orb::platform {
class Device;
}

namespace orb::frontend {

// localeOverride "" = ask the system.
std::unique_ptr<platform::Device> MakeSystemDevice(const std::string& dataDir, const std::string& localeOverride,
                                                   int utcOffsetSeconds);

}  // namespace orb::frontend
