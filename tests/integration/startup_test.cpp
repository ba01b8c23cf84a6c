// Starts of the real binary that cannot go on, and folders it cannot read:
// the player is told why, in their language and (in window mode) in a
// message box, once; nothing aborts.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/log.h"
#include "platform/sqlite_prefs.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int code;
  std::string out, err;
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("orb-startup-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the game with no display: SDL's dummy driver and nothing to show a
  // box on, as on a machine where a box cannot appear (it must not hang).
  Outcome Game(const std::string& args, const std::string& env = "") {
    const fs::path err = dir / "stderr.txt";
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + env +
                            " " + std::string(ORB_BINARY_DIR) + "/orbshrine " + args + " 2>" + err.string() +
                            " </dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    Outcome r{-1, {}, {}};
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) r.out += buf;
    const int status = p ? ::pclose(p) : -1;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = ReadFile(err);
    return r;
  }

  fs::path dir;
};

int Lines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

TEST_F(StartupTest, ARefusedStartTellsAWindowUserInTheirLanguageOnce) {
  struct Case {
    const char* what;
    const char* locale;
    const char* stderrWords;  // the English line on standard error
    const char* playerWords;  // what the message box says
  };
  const Case cases[] = {
      {"second copy", "ja_JP", "already running", "すでに起動しています"},
      {"second copy", "en_US", "already running", "Close the other copy and start the game again."},
      {"full disk", "ja_JP", "is full", "ディスクに空きがない"},
      {"full disk", "zh_CN", "is full", "磁盘已满"},
      {"no folder", "en_US", "cannot keep its saved data", "The game cannot keep its saved data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.locale);
    const fs::path data = dir / "data";
    fs::remove_all(data);
    fs::remove_all(dir / "blocker");
    std::string dataArg = data.string();
    orb::platform::Log quiet;
    std::unique_ptr<orb::platform::SqlitePrefs> holder;
    if (std::string(c.what) == "second copy") {
      holder = orb::platform::SqlitePrefs::Open(data.string(), quiet).store;
      ASSERT_TRUE(holder);
    } else if (std::string(c.what) == "full disk") {
      if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
      fs::create_directories(data);
      fs::create_symlink("/dev/full", data / orb::platform::SqlitePrefs::kFileName);
    } else {
      std::ofstream(dir / "blocker") << "a file where the folder should be";
      dataArg = (dir / "blocker" / "data").string();
    }
    const fs::path log = dir / "log.txt";
    fs::remove(log);
    const Outcome r = Game("--data-dir " + dataArg + " --locale " + c.locale + " --log " + log.string());
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_EQ(Lines(r.err), 1) << "said once:\n" << r.err;
    EXPECT_NE(r.err.find(c.stderrWords), std::string::npos) << r.err;
    const std::string logged = ReadFile(log);
    EXPECT_NE(logged.find("message box"), std::string::npos) << logged;
    EXPECT_NE(logged.find(c.playerWords), std::string::npos) << logged;
  }
}

TEST_F(StartupTest, AnEmptyDataFolderNameNeverMeansTheRealSavedGame) {
  // Were it taken as "use the default", this run would open (and seed) the
  // real saved game under HOME.
  const fs::path home = dir / "home";
  for (const char* name : {"\"\"", "\"  \""}) {
    SCOPED_TRACE(name);
    const Outcome r = Game(std::string("--headless --data-dir ") + name, "HOME=" + home.string() + " XDG_DATA_HOME=");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("--data-dir needs a folder"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(home / ".local/share/orbshrine")) << "the default folder was touched";
  }
}

// A folder the game cannot look into (no permission, or a symlink loop, which
// stops root as well) is reported by name; the game never aborts on it.
TEST_F(StartupTest, UnreadableFoldersAreReportedNotThrown) {
  fs::create_directory_symlink(dir / "loop-b", dir / "loop-a");
  fs::create_directory_symlink(dir / "loop-a", dir / "loop-b");
  const fs::path loop = dir / "loop-a";

  const fs::path log = dir / "log.txt";
  const Outcome game = Game("--headless --data-dir " + (dir / "data").string() + " --log " + log.string(),
                        "XDG_CONFIG_HOME=" + loop.string());
  EXPECT_EQ(game.code, 0) << game.err;
  EXPECT_NE(ReadFile(log).find("cannot read the settings folder " + (loop / "orbshrine").string()),
            std::string::npos)
      << ReadFile(log);

  const Outcome check = Game("--check-data --asset-dir " + (loop / "assets").string());
  EXPECT_EQ(check.code, 1) << check.err;
  EXPECT_EQ(Lines(check.err), 1) << check.err;
  EXPECT_NE(check.err.find((loop / "assets").string() + ": cannot read the asset folder"), std::string::npos)
      << check.err;
}

}  // namespace
