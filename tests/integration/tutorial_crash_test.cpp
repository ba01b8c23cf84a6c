// The tutorial cut short the hard way: the real game, its first start in the
// middle of the tutorial, killed. The saved game is the one the first start
// seeded, nothing of the practice, and the next start runs the tutorial again
// from its first line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

const std::string kBin = std::string(ORB_BINARY_DIR) + "/orbshrine";

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct TempDir {
  TempDir() {
    path = fs::temp_directory_path() / ("orb-tutorial-crash-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// The game reading its commands from a pipe that stays open, so it waits,
// mid-tutorial, for the next one.
class Game {
 public:
  Game(const fs::path& data, const fs::path& out) : out_(out) {
    int in[2];
    if (pipe(in) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      close(in[1]);
      execl(kBin.c_str(), kBin.c_str(), "--headless", "--data-dir", data.c_str(), "--locale", "en_US", "--script", "-",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    in_ = in[1];
  }
  ~Game() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  void Send(const std::string& lines) { ASSERT_EQ(write(in_, lines.data(), lines.size()), static_cast<ssize_t>(lines.size())); }
  // Waits until the game has printed `text` (it has run every command
  // before it); false if it ends first.
  bool Printed(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
      if (ReadAll(out_).find(text) != std::string::npos) return true;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  int Kill() {
    if (pid_ <= 0) return 0;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  fs::path out_;
  pid_t pid_ = -1;
  int in_ = -1;
};

std::string RunScript(const fs::path& data, const std::string& script, const fs::path& dir) {
  std::ofstream(dir / "check.txt") << script;
  const std::string cmd = kBin + " --headless --locale en_US --data-dir " + data.string() + " --script " +
                          (dir / "check.txt").string() + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (p && std::fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  return out;
}

TEST(TutorialCrash, AKillMidwayLeavesTheSeededGameAndTheTutorialStartsOver) {
  TempDir dir;
  const fs::path data = dir.path / "data";
  {
    Game game(data, dir.path / "out.txt");
    std::string touches;
    for (int i = 0; i < 8; ++i) touches += "touch CanvasGame/ImageTouchScreen\n";
    game.Send("time 1704034800\nframes 2\n" + touches + "press ButtonMenu\n");
    for (int i = 0; i < 2; ++i) game.Send("touch CanvasMenu/ImageTouchScreen\n");
    game.Send("press CanvasMenu/Content/*[0]/Button\n");
    for (int i = 0; i < 8; ++i) game.Send("touch CanvasMenu/ImageTouchScreen\n");
    game.Send("press CanvasMenu/ButtonRtn\n");
    for (int i = 0; i < 5; ++i) game.Send("touch CanvasGame/ImageTouchScreen\n");
    // The practice purchase made and the ten practice orbs out.
    game.Send("text CanvasGame/TextScore\ntext CanvasGame/ImageTutorialMsgBox/Text\n");
    ASSERT_TRUE(game.Printed("P：0\nGo on, collect them all!")) << ReadAll(dir.path / "out.txt");
    const int status = game.Kill();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }
  const std::string seeded = RunScript(data,
                                 "pref FIRST_PLAY\npref SCORE\npref LEVEL_VELKA\npref FCLT_TORO\npref main_chara\n"
                                 "pref TICKET_CNT\npref LOVE_VELKA\n",
                                 dir.path);
  EXPECT_EQ(seeded, "(absent)\n100\n1\n1\nVELKA\n(absent)\n(absent)\n");
  const std::string again =
      RunScript(data, "time 1704034900\nframes 2\nscene\ntext CanvasGame/ImageTutorialMsgBox/Text\ntext CanvasGame/TextScore\n",
          dir.path);
  EXPECT_EQ(again, "TutorialScene\nWelcome to Orb Shrine! I'm Velka, the apprentice maiden here.\nP：100\n");
}

}  // namespace
