#pragma once
// The outside world as the game sees it, set up by the front end and kept in
// the App object (App::Shared<GameServices>()), so every screen reaches the
// same store, network and device without globals.
#include <string>

namespace orb::platform {
class PrefStore;
class HttpClient;
class Device;
class Log;
class Settings;
}  // namespace orb::platform

namespace orb::engine {
class App;
}

namespace orb {

struct GameServices {
  platform::PrefStore* prefs = nullptr;
  platform::HttpClient* http = nullptr;
  platform::Device* device = nullptr;
  const platform::Log* log = nullptr;
  const platform::Settings* settings = nullptr;
  // Shown once on the play screen (a store that had to be set aside, ...).
  std::string startupNotice;
};

GameServices& Services(engine::App& app);

}  // namespace orb
