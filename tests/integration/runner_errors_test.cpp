// Bad input to the headless runner: a clear one-line error with the script
// line, and a non-zero exit, never a crash.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Runs the game binary through a shell and compares its exit code and combined output with what a
// bad script, a bad option or a busy data folder should give. RunGame covers the script cases: it
// writes the script to a fresh folder, runs it there and returns a RunResult. The option and
// second-copy tests build their own commands, since they need a missing script or two processes at
// once. Exit codes tell the failures apart: 1 for a script error, 2 for a bad start, 3 for a
// folder in use.
struct RunResult {
  int exitCode;
  std::string output;  // stdout and stderr together
};

RunResult RunGame(const std::string& args, const std::string& script) {
  // Numbers the runs within this process, so each one starts with an empty data folder and no
  // preferences from the run before.
  static int counter = 0;
  const auto dir = std::filesystem::temp_directory_path() / ("orb-runner-" + std::to_string(::getpid()) + "-" +
                                                             std::to_string(counter++));
  std::filesystem::create_directories(dir);
  const auto scriptFile = dir / "script.txt";
  // The temporary stream closes at the end of the statement, so the script is fully on disk before
  // the game starts.
  std::ofstream(scriptFile) << script;
  const std::string cmd = std::string(ORB_BINARY_DIR) + "/orbshrine --headless --data-dir " + (dir / "data").string() +
                          " " + args + " --script " + scriptFile.string() + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  RunResult r{-1, {}};
  char buf[512];
  while (p && std::fgets(buf, sizeof buf, p)) r.output += buf;
  const int status = p ? ::pclose(p) : -1;
  // Death by a signal becomes 128 plus its number, as shells report it, so a crash cannot pass for
  // the expected 1. If popen failed, the status of -1 comes out as 255 on Linux.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::filesystem::remove_all(dir);
  return r;
}

TEST(RunnerErrors, BadInputIsReportedWithItsLine) {
  struct Case {
    const char* what;
    std::string script;
    std::string message;
  } cases[] = {
      {"unknown command", "pref SCORE\nfly away\n", "line 2: unknown command \"fly\""},
      {"no such object", "scene\npress NoSuchButton\n", "line 2: press: no object NoSuchButton"},
      {"hidden object", "pref-set FIRST_PLAY int 1\npress CanvasError\n", "line 2: press: CanvasError is not active"},
      {"ambiguous path", "pref-set FIRST_PLAY int 1\ntext Icon\n", "line 2: text: Icon matches 8 objects"},
      {"malformed path", "pref-set FIRST_PLAY int 1\ntext CanvasGame//TextScore\n", "line 2: text: empty name in path"},
      {"not a button", "pref-set FIRST_PLAY int 1\npress CanvasGame/TextScore\n", "is not a button or a toggle"},
      {"disabled button", "pref-set FIRST_PLAY int 1\npress ButtonLv100\n", "line 2: press: ButtonLv100 is not interactable"},
      {"bad number", "frames many\n", "line 1: frames: usage: frames N"},
      {"bad pref type", "pref-set SCORE long 5\n", "line 1: pref-set: the type must be int, float or string"},
      {"too few orbs", "pref-set FIRST_PLAY int 1\ntouch-orb blue 3\n", "only 0 blue orbs are waiting"},
      {"unknown orb kind", "pref-set FIRST_PLAY int 1\ntouch-orb pink\n", "unknown orb kind \"pink\""},
      {"open quote", "text \"CanvasGame\n", "line 1: unterminated quote"},
  };
  for (const Case& c : cases) {
    const RunResult r = RunGame("", c.script);
    EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << "\n" << r.output;
  }
}

TEST(RunnerErrors, MissingScriptAndBadOptions) {
  const std::string bin = std::string(ORB_BINARY_DIR) + "/orbshrine";
  // These fail before any script command runs, hence code 2 instead of the 1 a script error gives.
  struct Case {
    std::string args;
    int code;
    std::string message;
  } cases[] = {
      {"--headless --data-dir /tmp/orb-none-" + std::to_string(::getpid()) + " --script /nonexistent/script.txt", 2,
       "cannot read the script /nonexistent/script.txt"},
      {"--headless --tz-offset 9", 2, "--tz-offset takes +HH:MM"},
      {"--frobnicate", 2, "unknown option --frobnicate"},
      {"--headless --seed", 2, "--seed needs a value"},
  };
  for (const Case& c : cases) {
    FILE* p = ::popen((bin + " " + c.args + " 2>&1").c_str(), "r");
    std::string out;
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    const int status = ::pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), c.code) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
  }
}

TEST(RunnerErrors, ASecondCopyOnTheSameDataFolderIsRefused) {
  const auto dir = std::filesystem::temp_directory_path() / ("orb-second-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "data");
  const auto fifo = dir / "script.fifo";
  // Opening a FIFO for reading blocks until a writer opens it, which holds the first copy at a
  // known point for as long as the test needs.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string bin = std::string(ORB_BINARY_DIR) + "/orbshrine --headless --data-dir " + (dir / "data").string();
  // The first copy holds the folder while it waits for its script to open.
  FILE* first = ::popen((bin + " --script " + fifo.string() + " > /dev/null 2>&1").c_str(), "r");
  ASSERT_NE(first, nullptr);
  // Wait until it holds the folder's lock: then we cannot take it ourselves.
  const auto lockFile = dir / "data" / "prefs.sqlite3.lock";
  bool held = false;
  for (int i = 0; i < 200 && !held; ++i) {
    // Without O_CREAT this fails until the game has made the file, so the probe never creates the
    // lock file itself.
    const int fd = ::open(lockFile.c_str(), O_RDONLY);
    if (fd >= 0) {
      // LOCK_NB makes flock fail at once when another process has the lock, and that failure is
      // the sign being waited for. With 200 tries 25 ms apart, the wait lasts about 5 seconds.
      held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
      ::close(fd);  // also drops our lock when we got it
    }
    if (!held) ::usleep(25 * 1000);
  }
  std::string out;
  int code = -1;
  if (held) {
    // Standard input is /dev/null, so a second copy that wrongly got past the lock would read an
    // empty script and end, not hang the test.
    FILE* second = ::popen((bin + " 2>&1 < /dev/null").c_str(), "r");
    char buf[512];
    while (std::fgets(buf, sizeof buf, second)) out += buf;
    code = WEXITSTATUS(::pclose(second));
  }
  // Let the first copy read an empty script and end; never block if it has gone.
  const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  // Opening and closing the write end without writing gives the first copy an end of file. If it
  // has already gone, the non-blocking open fails and there is nothing to close.
  if (w >= 0) ::close(w);
  ::pclose(first);
  std::filesystem::remove_all(dir);
  // Checked only after the first copy has ended and the folder is gone, so a failure here leaves
  // nothing behind.
  ASSERT_TRUE(held) << "the first copy never took the data folder";
  EXPECT_EQ(code, 3) << out;
  EXPECT_NE(out.find("already running"), std::string::npos) << out;
}

TEST(RunnerErrors, PreferenceEditsAloneNeverStartTheGame) {
  // The score is stored as a string on purpose: it must be printed back as written, and reading
  // FIRST_PLAY must not create it.
  const RunResult r = RunGame("", "pref-set SCORE string 5\npref SCORE\npref FIRST_PLAY\n");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Had the game started, first-play seeding would have reset the score to 100.
  EXPECT_EQ(r.output, "5\n(absent)\n");
}

}  // namespace
