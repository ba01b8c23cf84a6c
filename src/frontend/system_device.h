#pragma once
// The real device: the system language from SDL's preferred locales (or the
// LANG variables), the browser through SDL_OpenURL, the data folder the front
// end resolved, and the time zone read from the system each time it is asked
// (the play screen asks when it starts) unless an offset is given.
#include <memory>
#include <optional>
#include <string>

namespace orb::platform {
class Device;
}

namespace orb::frontend {

// localeOverride "" = ask the system; utcOffsetOverride nothing = ask the system.
std::unique_ptr<platform::Device> MakeSystemDevice(const std::string& dataDir, const std::string& localeOverride,
                                                   std::optional<int> utcOffsetOverride);

}  // namespace orb::frontend
