// Every start of the real binary copies the saved game before writing to it,
// and keeps the newest few copies (the setting local_backups_kept).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/services.h"
#include "engine/app.h"
#include "frontend/session.h"
#include "platform/local_backups.h"

namespace {

namespace fs = std::filesystem;

struct BackupsAtStart : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("orb-backups-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // One run of the game that stores `score` and ends.
  void Run(int score, const std::string& extra = "") {
    const std::string cmd = "printf 'pref-set SCORE string " + std::to_string(score) + "\\nquit\\n' | " +
                            std::string(ORB_BINARY_DIR) + "/orbshrine --headless --data-dir " + (dir / "data").string() +
                            " --script - " + extra + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  }
  // The scores the kept copies hold, newest first.
  std::vector<std::string> KeptScores() {
    std::vector<std::pair<uint64_t, std::string>> found;
    const fs::path folder = dir / "data" / orb::platform::LocalBackups::kFolderName;
    if (!fs::exists(folder)) return {};
    for (const auto& e : fs::directory_iterator(folder)) {
      const auto c = orb::platform::LocalBackups::Read(e.path().string());
      const std::string name = e.path().filename().string();
      const uint64_t n = std::stoull(name.substr(name.rfind('-') + 1));
      found.emplace_back(n, c.problem.empty() ? std::get<std::string>(c.values.at("SCORE")) : c.problem);
    }
    std::sort(found.rbegin(), found.rend());
    std::vector<std::string> out;
    for (const auto& f : found) out.push_back(f.second);
    return out;
  }
};

TEST_F(BackupsAtStart, TheSixthStartRemovesTheOldestCopy) {
  Run(0);  // a new game: nothing to copy yet
  EXPECT_TRUE(KeptScores().empty());
  for (int i = 1; i <= 5; ++i) Run(i * 10);
  // Each start copied the game as the run before left it.
  EXPECT_EQ(KeptScores(), (std::vector<std::string>{"40", "30", "20", "10", "0"}));
  Run(60);
  EXPECT_EQ(KeptScores(), (std::vector<std::string>{"50", "40", "30", "20", "10"}));
}

TEST_F(BackupsAtStart, TheSettingSaysHowManyAreKept) {
  const fs::path settings = dir / "settings.json";
  std::ofstream(settings) << "{\"local_backups_kept\": 2}";
  for (int i = 1; i <= 4; ++i) Run(i, "--settings " + settings.string());
  EXPECT_EQ(KeptScores(), (std::vector<std::string>{"3", "2"}));
}

// What the browser build hooks on a session: the start's copy is reported
// like a commit (the page copies the folder to lasting storage then); and a
// store that lasts no longer than the page makes no copies at all and says
// that nothing is saved.
TEST_F(BackupsAtStart, ASessionReportsItsCopyAndAStoreThatDoesNotLastMakesNone) {
  Run(10);
  auto open = [&](bool lasts, int& changes) {
    orb::frontend::SessionOptions o;
    o.headless = true;
    o.dataDir = (dir / "data").string();
    o.storeLasts = lasts;
    o.afterFilesChange = [&changes] { ++changes; };
    auto session = std::make_unique<orb::frontend::GameSession>(o);
    std::string error;
    EXPECT_TRUE(session->Open(error)) << error;
    return session;
  };
  int changes = 0;
  {
    auto session = open(true, changes);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(orb::Services(session->app()).keeping, orb::SaveKeeping::Disk);
    EXPECT_NE(orb::Services(session->app()).backups, nullptr);
  }
  EXPECT_EQ(KeptScores(), (std::vector<std::string>{"10"}));
  changes = 0;
  {
    auto session = open(false, changes);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(orb::Services(session->app()).keeping, orb::SaveKeeping::NotSaved);
    EXPECT_EQ(orb::Services(session->app()).backups, nullptr);
  }
  EXPECT_EQ(KeptScores(), (std::vector<std::string>{"10"}));
}

}  // namespace
