#include "frontend/session.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <thread>

#include "core/services.h"
#include "engine/app.h"
#include "frontend/desktop_services.h"
#include "frontend/platform_overlay.h"
#include "frontend/render.h"
#include "frontend/system_device.h"
#include "frontend/window.h"
#include "platform/ads.h"
#include "platform/house_ads.h"
#include "platform/share_sheet.h"
#ifdef __EMSCRIPTEN__
#include "frontend/web_share.h"
#include "platform/web_fetch_http.h"
#else
#include "platform/curl_http.h"
#endif
#include "platform/http_cloud.h"
#include "platform/data_dir.h"
#include "platform/device.h"
#include "platform/local_backups.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/sqlite_prefs.h"
#include "data/lang.h"
#include "scenes/game_registry.h"
#include "scenes/startup_notice.h"

namespace orb::frontend {

namespace {

// The file URL of the privacy policy shipped in the asset folder, "" when
// this copy of the game has none.
std::string OwnPolicyPage(const std::string& assetDir) {
  namespace fs = std::filesystem;
  if (assetDir.empty()) return "";
  std::error_code ec;
  const fs::path page = fs::absolute(fs::path(assetDir) / "privacy.html", ec).lexically_normal();
  if (ec || !fs::is_regular_file(page, ec)) return "";
  return platform::FileUrl(page.string());
}

// The headless device: its copies go to the session's clipboard, which the
// script's "clipboard" reads, as the share sheet's do.
class ScriptDevice : public platform::FixedDevice {
 public:
  platform::Clipboard* board = nullptr;
  bool CopyToClipboard(const std::string& text) override {
    FixedDevice::CopyToClipboard(text);
    return !board || board->SetText(text);
  }
};

}  // namespace

// The time endpoints as the automation wants them: the real ones, a fixed
// answer that runs on with virtual time, or a failure. Every other request
// goes to the real client.
class TimeScriptHttp : public platform::HttpClient {
 public:
  enum class Mode { Real, Fixed, Fail };
  explicit TimeScriptHttp(platform::HttpClient& real) : real_(real) {}

  void Set(Mode m, double st, double at) {
    mode_ = m;
    st_ = st;
    setAt_ = at;
  }
  void SetNow(double now) { now_ = now; }

  void Get(const std::string& url, double timeoutSeconds, Callback done) override {
    if (mode_ == Mode::Real || !IsTimeUrl(url))
      return real_.Get(url, timeoutSeconds, [this, done = std::move(done)](const platform::HttpResult& r) {
        ++delivered_;
        done(r);
      });
    platform::HttpResult r;
    if (mode_ == Mode::Fixed) {
      char buf[512];  // room for any finite double in %.3f
      std::snprintf(buf, sizeof buf, "{\"st\": %.3f}", st_ + (now_ - setAt_));
      r.ok = true;
      r.status = 200;
      r.body = buf;
    } else {
      r.error = "time endpoint unavailable (scripted failure)";
    }
    queue_.push_back({std::move(done), std::move(r)});
  }
  void Send(const platform::HttpRequest& request, Callback done) override {
    if (request.method == "GET" && request.headers.empty() && mode_ != Mode::Real && IsTimeUrl(request.url))
      return Get(request.url, request.timeoutSeconds, std::move(done));
    // Requests to a real server are tracked, for the runner's network sync.
    const uint64_t id = ++lastId_;
    inFlight_[id] = std::chrono::steady_clock::now();
    real_.Send(request, [this, id, done = std::move(done)](const platform::HttpResult& r) {
      inFlight_.erase(id);
      ++delivered_;
      done(r);
    });
  }
  // Polls the real client until no tracked request younger than `budget`
  // seconds (real time) is still in flight.
  void Settle(double budget) {
    if (budget <= 0) return;
    const auto limit = std::chrono::duration<double>(budget);
    for (;;) {
      real_.Poll();
      const auto now = std::chrono::steady_clock::now();
      bool waiting = false;
      for (const auto& [id, sent] : inFlight_) waiting = waiting || now - sent < limit;
      if (!waiting) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void Poll() override {
    auto ready = std::move(queue_);
    queue_.clear();
    delivered_ += ready.size();
    for (auto& [cb, r] : ready) cb(r);
    real_.Poll();
  }
  int Pending() const override { return static_cast<int>(queue_.size()) + real_.Pending(); }
  // How many answers have reached their callbacks.
  uint64_t delivered() const { return delivered_; }

 private:
  static bool IsTimeUrl(const std::string& url) {
    auto ends = [&](const std::string& s) { return url.size() >= s.size() && url.compare(url.size() - s.size(), s.size(), s) == 0; };
    return ends("/php/getTime.php") || ends("/cgi-bin/json");
  }
  platform::HttpClient& real_;
  std::map<uint64_t, std::chrono::steady_clock::time_point> inFlight_;
  uint64_t lastId_ = 0;
  uint64_t delivered_ = 0;
  Mode mode_ = Mode::Real;
  double st_ = 0, setAt_ = 0, now_ = 0;
  std::deque<std::pair<Callback, platform::HttpResult>> queue_;
};

struct GameSession::Impl {
  std::unique_ptr<platform::Device> device;
  std::unique_ptr<platform::SqlitePrefs> prefs;
  std::unique_ptr<platform::LocalBackups> backups;
  std::unique_ptr<platform::HttpClient> net;
  std::unique_ptr<TimeScriptHttp> http;
  std::unique_ptr<platform::HttpCloudService> cloud;
  std::unique_ptr<std::ofstream> logFile;
  std::unique_ptr<platform::AdsService> ads;
  platform::HouseAds* houseAds = nullptr;
  std::unique_ptr<platform::Clipboard> clipboard;
  std::unique_ptr<platform::ShareSheet> share;
  std::unique_ptr<SoftwareScreenCapture> capture;
  std::unique_ptr<PlatformOverlay> overlay;
};

GameSession::GameSession(SessionOptions options) : options_(std::move(options)), impl_(std::make_unique<Impl>()) {}

GameSession::~GameSession() {
  Close();
  impl_->cloud.reset();
  impl_->http.reset();
  impl_->net.reset();
}

bool GameSession::Open(std::string& error) {
  refusalForPlayer_.clear();
  settings_ = std::make_unique<platform::Settings>(
      platform::LoadSettings(platform::SettingsSourcesFromEnvironment(options_.settingsFile)));
  if (!options_.logFile.empty()) {
    impl_->logFile = std::make_unique<std::ofstream>(options_.logFile, std::ios::app);
    if (!*impl_->logFile) {
      error = "cannot write the log file " + options_.logFile;
      refusalForPlayer_ = error;
      return false;
    }
  }
  std::ofstream* file = impl_->logFile.get();
  log_ = std::make_unique<platform::Log>([file](platform::LogLevel l, const std::string& s) {
    if (file) {
      *file << '[' << platform::LogLevelName(l) << "] " << s << '\n';
      file->flush();
    } else if (l == platform::LogLevel::Error) {
      std::cerr << "orbshrine: " << s << '\n';
    }
  });
  for (const auto& p : settings_->problems()) log_->Warn("settings: " + p);

  std::string dir = options_.dataDir.empty() ? platform::DefaultDataDirFromEnvironment() : options_.dataDir;
  MakeDevice(dir);
  if (dir.empty()) {
    error = "no data folder: set XDG_DATA_HOME or HOME, or pass --data-dir";
    refusalForPlayer_ = StartRefusalText(CmnLang::LanguageOfLocale(impl_->device->SystemLocale()),
                                         platform::OpenRefusal::NoFolder, dir, error);
    return false;
  }
  const platform::Device* device = impl_->device.get();
  auto opened = platform::SqlitePrefs::Open(dir, *log_, device->DeviceClockSeconds());
  if (!opened.store) {
    error = opened.refusal;
    // Standard error shows it once (the caller prints it); the log file keeps it too.
    if (impl_->logFile) log_->Error(error);
    // The player's own language setting, if the store can still be read.
    platform::MemoryPrefs peek;
    if (const std::string lang = platform::SqlitePrefs::PeekLanguageSetting(dir); !lang.empty())
      peek.SetString(CmnLang::KEY_LANG, lang);
    refusalForPlayer_ = StartRefusalText(CmnLang::JudgeLanguage(peek, *impl_->device), opened.kind, opened.folder,
                                         opened.detail);
    return false;
  }
  impl_->prefs = std::move(opened.store);
  impl_->prefs->SetClock([device] { return device->DeviceClockSeconds(); });
  commitRetryAt_.reset();
  if (options_.afterFilesChange) impl_->prefs->SetAfterCommit(options_.afterFilesChange);
  impl_->prefs->HoldFlushes(true);
  // A copy of the game as the player left it, before this run writes anything.
  impl_->backups.reset();
  if (options_.storeLasts) {
    impl_->backups = std::make_unique<platform::LocalBackups>(*impl_->prefs, dir, settings_->LocalBackupsKept(), *log_);
    if (options_.afterFilesChange) impl_->backups->SetAfterChange(options_.afterFilesChange);
    if (!impl_->prefs->empty()) {
      std::string why;
      if (impl_->backups->Take(device->DeviceClockSeconds(), why).empty()) log_->Warn("local backups: the copy at start failed: " + why);
    }
  }

  // The network outlives a restart, as the world outside the phone does.
  if (!impl_->net) {
#ifdef __EMSCRIPTEN__
    // The browser checks certificates against its own store; extra_ca_file has no say there.
    impl_->net = std::make_unique<platform::FetchHttpClient>();
#else
    platform::CurlHttpClient::Options httpOpts;
    httpOpts.extraCaFile = settings_->ExtraCaFile();
    auto curl = std::make_unique<platform::CurlHttpClient>(httpOpts);
    if (!curl->setupProblem().empty()) log_->Warn(curl->setupProblem());
    impl_->net = std::move(curl);
#endif
    impl_->http = std::make_unique<TimeScriptHttp>(*impl_->net);
    // Signed in stays signed in across a restart of the scene world.
    impl_->cloud = std::make_unique<platform::HttpCloudService>(*impl_->http, settings_->CloudAddress());
  }

  app_ = std::make_unique<engine::App>();
  app_->Seed(options_.seedGiven ? options_.seed : static_cast<uint64_t>(std::random_device{}()));
  const platform::Log* log = log_.get();
  app_->SetLogSink([log](engine::LogLevel l, const std::string& s) {
    log->Write(l == engine::LogLevel::Info ? platform::LogLevel::Info
                                           : l == engine::LogLevel::Warning ? platform::LogLevel::Warning
                                                                             : platform::LogLevel::Error,
               s);
  });
  GameServices& sv = Services(*app_);
  sv.prefs = impl_->prefs.get();
  sv.http = impl_->http.get();
  sv.cloud = impl_->cloud.get();
  sv.device = impl_->device.get();
  sv.log = log_.get();
  sv.settings = settings_.get();
  sv.setAsideSaveFile = impl_->prefs->setAsideFile();
  sv.setAsideJournalFile = impl_->prefs->setAsideJournal();
  sv.ownPolicyPage = options_.policyPage.empty() ? OwnPolicyPage(options_.assetDir) : options_.policyPage;

  // Ads: our own house ads, or none at all when the settings switch them off.
  impl_->houseAds = nullptr;
  if (settings_->AdsEnabled()) {
    platform::HouseAdsConfig ac;
    std::string why;
    if (auto cat = platform::ParseHouseAdCatalogue(settings_->Text("ads_catalogue"), why)) ac.catalogue = std::move(*cat);
    else log_->Warn("settings: ads_catalogue: " + why);
    ac.loadSeconds = settings_->Number("ads_load_seconds");
    ac.fillRate = settings_->Number("ads_fill_rate");
    ac.rewardedSeconds = settings_->Number("ads_rewarded_seconds");
    // Its own random source, so the game's draws stay the same with or without ads.
    ac.seed = options_.seedGiven ? options_.seed + 0x9e3779b97f4a7c15ull : std::random_device{}();
    auto house = std::make_unique<platform::HouseAds>(std::move(ac));
    impl_->houseAds = house.get();
    impl_->ads = std::move(house);
  } else {
    impl_->ads = std::make_unique<platform::NoFillAds>();
  }
  if (!impl_->clipboard) {
    if (options_.headless) impl_->clipboard = std::make_unique<platform::MemoryClipboard>();
    else impl_->clipboard = std::make_unique<SdlClipboard>();
  }
  // What the game copies through the device lands where a script reads it.
  if (auto* d = dynamic_cast<ScriptDevice*>(impl_->device.get())) d->board = impl_->clipboard.get();
  // The desktop's notice says what its sheet did; the page shows its own.
  platform::DesktopShareSheet* desktopShare = nullptr;
#ifdef __EMSCRIPTEN__
  impl_->share = MakePageShareSheet(*app_, *log_);
#else
  auto desktop = std::make_unique<platform::DesktopShareSheet>(*impl_->clipboard, *impl_->device, *log_,
                                                               dir + "/shared", settings_->Text("share_url_template"));
  desktopShare = desktop.get();
  impl_->share = std::move(desktop);
#endif
  RenderConfig rc;
  rc.assetDir = options_.assetDir;
  impl_->capture = std::make_unique<SoftwareScreenCapture>(*app_, rc);
  sv.ads = impl_->ads.get();
  sv.share = impl_->share.get();
  sv.capture = impl_->capture.get();
  impl_->overlay = std::make_unique<PlatformOverlay>(*app_, impl_->houseAds, desktopShare);
  sv.backups = impl_->backups.get();
  sv.files = options_.playerFiles;
  sv.keeping = options_.storeLasts ? SaveKeeping::Disk : SaveKeeping::NotSaved;
  app_->onSceneChange = [this] { CommitFrame(); };
  RegisterGame(*app_);
  started_ = false;
  return true;
}

void GameSession::MakeDevice(const std::string& dir) {
  if (options_.headless) {
    auto d = std::make_unique<ScriptDevice>();
    d->hasBrowser = browser_;
    d->locale = options_.locale.empty() ? "ja_JP" : options_.locale;
    d->utcOffset = options_.tzGiven ? options_.tzOffsetSeconds : kHeadlessUtcOffset;
    d->dataDir = dir;
    d->version = ORB_VERSION;
    d->deviceClock = options_.deviceClock.value_or(static_cast<double>(std::time(nullptr)));
    impl_->device = std::move(d);
  } else {
    impl_->device = MakeSystemDevice(dir, options_.locale,
                                     options_.tzGiven ? std::optional<int>(options_.tzOffsetSeconds) : std::nullopt);
  }
}

void GameSession::Close() {
  // What the last frame flushed, then the App: its screens may still write
  // and flush on the way out, and the store's own close commits that.
  CommitFrame();
  impl_->overlay.reset();
  app_.reset();
  impl_->capture.reset();
  impl_->share.reset();
  impl_->houseAds = nullptr;
  impl_->ads.reset();
  impl_->backups.reset();
  impl_->prefs.reset();
  impl_->device.reset();
  started_ = false;
}

platform::PrefStore& GameSession::prefs() { return *impl_->prefs; }

void GameSession::Start() {
  if (started_) return;
  started_ = true;
  app_->LoadScene(0);
  app_->ApplyPendingLoad();
}

void GameSession::PollPlatform() {
  const double now = app_->realtimeSinceStartup();
  if (impl_->ads) impl_->ads->Poll(now);
  if (impl_->overlay) impl_->overlay->Sync(now);
}

platform::HouseAds* GameSession::houseAds() { return impl_->houseAds; }
platform::Clipboard& GameSession::clipboard() { return *impl_->clipboard; }
PlatformOverlay* GameSession::overlay() { return impl_->overlay.get(); }

void GameSession::Frame(float dt) {
  impl_->http->SetNow(virtualSeconds_);
  impl_->http->Settle(networkSync_);
  impl_->http->Poll();
  impl_->cloud->Poll();
  PollPlatform();
  app_->Step(dt);
  virtualSeconds_ += dt;
  CommitFrame();
}

void GameSession::SkipFrame(float dt) {
  app_->SkipFrame(dt);
  virtualSeconds_ += dt;
}

bool GameSession::NetworkIdle() const {
  // A cloud call that failed without a request (not signed in) still
  // answers in the next poll.
  return impl_->http->Pending() == 0 && !(impl_->cloud && impl_->cloud->HasLocalResults());
}

double GameSession::NextPlatformEvent() const {
  const double now = app_->realtimeSinceStartup();
  double next = std::numeric_limits<double>::infinity();
  if (impl_->ads) next = std::min(next, impl_->ads->NextEventAt(now));
  if (impl_->overlay) next = std::min(next, impl_->overlay->NextChangeAt(now));
  // The frame that tries a failed commit again must run.
  if (commitRetryAt_) next = std::min(next, std::max(now, *commitRetryAt_));
  return next;
}

bool GameSession::CommitFrame() {
  platform::SqlitePrefs* prefs = impl_->prefs.get();
  if (!prefs) return true;
  const double now = app_ ? app_->realtimeSinceStartup() : 0;
  bool ok;
  if (prefs->commitOwed()) {
    ok = prefs->CommitHeld();
  } else if (commitRetryAt_ && now >= *commitRetryAt_) {
    // A failed commit owes nothing any more, but its values are still only
    // in memory: a player who stopped playing when the disk filled up must
    // not lose them to a kill once it has room again.
    ok = prefs->FlushNow();
  } else {
    return !commitRetryAt_;
  }
  if (ok) commitRetryAt_.reset();
  else commitRetryAt_ = now + kCommitRetrySeconds;
  return ok;
}

void GameSession::Drive(WindowOptions& w) {
  w.betweenFrames = [this] { PollNetwork(); };
  w.endOfFrame = [this] { CommitFrame(); };
  w.networkBusy = [this] { return !NetworkIdle(); };
  w.networkDelivered = [this] { return networkDelivered_; };
  w.platformDue = [this] { return NextPlatformEvent(); };
}

void GameSession::PollNetwork() {
  impl_->http->SetNow(app_->realtimeSinceStartup());
  const uint64_t before = impl_->http->delivered();
  // A cloud call that failed without a request answers in this poll.
  const bool local = impl_->cloud && impl_->cloud->HasLocalResults();
  impl_->http->Poll();
  impl_->cloud->Poll();
  networkDelivered_ = local || impl_->http->delivered() != before;
  PollPlatform();
}

void GameSession::Background(double seconds) {
  app_->SetPaused(true);
  // A phone may end a paused app without a word.
  CommitFrame();
  app_->AdvanceClock(seconds);
  virtualSeconds_ += seconds;
  impl_->http->SetNow(virtualSeconds_);
  app_->SetPaused(false);
}

void GameSession::TimeFixed(double st) { impl_->http->Set(TimeScriptHttp::Mode::Fixed, st, virtualSeconds_); }
void GameSession::TimeFail() { impl_->http->Set(TimeScriptHttp::Mode::Fail, 0, virtualSeconds_); }
void GameSession::NetworkSync(double seconds) { networkSync_ = seconds; }

void GameSession::SetBrowser(bool present) {
  browser_ = present;
  if (auto* d = dynamic_cast<platform::FixedDevice*>(impl_->device.get())) d->hasBrowser = present;
}

std::string GameSession::LastOpenedUrl() const {
  auto* d = dynamic_cast<const platform::FixedDevice*>(impl_->device.get());
  return d ? d->lastOpenedUrl : std::string();
}

void GameSession::TimeReal() { impl_->http->Set(TimeScriptHttp::Mode::Real, 0, virtualSeconds_); }

}  // namespace orb::frontend
