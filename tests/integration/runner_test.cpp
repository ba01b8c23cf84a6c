// The headless runner as a script author meets it: bad input gives a clear
// one-line error with the script line and a non-zero exit, never a crash; the
// pointer reaches only what a finger could; a script can check itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

struct RunResult {
  int exitCode;
  std::string output;  // stdout and stderr together
};

const std::string kBin = std::string(ORB_BINARY_DIR) + "/orbshrine";

// A shell command line; stdout and stderr together.
RunResult RunShell(const std::string& cmd) {
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  RunResult r{-1, {}};
  char buf[512];
  while (p && std::fgets(buf, sizeof buf, p)) r.output += buf;
  const int status = p ? ::pclose(p) : -1;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// A fresh folder for one run, removed with it.
struct TempDir {
  TempDir() {
    static int counter = 0;
    path = std::filesystem::temp_directory_path() /
           ("orb-runner-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
  std::filesystem::path path;
};

// The script runs from a file; `prefix` goes before the binary (a shell setup).
RunResult RunGame(const std::string& args, const std::string& script, const std::string& prefix = "") {
  TempDir dir;
  std::ofstream(dir / "script.txt") << script;
  return RunShell(prefix + kBin + " --headless --data-dir " + (dir / "data") + " " + args + " --script " +
                  (dir / "script.txt"));
}

// A played game on the play screen, network time answering.
const std::string kPlaying = "time 1704034800\npref-set FIRST_PLAY int 1\nframes 2\n";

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
      {"not a button", "pref-set FIRST_PLAY int 1\npress CanvasGame/TextScore\n", "is not a button, toggle or text input"},
      {"disabled button", "pref-set FIRST_PLAY int 1\npress ButtonLv100\n", "line 2: press: ButtonLv100 is not interactable"},
      {"bad number", "frames many\n", "line 1: frames: usage: frames N"},
      {"bad pref type", "pref-set SCORE long 5\n", "line 1: pref-set: the type must be int, float or string"},
      {"too few orbs", "pref-set FIRST_PLAY int 1\ntouch-orb blue 3\n", "only 0 blue orbs are waiting"},
      {"unknown orb kind", "pref-set FIRST_PLAY int 1\ntouch-orb pink\n", "unknown orb kind \"pink\""},
      {"open quote", "text \"CanvasGame\n", "line 1: unterminated quote"},
      // A finger cannot press through the facility screen to the menu bar below it.
      {"covered button", kPlaying + "press ButtonMenu\npress ButtonConfig\n",
       "line 5: press: ButtonConfig is covered by CanvasMenu/ButtonRtn"},
      {"covered touch", kPlaying + "press ButtonMenu\ntouch CanvasGame/ButtonMenu\n",
       "line 5: touch: CanvasGame/ButtonMenu is covered by CanvasMenu"},
      {"row below the fold", "pref-set SCORE string 9999999\n" + kPlaying + "press ButtonMenu\npress CanvasMenu/Content/*[9]/Button\n",
       "line 6: press: CanvasMenu/Content/*[9]/Button is outside the visible part of CanvasMenu/ScrollView; "
       "scroll it into view"},
      {"scroll outside a list", kPlaying + "scroll ButtonMenu 100\n", "line 4: scroll: ButtonMenu is not in a scroll view"},
      {"no such item", kPlaying + "press ButtonConfig\nselect CanvasConfig/DropdownLanguage 4\n",
       "line 5: select: CanvasConfig/DropdownLanguage has 4 items: INDEX runs from 0 to 3"},
      {"select on a button", kPlaying + "select ButtonConfig 0\n", "line 4: select: ButtonConfig is not a drop-down"},
      {"wait beyond the frame counter", "wait 1.6e17\n", "line 1: wait: 1.6e17 seconds is more frames than"},
      {"expectation not met", "pref lang\nexpect en\n", "line 2: expect: printed \"(absent)\", expected \"en\""},
      {"expectation beyond the output", "pref lang\nexpect (absent)\nexpect more\n",
       "line 3: expect: nothing more was printed (expected \"more\")"},
  };
  for (const Case& c : cases) {
    const RunResult r = RunGame("", c.script);
    EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << "\n" << r.output;
  }
}

TEST(RunnerErrors, UnreadableScriptsAndBadOptions) {
  TempDir dir;
  const std::string data = " --data-dir " + (dir / "data");
  struct Case {
    std::string command;
    int code;
    std::string message;
  } cases[] = {
      {kBin + " --headless" + data + " --script /nonexistent/script.txt", 2,
       "cannot read the script /nonexistent/script.txt: No such file or directory"},
      // Neither a folder nor an unreadable standard input is an empty script.
      {kBin + " --headless" + data + " --script " + dir.path.string(), 2, "it is a folder"},
      {kBin + " --headless" + data + " --script - < " + dir.path.string(), 2,
       "cannot read the script standard input: it is a folder"},
      {kBin + " --headless" + data + " <&-", 2, "cannot read the script standard input: it is closed"},
      // A named settings file replaces the player's own; a wrong name must not go unnoticed.
      {kBin + " --headless" + data + " --settings /nonexistent/settings.json < /dev/null", 2,
       "cannot read the settings file /nonexistent/settings.json: No such file or directory"},
      {kBin + " --headless" + data + " --settings " + dir.path.string() + " < /dev/null", 2,
       "cannot read the settings file " + dir.path.string() + ": it is a folder"},
      {kBin + " --headless --tz-offset 9", 2, "--tz-offset takes +HH:MM"},
      {kBin + " --frobnicate", 2, "unknown option --frobnicate"},
      {kBin + " --headless --seed", 2, "--seed needs a value"},
  };
  for (const Case& c : cases) {
    const RunResult r = RunShell(c.command);
    EXPECT_EQ(r.exitCode, c.code) << c.command << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.command << "\n" << r.output;
  }
}

TEST(Runner, AScriptOnStandardInputRuns) {
  TempDir dir;
  const RunResult r = RunShell("printf 'pref-set lang string en\\npref lang\\n' | " + kBin + " --headless --data-dir " +
                               (dir / "data") + " --script -");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "en\n");
}

TEST(RunnerErrors, AScreenshotThatCannotBeWrittenWholeFailsAndLeavesNothing) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string prefix;  // shell setup before the game
    std::string target;
    std::string message;
  } cases[] = {
      // The file size limit stands in for a full disk: the picture (some
      // hundred kilobytes) does not fit, the saved game (a few) does.
      {"no room for the whole picture", "trap '' XFSZ; ulimit -f 64; ", dir / "shot.png", "File too large"},
      {"a device that is always full", "", "/dev/full", "No space left on device"},
  };
  for (const Case& c : cases) {
    const RunResult r = RunGame("", kPlaying + "screenshot " + c.target + "\n", c.prefix);
    EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find("line 4: screenshot: screenshot failed: cannot write " + c.target + ": " + c.message),
              std::string::npos)
        << c.what << "\n" << r.output;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "shot.png")) << "a partial picture was left behind";
  // What is not a regular file is written to, never removed.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST(RunnerErrors, ASecondCopyOnTheSameDataFolderIsRefused) {
  const auto dir = std::filesystem::temp_directory_path() / ("orb-second-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "data");
  const auto fifo = dir / "script.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string bin = std::string(ORB_BINARY_DIR) + "/orbshrine --headless --data-dir " + (dir / "data").string();
  // The first copy holds the folder while it waits for its script to open.
  FILE* first = ::popen((bin + " --script " + fifo.string() + " > /dev/null 2>&1").c_str(), "r");
  ASSERT_NE(first, nullptr);
  // Wait until it holds the folder's lock: then we cannot take it ourselves.
  const auto lockFile = dir / "data" / "prefs.sqlite3.lock";
  bool held = false;
  for (int i = 0; i < 200 && !held; ++i) {
    const int fd = ::open(lockFile.c_str(), O_RDONLY);
    if (fd >= 0) {
      held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
      ::close(fd);  // also drops our lock when we got it
    }
    if (!held) ::usleep(25 * 1000);
  }
  std::string out;
  int code = -1;
  if (held) {
    FILE* second = ::popen((bin + " 2>&1 < /dev/null").c_str(), "r");
    char buf[512];
    while (std::fgets(buf, sizeof buf, second)) out += buf;
    code = WEXITSTATUS(::pclose(second));
  }
  // Let the first copy read an empty script and end; never block if it has gone.
  const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (w >= 0) ::close(w);
  ::pclose(first);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(held) << "the first copy never took the data folder";
  EXPECT_EQ(code, 3) << out;
  EXPECT_NE(out.find("already running"), std::string::npos) << out;
}

// --echo prints the script with what each command printed as expect lines:
// that output runs as a script of its own and passes, and echoes unchanged.
TEST(Runner, EchoRecordsAScriptThatChecksItself) {
  TempDir dir;
  const std::string script = "# the menu caption and a stored value\n" + kPlaying +
                             "text ButtonMenu/Caption\n\npref-set VOL_SE float -6.5\npref VOL_SE\n"
                             "expect this stale line is recorded afresh\ntree CanvasGame/PanelOrbRed\n";
  std::ofstream(dir / "script.txt") << script;
  const std::string run = kBin + " --headless --locale en_US --data-dir ";
  const RunResult first = RunShell(run + (dir / "d1") + " --echo --script " + (dir / "script.txt"));
  ASSERT_EQ(first.exitCode, 0) << first.output;
  EXPECT_NE(first.output.find("text ButtonMenu/Caption\nexpect Shrine\n\npref-set VOL_SE float -6.5\n"
                              "pref VOL_SE\nexpect -6.5\ntree CanvasGame/PanelOrbRed\nexpect PanelOrbRed"),
            std::string::npos)
      << first.output;
  EXPECT_EQ(first.output.find("stale"), std::string::npos) << first.output;
  std::ofstream(dir / "recorded.txt") << first.output;
  const RunResult replay = RunShell(run + (dir / "d2") + " --script " + (dir / "recorded.txt"));
  EXPECT_EQ(replay.exitCode, 0) << replay.output;
  const RunResult again = RunShell(run + (dir / "d3") + " --echo --script " + (dir / "recorded.txt"));
  EXPECT_EQ(again.output, first.output);
}

// Scripts in a folder of their own: `files` maps a path under it to its text;
// "main.txt" is the script that runs.
RunResult RunFiles(const TempDir& dir, const std::map<std::string, std::string>& files, const std::string& args = "") {
  for (const auto& [name, text] : files) {
    std::filesystem::create_directories((dir.path / name).parent_path());
    std::ofstream(dir / name) << text;
  }
  return RunShell(kBin + " --headless --data-dir " + (dir / "data") + " " + args + " --script " + (dir / "main.txt"));
}

const std::string kTable = "No\tEnglish\tJapanese\nr1\ten\tjp\nr2\t\t\n";

// An included script runs where the include stands, finds what it names from
// its own folder, and passes values on; a table's cells check printed lines.
TEST(Runner, IncludedScriptsRunInPlaceWithTheValuesTheyAreGiven) {
  TempDir dir;
  const std::map<std::string, std::string> files = {
      {"main.txt", "table t parts/t.tsv\ninclude parts/seed.txt key=lang value=en\npref lang\n"
                   "expect-cell t r1 English\n"},
      {"parts/seed.txt", "pref-set ${key} string ${value}\ninclude check.txt key=${key}\n"},
      {"parts/check.txt", "pref ${key}\nexpect en\n"},
      {"parts/t.tsv", kTable},
  };
  const RunResult r = RunFiles(dir, files);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "en\nen\n");

  // --echo spells the included lines out, with their values, so the
  // recording runs by itself.
  const RunResult echo = RunFiles(dir, files, "--echo");
  ASSERT_EQ(echo.exitCode, 0) << echo.output;
  EXPECT_NE(echo.output.find("# include parts/seed.txt key=lang value=en\npref-set lang string en\n"
                             "# include check.txt key=lang\npref lang\nexpect en\n"),
            std::string::npos)
      << echo.output;
  std::ofstream(dir / "recorded.txt") << echo.output;
  const RunResult replay =
      RunShell(kBin + " --headless --data-dir " + (dir / "d2") + " --script " + (dir / "recorded.txt"));
  EXPECT_EQ(replay.exitCode, 0) << replay.output;
}

TEST(RunnerErrors, IncludesAndTablesNameTheFileAndLineThatFailed) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::string message;
  } cases[] = {
      {"an expectation in an included script", {{"main.txt", "frames 0\ninclude a.txt\n"}, {"a.txt", "pref lang\nexpect en\n"}},
       "line 2: include: a.txt line 2: expect: printed \"(absent)\", expected \"en\""},
      {"two includes deep", {{"main.txt", "include a/b.txt\n"}, {"a/b.txt", "include c.txt\n"}, {"a/c.txt", "fly\n"}},
       "line 1: include: a/b.txt line 1: include: c.txt line 1: unknown command \"fly\""},
      {"a missing script", {{"main.txt", "include nope.txt\n"}}, "line 1: include: cannot read the script "},
      {"a script that includes itself", {{"main.txt", "include a.txt\n"}, {"a.txt", "include a.txt\n"}},
       "includes nest more than 16 deep (does a.txt include itself?)"},
      {"a value not given", {{"main.txt", "include a.txt\n"}, {"a.txt", "pref ${key}\n"}},
       "line 1: include: a.txt line 1: ${key} is not given"},
      {"a value at the top", {{"main.txt", "pref ${key}\n"}}, "line 1: ${key} is not given"},
      {"a value without a name", {{"main.txt", "include a.txt key\n"}, {"a.txt", "\n"}},
       "line 1: include: \"key\" is not NAME=VALUE"},
      {"a cell not printed", {{"main.txt", "table t t.tsv\npref lang\nexpect-cell t r1 English\n"}, {"t.tsv", kTable}},
       "line 3: expect-cell: printed \"(absent)\", expected \"en\" (t row r1, English)"},
      {"an empty cell", {{"main.txt", "table t t.tsv\npref lang\nexpect-cell t r2 Japanese\n"}, {"t.tsv", kTable}},
       "line 3: expect-cell: printed \"(absent)\", expected \"\" (t row r2, Japanese)"},
      {"no such row", {{"main.txt", "table t t.tsv\npref lang\nexpect-cell t r9 English\n"}, {"t.tsv", kTable}},
       "line 3: expect-cell: table t has no row r9"},
      {"no such column", {{"main.txt", "table t t.tsv\npref lang\nexpect-cell t r1 Klingon\n"}, {"t.tsv", kTable}},
       "line 3: expect-cell: table t has no column Klingon"},
      {"no such table", {{"main.txt", "pref lang\nexpect-cell t r1 English\n"}},
       "line 2: expect-cell: no table t"},
      {"a row short of fields", {{"main.txt", "table t t.tsv\n"}, {"t.tsv", "No\tEnglish\nr1\n"}},
       "t.tsv line 2 has 1 fields, its header 2"},
      {"a row twice", {{"main.txt", "table t t.tsv\n"}, {"t.tsv", "No\tEnglish\nr1\ta\nr1\tb\n"}},
       "t.tsv line 3: a second row r1"},
      {"a missing table", {{"main.txt", "table t none.tsv\n"}}, "line 1: table: cannot read "},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const RunResult r = RunFiles(dir, c.files);
    EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << "\n" << r.output;
  }
}

TEST(RunnerErrors, PreferenceEditsAloneNeverStartTheGame) {
  const RunResult r = RunGame("", "pref-set SCORE string 5\npref SCORE\npref FIRST_PLAY\n");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Had the game started, first-play seeding would have reset the score to 100.
  EXPECT_EQ(r.output, "5\n(absent)\n");
}

}  // namespace
