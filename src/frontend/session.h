#pragma once
// One run of the game on one data folder: the settings, the preference store,
// the network, the device and the App with the game registered in it. The
// window and the headless runner both drive a session; the runner can end it
// and start it again on the same folder (a player closing and reopening).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orb::engine {
class App;
}
namespace orb::platform {
class PrefStore;
class Settings;
class Log;
class FixedDevice;
class Device;
class HouseAds;
class Clipboard;
class PlayerFiles;
}  // namespace orb::platform

namespace orb::frontend {

class TimeScriptHttp;
class PlatformOverlay;
struct WindowOptions;

// A headless device's zone when none is given: Japan's.
inline constexpr int kHeadlessUtcOffset = 9 * 3600;

struct SessionOptions {
  bool headless = false;
  std::string dataDir;       // "" = the default folder
  std::string locale;        // "" = ask the system
  bool tzGiven = false;
  int tzOffsetSeconds = 0;
  // Headless: the simulated device's own clock, seconds since 1970 UTC (it
  // names and dates the export files and the local backups); nothing = the
  // real clock when the session opens.
  std::optional<double> deviceClock;
  uint64_t seed = 0;
  bool seedGiven = false;
  std::string logFile;
  std::string settingsFile;
  std::string assetDir;
  // Runs after each flush that committed values and each change to the
  // local backups (the browser build copies the data folder to the
  // browser's lasting storage); may be empty.
  std::function<void()> afterFilesChange;
  // False where the store lasts no longer than this run (a browser that
  // keeps nothing): the game says nothing is saved (GameServices::keeping),
  // and makes no local backups, which would vanish with it.
  bool storeLasts = true;
  // Where the player's files come and go when the game has no folder the
  // player can reach (the browser; GameServices::files); null elsewhere.
  platform::PlayerFiles* playerFiles = nullptr;
  // The game's own privacy policy as an address (GameServices::ownPolicyPage);
  // "" = the file URL of "privacy.html" in the asset folder, when it is there.
  std::string policyPage;
};

class GameSession {
 public:
  explicit GameSession(SessionOptions options);
  ~GameSession();

  // Opens the store and builds the App. False (with a message) when the data
  // folder is in use by another copy or cannot be used.
  bool Open(std::string& error);
  void Close();
  // After a failed Open: the reason in the player's language (their language
  // setting when the store can still be read, else the system's), for a
  // player who never sees standard error.
  const std::string& refusalForPlayer() const { return refusalForPlayer_; }
  // The diagnostic log; null only when the log file itself could not be opened.
  const platform::Log* logIfAny() const { return log_.get(); }

  engine::App& app() { return *app_; }
  platform::PrefStore& prefs();
  const platform::Settings& settings() const { return *settings_; }
  const platform::Log& log() const { return *log_; }

  // Loads scene 0 (the game starts).
  void Start();
  bool started() const { return started_; }
  // Network completions, then one frame, then the frame's one commit.
  void Frame(float dt);
  // Makes everything the game flushed so far durable now: the end of a
  // frame, a pause, a quit, a scene change, a runner command done. False
  // when the store could not be written (the game shows that itself), or
  // still holds values a failed commit left; those are tried again once a
  // second (kCommitRetrySeconds) even if nothing flushes again.
  bool CommitFrame();
  static constexpr double kCommitRetrySeconds = 1;
  // A frame in which nothing is due (App::SkipFrame): the clocks move as
  // Frame would move them, no behaviour runs.
  void SkipFrame(float dt);
  // No network answer is on its way: a skipped frame cannot miss one.
  bool NetworkIdle() const;
  // When the platform next delivers something on its own (an ad loaded, a
  // countdown, a notice going), on the App's clock; infinity when never.
  double NextPlatformEvent() const;
  // Network completions, ad events and the platform overlay only (the
  // window's loop steps the App itself).
  void PollNetwork();
  // Hooks this session on a window's loop: its network polled between
  // frames, each frame committed at its end, and when it is next due.
  void Drive(WindowOptions& window);
  // Time passes with the app in the background.
  void Background(double seconds);

  // The headless time endpoints: answer `st` (advancing with virtual time), fail, or go real.
  void TimeFixed(double st);
  void TimeFail();
  void TimeReal();
  // Headless runs: whether the device has a browser to open addresses in
  // (it has until told otherwise, also after a restart), and the address it
  // last opened ("" when none).
  void SetBrowser(bool present);
  std::string LastOpenedUrl() const;
  // Headless runs with a real server: each frame first waits (in real time,
  // up to `seconds` per request) for the answers of requests in flight, so a
  // server on this machine answers "at once" on the virtual clock. A request
  // not answered within that time is left to arrive whenever it does. 0 = off.
  void NetworkSync(double seconds);

  // The desktop's ads service (null with ads switched off), clipboard and
  // what the platform shows over the game.
  platform::HouseAds* houseAds();
  platform::Clipboard& clipboard();
  PlatformOverlay* overlay();

  double virtualSeconds() const { return virtualSeconds_; }
  const SessionOptions& options() const { return options_; }

 private:
  struct Impl;
  void MakeDevice(const std::string& dataDir);
  SessionOptions options_;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<platform::Settings> settings_;
  std::unique_ptr<platform::Log> log_;
  std::unique_ptr<engine::App> app_;
  void PollPlatform();
  bool started_ = false;
  // When values a failed commit left in memory are next tried (App clock); none when every commit landed.
  std::optional<double> commitRetryAt_;
  double virtualSeconds_ = 0;
  bool browser_ = true;  // headless: the device has a browser
  bool networkDelivered_ = false;  // the last PollNetwork handed the game an answer
  double networkSync_ = 0;
  std::string refusalForPlayer_;
};

}  // namespace orb::frontend
