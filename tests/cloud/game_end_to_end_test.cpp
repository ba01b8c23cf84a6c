// The game's cloud screens end to end: the real orbshrine-cloud on loopback
// and the real game, headless, on two data folders (two devices). Each step
// is a script under tests/cloud/game/ that checks itself with expect lines;
// this test runs them in order, follows the reset mail's link in between,
// and looks for the passwords where they must not be.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "cloud_process.h"
#include "raw_http.h"
#include "stores.h"

namespace orb::cloud {
namespace {

namespace fs = std::filesystem;

struct Played {
  int code = -1;
  std::string out, err;
};

// orbshrine --headless on one device's folder with one script.
Played Play(const fs::path& work, const std::string& device, const std::string& script, const fs::path& settings,
         const std::string& locale = "en_US") {
  const fs::path out = work / (script + ".out"), err = work / (script + ".err");
  std::vector<std::string> argv = {std::string(ORB_BINARY_DIR) + "/orbshrine", "--headless",
                                   "--data-dir", (work / device).string(),
                                   "--settings", settings.string(),
                                   "--locale", locale,
                                   "--log", (work / (device + ".log")).string(),
                                   "--script", std::string(ORB_SOURCE_DIR) + "/tests/cloud/game/" + script + ".txt"};
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> c;
    for (auto& a : argv) c.push_back(a.data());
    c.push_back(nullptr);
    execv(c[0], c.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Played r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = testing::ReadFileText(out);
  r.err = testing::ReadFileText(err);
  return r;
}

fs::path Settings(const fs::path& work, const std::string& name, int port) {
  const fs::path p = work / name;
  std::ofstream(p) << "{\"cloud_address\": \"http://127.0.0.1:" << port << "\"}\n";
  return p;
}

// A loopback socket that takes connections and never answers.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 16);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port nothing listens on.
int ClosedPort() {
  SilentServer s;
  return s.port();
}

class GameEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orb-game-e2e-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    work_ = tmpl;
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(work_);
    else std::cerr << "kept " << work_ << " for a look\n";
  }
  void Step(const std::string& device, const std::string& script, const fs::path& settings,
            const std::string& locale = "en_US") {
    const Played r = Play(work_, device, script, settings, locale);
    EXPECT_EQ(r.code, 0) << script << ":\n" << r.err << r.out;
  }
  fs::path work_;
};

TEST_F(GameEndToEnd, TwoDevicesBackUpAndRestoreThroughTheRealService) {
  testing::TempStore store("sqlite");
  CloudProcess server(store.dir() / "cloud.log", {"--data-dir", store.dir().string()});
  const int port = server.Port();
  ASSERT_GT(port, 0) << server.Log();
  const fs::path settings = Settings(work_, "settings.json", port);

  // A makes an account and backs up; B restores it twice, then is refused;
  // a new backup from A lets B restore again.
  Step("A", "a1_create_and_back_up", settings);
  Step("B", "b1_restore_twice", settings);
  Step("A", "a2_back_up_again", settings);
  Step("B", "b2_restore_again", settings);
  // A asks for a reset mail, in Japanese.
  Step("A", "a3_reset_password", settings, "ja_JP");
  ASSERT_FALSE(HasFailure());

  std::vector<fs::path> mails;
  for (const auto& e : fs::directory_iterator(store.dir() / "outbox")) mails.push_back(e.path());
  ASSERT_EQ(mails.size(), 1u);
  const std::string mail = testing::ReadFileText(mails[0]);
  EXPECT_NE(mail.find("To: <miko@shrine.example.org>"), std::string::npos);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(mail, m, std::regex("/reset\\?token=([A-Za-z0-9_-]+)&lang=ja"))) << mail;
  const std::string form = "token=" + m[1].str() + "&lang=ja&password=Hayate2027&password2=Hayate2027";
  const std::string type = "Content-Type: application/x-www-form-urlencoded\r\n";
  EXPECT_EQ(testing::RawRequest(port, "POST", "/reset", type, form).status, 200);
  // The link works once.
  EXPECT_EQ(testing::RawRequest(port, "POST", "/reset", type, form).status, 404);
  Step("B", "b3_new_password", settings);

  // What was typed into the password fields shows nowhere in the clear.
  for (const fs::path& p : {store.dir() / "cloud.log", store.dir() / "cloud.db", work_ / "A.log", work_ / "B.log",
                            work_ / "a1_create_and_back_up.out", work_ / "b1_restore_twice.out"}) {
    const std::string text = testing::ReadFileText(p);
    for (const char* secret : {"Kagura2026", "Kagura1999", "Kagura0000", "Hayate2027"})
      EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << p;
  }
}

TEST_F(GameEndToEnd, AServiceThatNeverAnswersAndNoNetworkGiveTheTimeOutMessages) {
  SilentServer silent;
  Step("C", "unanswered", Settings(work_, "silent.json", silent.port()));
  Step("D", "no_network", Settings(work_, "closed.json", ClosedPort()));
}

}  // namespace
}  // namespace orb::cloud
