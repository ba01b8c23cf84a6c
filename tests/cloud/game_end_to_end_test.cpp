// The game's cloud screens end to end: the real orbshrine-cloud on loopback
// and the real game, headless, on two data folders (two devices). Each step
// is a script under tests/cloud/game/ that checks itself with expect lines;
// this test runs them in order, follows the reset mail's link in between,
// and looks for the passwords where they must not be. The stories of a
// newer game that a stale device must not overwrite, of two devices backing
// up at once and of an account deleted through the game run on SQLite and
// on PostgreSQL.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

// orbshrine --headless on one device's folder with one script, started; Finish waits for it.
pid_t Launch(const fs::path& work, const std::string& device, const std::string& script, const fs::path& settings,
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
  return pid;
}

Played Finish(const fs::path& work, pid_t pid, const std::string& script) {
  int status = 0;
  waitpid(pid, &status, 0);
  Played r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = testing::ReadFileText(work / (script + ".out"));
  r.err = testing::ReadFileText(work / (script + ".err"));
  return r;
}

Played Play(const fs::path& work, const std::string& device, const std::string& script, const fs::path& settings,
            const std::string& locale = "en_US") {
  return Finish(work, Launch(work, device, script, settings, locale), script);
}

// How many rows of `table` belong to the account; -1 when the store cannot be read.
int64_t AccountRows(const testing::TempStore& store, const std::string& table, const std::string& accountId) {
  const std::string column = table == "accounts" ? "id" : "account_id";
  const std::string sql = "SELECT COUNT(*) FROM " + table + " WHERE " + column + " = " +
                          (store.kind() == "sqlite" ? "?1" : "$1");
  int64_t n = -1;
  if (store.kind() == "sqlite") {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2((store.dir() / "cloud.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, accountId.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
  }
  PGconn* c = PQconnectdb(store.url().c_str());
  const char* values[] = {accountId.c_str()};
  PGresult* r = PQexecParams(c, sql.c_str(), 1, nullptr, values, nullptr, nullptr, 0);
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) n = std::stoll(PQgetvalue(r, 0, 0));
  PQclear(r);
  PQfinish(c);
  return n;
}

// The account's id, from its sign-in ("" when it has none).
std::string SignInId(int port, const std::string& email, const std::string& password) {
  const testing::RawAnswer r =
      testing::RawRequest(port, "POST", "/v1/sessions", "Content-Type: application/json\r\n",
                          "{\"email\":\"" + email + "\",\"password\":\"" + password + "\"}");
  const auto body = nlohmann::json::parse(r.body, nullptr, false);
  return r.status == 200 && body.is_object() && body.contains("userId") ? body["userId"].get<std::string>() : "";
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

class GameEndToEndOnEachStore : public GameEndToEnd, public ::testing::WithParamInterface<std::string> {
 protected:
  // The backend on a fresh store of this run's kind; false (the test skips) when there is none here.
  bool StartBackend() {
    store_ = std::make_unique<testing::TempStore>(GetParam());
    if (store_->url().empty()) return false;
    server_ = std::make_unique<CloudProcess>(store_->dir() / "cloud.log",
                                             std::vector<std::string>{"--data-dir", store_->dir().string(), "--db",
                                                                      store_->url()});
    port_ = server_->Port();
    settings_ = Settings(work_, "settings.json", port_);
    return true;
  }
  std::unique_ptr<testing::TempStore> store_;
  std::unique_ptr<CloudProcess> server_;
  int port_ = 0;
  fs::path settings_;
};

TEST_P(GameEndToEndOnEachStore, AStaleDeviceNeverOverwritesANewerGameAndAnAccountIsDeletedWithItsBackups) {
  if (!StartBackend()) GTEST_SKIP() << "no " << GetParam() << " store here";
  ASSERT_GT(port_, 0) << server_->Log();
  // A backs up a big game; B, with a small one, is asked and keeps the
  // cloud's, restores it instead (its own kept locally); A backs up again
  // over its own game with one restore spent, asking nothing; B restores
  // the older backup from the list; A deletes the account.
  Step("A", "c1_newer_game", settings_);
  Step("B", "c2_stale_device", settings_);
  Step("A", "c3_own_game_again", settings_);
  Step("B", "c4_older_backup", settings_);
  ASSERT_FALSE(HasFailure());
  const std::string id = SignInId(port_, "kannushi@shrine.example.org", "Kagura2026");
  ASSERT_FALSE(id.empty());
  const char* tables[] = {"accounts", "sessions", "records", "record_history", "device_keys"};
  for (const char* t : tables) EXPECT_GT(AccountRows(*store_, t, id), 0) << t;
  Step("A", "c6_delete_account", settings_);
  for (const char* t : tables) EXPECT_EQ(AccountRows(*store_, t, id), 0) << t;
  EXPECT_EQ(SignInId(port_, "kannushi@shrine.example.org", "Kagura2026"), "");
}

TEST_P(GameEndToEndOnEachStore, OfTwoDevicesBackingUpAtOnceOneIsAsked) {
  if (!StartBackend()) GTEST_SKIP() << "no " << GetParam() << " store here";
  ASSERT_GT(port_, 0) << server_->Log();
  ASSERT_EQ(testing::RawRequest(port_, "POST", "/v1/accounts", "Content-Type: application/json\r\n",
                                R"({"email":"together@shrine.example.org","password":"Kagura2026"})")
                .status,
            201);
  // Both first backups to the same empty account, from two processes at the same moment.
  const pid_t pa = Launch(work_, "D", "c5_at_once", settings_);
  // The second one's files take another name.
  fs::create_directories(work_ / "second");
  const pid_t pb = Launch(work_ / "second", "E", "c5_at_once", settings_);
  const Played first = Finish(work_, pa, "c5_at_once"), second = Finish(work_ / "second", pb, "c5_at_once");
  ASSERT_EQ(first.code, 0) << first.err;
  ASSERT_EQ(second.code, 0) << second.err;
  const std::string done = "The backup is complete. Execute the restoration on the transfer destination terminal.";
  auto told = [&](const Played& p) { return p.out.find(done) != std::string::npos; };
  // The scene's tree: the question's canvas is shown or "(inactive)".
  auto asked = [](const Played& p) {
    const std::string name = "\nCanvasBackupConflict";
    const auto at = p.out.find(name);
    return at != std::string::npos && p.out.compare(at, name.size() + 11, name + " (inactive)") != 0;
  };
  EXPECT_NE(told(first), told(second)) << first.out.substr(0, 300) << second.out.substr(0, 300);
  EXPECT_NE(asked(first), asked(second));
  EXPECT_EQ(told(first), !asked(first));
}

std::string StoreName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }
INSTANTIATE_TEST_SUITE_P(Stores, GameEndToEndOnEachStore, ::testing::Values("sqlite", "postgres"), StoreName);

TEST_F(GameEndToEnd, AServiceThatNeverAnswersAndNoNetworkGiveTheTimeOutMessages) {
  SilentServer silent;
  Step("C", "unanswered", Settings(work_, "silent.json", silent.port()));
  Step("D", "no_network", Settings(work_, "closed.json", ClosedPort()));
}

}  // namespace
}  // namespace orb::cloud
