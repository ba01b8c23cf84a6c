// The saved game under kill -9: the real binary, headless, taps the main
// character as fast as it runs frames, and reports the stored score and
// affection after each tap. The runner answers a command only once what it
// did is committed, so whatever it reported must still be there after the
// process is killed at any moment, and the two keys of a tap (one change)
// must still agree.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Stored {
  int64_t score = -1;
  int64_t affection = -1;
};

class SaveKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("orb-savekill-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Starts the game on `dir` with `script`; reads its output lines, calling
  // `line` for each until it returns false, then kills the game with SIGKILL
  // (or lets it end when the script runs out).
  template <class F>
  void RunAndKill(const std::string& script, F&& line) {
    const std::string scriptFile = (dir / "script.txt").string();
    {
      FILE* f = std::fopen(scriptFile.c_str(), "w");
      ASSERT_TRUE(f);
      std::fputs(script.c_str(), f);
      std::fclose(f);
    }
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]), ::close(out[1]);
      const std::string bin = std::string(ORB_BINARY_DIR) + "/orbshrine";
      const std::string data = (dir / "data").string();
      ::execl(bin.c_str(), bin.c_str(), "--headless", "--data-dir", data.c_str(), "--seed", "7", "--script",
              scriptFile.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* r = ::fdopen(out[0], "r");
    char buf[256];
    bool killed = false;
    while (std::fgets(buf, sizeof buf, r)) {
      std::string l(buf);
      if (!l.empty() && l.back() == '\n') l.pop_back();
      if (!line(l)) {
        ::kill(pid, SIGKILL);
        killed = true;
        break;
      }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::fclose(r);
    if (killed) EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    else EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  Stored ReadBack() {
    Stored s;
    int n = 0;
    RunAndKill("pref SCORE\npref LOVE_VELKA\n", [&](const std::string& l) {
      (n++ == 0 ? s.score : s.affection) = std::stoll(l);
      return true;
    });
    return s;
  }

  fs::path dir;
};

TEST_F(SaveKillTest, NothingReportedIsLostAndATapIsNeverHalfStored) {
  // A played game with no network time: no orbs come, only taps move the score.
  const std::string seed =
      "pref-set FIRST_PLAY int 1\npref-set SCORE string 1000\npref-set LEVEL_VELKA int 1\n"
      "pref-set FCLT_TORO int 1\npref-set main_chara string VELKA\npref-set LOVE_VELKA string 0\n";
  std::string taps = "time-fail\n";
  for (int i = 0; i < 1500; ++i) taps += "activate ImageBonz\npref SCORE\npref LOVE_VELKA\n";
  std::mt19937 rng(20240101);
  Stored acked{1000, 0};
  for (int round = 0; round < 6; ++round) {
    // Killed after a number of reports that differs each round, while later
    // taps are in their frames.
    const int reportsBeforeKill = std::uniform_int_distribution<int>(2, 400)(rng) * 2;
    int reports = 0;
    Stored pending;
    RunAndKill((round == 0 ? seed : "") + taps, [&](const std::string& l) {
      const int64_t v = std::stoll(l);
      if (reports % 2 == 0) {
        pending.score = v;
      } else {
        pending.affection = v;
        acked = pending;
      }
      return ++reports < reportsBeforeKill;
    });
    const Stored disk = ReadBack();
    SCOPED_TRACE("round " + std::to_string(round) + ", reported score " + std::to_string(acked.score) +
                 " affection " + std::to_string(acked.affection));
    ASSERT_GE(disk.affection, acked.affection) << "a reported tap was lost";
    ASSERT_GE(disk.score, acked.score) << "reported points were lost";
    // Each tap after the last report adds one affection and 10 points (20 on a
    // critical tap): a score without its affection, or the reverse, breaks this.
    const int64_t more = disk.affection - acked.affection;
    EXPECT_GE(disk.score - acked.score, 10 * more);
    EXPECT_LE(disk.score - acked.score, 20 * more);
    EXPECT_EQ((disk.score - acked.score) % 10, 0);
    acked = disk;
  }
  EXPECT_GT(acked.affection, 20) << "the rounds tapped";
}

}  // namespace
