// A frame's commit that fails (a full disk) while the front end groups a
// frame's flushes into one commit: what was asked for is never reported as
// saved, the player sees the warning strip, and the values left in memory
// reach the disk once it has room again, even if nothing else is flushed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "frontend/headless.h"
#include "frontend/render.h"
#include "frontend/session.h"
#include "platform/sqlite_prefs.h"

namespace {

namespace fs = std::filesystem;

// A value as the file holds it now (what a kill -9 would leave), read by a
// connection of its own.
std::optional<std::string> OnDisk(const fs::path& file, const std::string& key) {
  sqlite3* db = nullptr;
  std::optional<std::string> out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(s) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

class SaveFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("orb-savefail-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    orb::frontend::SessionOptions o;
    o.headless = true;
    o.dataDir = (dir / "data").string();
    o.seed = 3;
    o.seedGiven = true;
    session = std::make_unique<orb::frontend::GameSession>(o);
    std::string err;
    ASSERT_TRUE(session->Open(err)) << err;
    runner = std::make_unique<orb::frontend::ScriptRunner>(*session, render);
  }
  void TearDown() override {
    runner.reset();
    session.reset();
    fs::remove_all(dir);
  }

  // Runs script lines; the exit status, with what went to standard error.
  int Run(const std::string& script, std::string* errors = nullptr) {
    const fs::path file = dir / "script.txt";
    std::ofstream(file) << script;
    const int fd = ::open(file.c_str(), O_RDONLY);
    orb::frontend::LineReader lines(fd);
    std::ostringstream out, err;
    const int rc = runner->Run(lines, out, err);
    ::close(fd);
    if (errors) *errors = err.str();
    return rc;
  }
  orb::platform::SqlitePrefs& store() { return dynamic_cast<orb::platform::SqlitePrefs&>(session->prefs()); }
  fs::path file() const { return dir / "data" / orb::platform::SqlitePrefs::kFileName; }
  bool WarningShown() {
    orb::engine::PathMatch m = session->app().scene()->FindPath("ImageSaveWarning", false);
    return m.nodes.size() == 1;
  }
  // A value the next commit must write into new pages: on a disk that cannot
  // grow the file, that commit fails.
  void NeedNewPages() { store().SetString("PAD", std::string(64 * 1024, 'p')); }

  fs::path dir;
  orb::frontend::RenderConfig render;
  std::unique_ptr<orb::frontend::GameSession> session;
  std::unique_ptr<orb::frontend::ScriptRunner> runner;
};

// A played game with no network time: no orbs come and nothing is saved
// unless the player does something.
const char* kQuietGame =
    "pref-set FIRST_PLAY int 1\npref-set SCORE string 1000\npref-set LEVEL_VELKA int 1\n"
    "pref-set FCLT_TORO int 1\npref-set main_chara string VELKA\npref-set LOVE_VELKA string 0\n"
    "time-fail\nframes 2\n";

TEST_F(SaveFailure, AStoreEditThatCannotBeCommittedIsReportedAsFailed) {
  ASSERT_EQ(Run("pref-set A int 1\n"), 0);
  NeedNewPages();
  ASSERT_TRUE(store().SimulateFullDiskForTest(true));
  std::string errors;
  EXPECT_EQ(Run("pref-set A int 2\n", &errors), 1);
  EXPECT_NE(errors.find("line 1: pref-set: the store could not be written"), std::string::npos) << errors;
  EXPECT_EQ(OnDisk(file(), "A"), "1");
  // The value stays in memory and goes to disk once there is room.
  ASSERT_TRUE(store().SimulateFullDiskForTest(false));
  EXPECT_EQ(Run("pref-set B int 1\n"), 0);
  EXPECT_EQ(OnDisk(file(), "A"), "2");
}

TEST_F(SaveFailure, ATapThatCouldNotBeSavedReachesTheDiskOnceThereIsRoom) {
  ASSERT_EQ(Run(kQuietGame), 0);
  NeedNewPages();
  ASSERT_TRUE(store().SimulateFullDiskForTest(true));
  ASSERT_EQ(Run("activate ImageBonz\nframes 2\n"), 0);
  EXPECT_EQ(store().saveProblem(), orb::platform::SaveProblem::DiskFull);
  EXPECT_TRUE(WarningShown()) << "the player is told that progress is not being saved";
  EXPECT_EQ(OnDisk(file(), "LOVE_VELKA"), "0");
  EXPECT_EQ(store().GetString("LOVE_VELKA", ""), "1") << "the tap counts in memory";

  // Room again; the player only watches. The tap is tried again by itself,
  // skipped frames or not, and the strip goes.
  ASSERT_TRUE(store().SimulateFullDiskForTest(false));
  ASSERT_EQ(Run("wait 3\n"), 0);
  EXPECT_EQ(OnDisk(file(), "LOVE_VELKA"), "1") << "a kill now would lose the tap";
  EXPECT_EQ(store().pendingWrites(), 0u);
  EXPECT_EQ(store().saveProblem(), orb::platform::SaveProblem::None);
  EXPECT_FALSE(WarningShown());
}

}  // namespace
