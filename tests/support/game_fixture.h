#pragma once
// A whole game in memory for scene tests: a fresh App with the game
// registered, an in-memory preference store, a scripted network whose time
// endpoints answer a given time, and a device with a fixed language and zone.
// Frames run on a virtual clock of 60 frames a second.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/game_manager.h"
#include "core/orb_manager.h"
#include "core/services.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "platform/ads.h"
#include "platform/device.h"
#include "platform/fake_cloud.h"
#include "platform/house_ads.h"
#include "platform/fake_http.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "platform/share_sheet.h"
#include "scenes/game_registry.h"

namespace orb::testing {

class GameFixture {
 public:
  static constexpr float kFrame = 1.f / 60.f;
  static constexpr const char* kTimeUrl1 = "http://127.0.0.1:8787/php/getTime.php";
  static constexpr const char* kTimeUrl3 = "http://127.0.0.1:8787/php/getTime.php";

  GameFixture() : settings(platform::Settings::Defaults()) {
    log.setSink([this](platform::LogLevel, const std::string& s) { logLines.push_back(s); });
    prefs.setMisuseReporter([this](const std::string& s) { logLines.push_back(s); });
    device.locale = "ja_JP";
    device.utcOffset = 9 * 3600;
    NewApp();
  }

  // A fresh App on the same store and network: the player closed and reopened the game.
  void NewApp() {
    app = std::make_unique<engine::App>();
    app->Seed(1);
    GameServices& sv = Services(*app);
    sv.prefs = &prefs;
    sv.http = network;
    sv.device = &device;
    sv.log = &log;
    sv.settings = &settings;
    sv.ads = house ? static_cast<platform::AdsService*>(house.get()) : &noFill;
    sv.share = &shares;
    sv.capture = &capture;
    sv.cloud = &cloud;
    RegisterGame(*app);
  }

  // Ads that fill every request after `loadSeconds`, from the shipped catalogue. Call before Start.
  platform::HouseAds& UseHouseAds(double loadSeconds = 1, double rewardedSeconds = 15) {
    platform::HouseAdsConfig c;
    std::string error;
    c.catalogue = *platform::ParseHouseAdCatalogue(settings.Text("ads_catalogue"), error);
    c.loadSeconds = loadSeconds;
    c.rewardedSeconds = rewardedSeconds;
    house = std::make_unique<platform::HouseAds>(std::move(c));
    Services(*app).ads = house.get();
    return *house;
  }

  // The time endpoints answer st (seconds since 1970 UTC); it runs on with frames.
  void SetNetworkTime(double st) {
    netTime = st;
    netTimeSet = true;
    http.SetHandler([this](const std::string&) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "{\"st\": %.3f}", netTime + elapsed);
      return platform::FakeHttpClient::Ok(buf);
    });
  }
  void FailNetwork() {
    http.SetHandler([](const std::string&) { return platform::FakeHttpClient::Fail("no network"); });
  }

  // A saved game that has passed the tutorial.
  void SeedPlayedGame(int64_t score = 100) {
    prefs.SetInt("FIRST_PLAY", 1);
    prefs.SetString("SCORE", std::to_string(score));
    prefs.SetInt("LEVEL_VELKA", 1);
    prefs.SetInt("FCLT_TORO", 1);
    prefs.SetString("main_chara", "VELKA");
  }

  void Start(const std::string& scene = "GameScene") {
    ASSERT_TRUE(app->LoadScene(scene));
    engine::LoadResult r = app->ApplyPendingLoad();
    ASSERT_TRUE(r.ok()) << r.errors.front();
    Frames(1);
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      network->Poll();
      // Ad events arrive between frames, as the front end delivers them.
      if (house) house->Poll(app->realtimeSinceStartup());
      else noFill.Poll(app->realtimeSinceStartup());
      cloud.Poll();
      app->Step(kFrame);
      elapsed += kFrame;
      prefs.CommitHeld();  // as the front ends end a frame (a no-op unless flushes are held)
    }
  }
  void Wait(double seconds) { Frames(static_cast<int>(seconds * 60 + 0.5)); }
  void Background(double seconds) {
    app->SetPaused(true);
    app->AdvanceClock(seconds);
    elapsed += seconds;
    app->SetPaused(false);
  }

  engine::Node* Find(const std::string& path) {
    engine::PathMatch m = app->scene()->FindPath(path, false);
    return m.nodes.size() == 1 ? m.nodes[0] : nullptr;
  }
  std::string Text(const std::string& path) {
    engine::Node* n = Find(path);
    return n && n->text ? n->text->text : "<no text at " + path + ">";
  }
  void Press(const std::string& path) {
    engine::Node* n = Find(path);
    ASSERT_NE(n, nullptr) << path;
    ASSERT_TRUE(n->button || n->toggle) << path;
    engine::App::Click(*n);
  }
  GameManager& gm() {
    engine::Node* n = app->scene()->Find("GameManager");
    return *n->Get<GameManager>();
  }
  // Orb objects on the game canvas of one kind.
  std::vector<engine::Node*> Orbs(ORB_KIND kind) {
    std::vector<engine::Node*> out;
    std::vector<engine::Node*> stack{&app->scene()->root()};
    while (!stack.empty()) {
      engine::Node* n = stack.back();
      stack.pop_back();
      if (auto* om = n->Get<OrbManager>(); om && !n->destroyed() && om->orbKind == kind) out.push_back(n);
      for (const auto& c : n->children()) stack.push_back(c.get());
    }
    return out;
  }
  // The pointer held down on an orb: how a player collects it.
  void TouchHeld(engine::Node* orb) {
    app->input().SetHeld(true);
    orb->onPointerDown();
  }

  platform::MemoryPrefs prefs;
  platform::FakeHttpClient http;
  // What the game talks to: the scripted client, or a real one a test sets before NewApp().
  platform::HttpClient* network = &http;
  platform::FixedDevice device;
  // The cloud account and backup service, in memory.
  platform::FakeCloudService cloud;
  platform::Log log;
  platform::Settings settings;
  // The screen capture: remembers where it was asked to write.
  struct Capture : platform::ScreenCapture {
    std::vector<std::string> paths;
    bool CaptureScreenshot(const std::string& path) override {
      paths.push_back(path);
      return true;
    }
  } capture;
  platform::RecordingShareSheet shares;
  platform::NoFillAds noFill;
  std::unique_ptr<platform::HouseAds> house;
  std::unique_ptr<engine::App> app;
  std::vector<std::string> logLines;
  double netTime = 0;
  bool netTimeSet = false;
  double elapsed = 0;
};

}  // namespace orb::testing
