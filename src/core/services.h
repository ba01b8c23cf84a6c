#pragma once
// The outside world as the game sees it, set up by the front end and kept in
// the App object (App::Shared<GameServices>()), so every screen reaches the
// same store, network and device without globals.
#include <cstdint>
#include <string>

namespace orb::platform {
class PrefStore;
class HttpClient;
class Device;
class Log;
class Settings;
class CloudService;
class AdsService;
class ShareSheet;
class ScreenCapture;
class LocalBackups;
class PlayerFiles;
}  // namespace orb::platform

namespace orb::engine {
class App;
}

namespace orb {

enum class Language : int;

// Where the saved game is kept, and for how long.
enum class SaveKeeping : int {
  Disk,          // a file on the device's own disk (the desktop)
  NotSaved,      // nothing is saved this visit: no storage, or the stored game could not be read
  MayBeCleared,  // saved in the browser, which may clear it when space runs low
  Kept,          // saved in the browser, which has granted to keep it
};

struct GameServices {
  platform::PrefStore* prefs = nullptr;
  platform::HttpClient* http = nullptr;
  platform::Device* device = nullptr;
  const platform::Log* log = nullptr;
  const platform::Settings* settings = nullptr;
  // Accounts and the backup record (platform/cloud.h); polled every frame.
  platform::CloudService* cloud = nullptr;
  // The ads service, the share sheet and the screen capture; any may be null
  // (the game then shows no ads, or shares nothing, and says so in the log).
  platform::AdsService* ads = nullptr;
  platform::ShareSheet* share = nullptr;
  platform::ScreenCapture* capture = nullptr;
  // An unreadable saved game was moved to this file at start; the first
  // screen tells the player once, then clears it.
  std::string setAsideSaveFile;
  // A journal that did not belong to the saved game was moved to this file.
  std::string setAsideJournalFile;
  // The rotating copies of the store; null where the store is not a file
  // (tests in memory).
  platform::LocalBackups* backups = nullptr;
  // The player's files where the game has no folder the player can reach
  // (the browser): exports are handed over and imports picked through it.
  // Null elsewhere: both use the data folder's "exports".
  platform::PlayerFiles* files = nullptr;
  // Whether the saved game outlives this visit; the settings panel says it
  // where the platform decides that (the browser).
  SaveKeeping keeping{};
  // Said once on the first screen that stays (a restore or an import that
  // restarted the play screen), in the player's language already.
  std::string pendingNotice;
  // The privacy policy that comes with the game, as an address the browser
  // opens (the page beside the installed game's pictures, or beside the
  // browser build's page); "" when this copy has none. The setting
  // privacy_policy_url, when set, is opened instead.
  std::string ownPolicyPage;
};

GameServices& Services(engine::App& app);

// The device's own clock, whole seconds since 1970 UTC (Device::DeviceClockUnix),
// for what is named or dated on this device only: the local backups and the
// export files. Nothing that pays or renews runs on it (that is network
// time). 0 without a device.
int64_t DeviceTime(const GameServices& sv);

// Makes `lang` the current language: the LangState that screens read, and
// the App's text language, which picks the fonts and the line-breaking rules.
void SetCurrentLanguage(engine::App& app, Language lang);

}  // namespace orb
