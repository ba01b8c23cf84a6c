#pragma once
// One device: the whole game (GameFixture) on a real preference store in a
// data folder of its own, with its local backups, as the front ends set it
// up. The folder goes when the fixture does.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/local_backups.h"
#include "platform/sqlite_prefs.h"
#include "support/game_fixture.h"

namespace orb::testing {

struct StoredGameFixture : GameFixture {
  std::string dir;
  std::unique_ptr<platform::SqlitePrefs> store;
  std::unique_ptr<platform::LocalBackups> backups;

  explicit StoredGameFixture(const char* locale = "en_US") {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orb-device-XXXXXX").string();
    dir = mkdtemp(tmpl.data()) ? tmpl : "";
    auto r = platform::SqlitePrefs::Open(dir, log);
    store = std::move(r.store);
    backups = std::make_unique<platform::LocalBackups>(*store, dir, platform::LocalBackups::kDefaultKeep, log);
    device.locale = locale;
    device.dataDir = dir;
    Bind();
  }
  ~StoredGameFixture() {
    app.reset();
    backups.reset();
    store.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void Bind() {
    GameServices& sv = Services(*app);
    sv.prefs = store.get();
    sv.backups = backups.get();
  }
  void Restart() {
    NewApp();
    Bind();
    Start();
  }
  // A saved game that has passed the tutorial, in this device's store.
  void Seed(int64_t score, int velka) {
    store->SetInt("FIRST_PLAY", 1);
    store->SetString("SCORE", std::to_string(score));
    store->SetInt("LEVEL_VELKA", velka);
    store->SetInt("FCLT_TORO", 1);
    store->SetString("main_chara", "VELKA");
    ASSERT_TRUE(store->Flush());
  }
};

}  // namespace orb::testing
