// The store's clock and the store going away: copies whose clocks disagree
// still agree on what expired (the database's clock is the one that counts),
// and a PostgreSQL that drops its connections or stops answering costs the
// service seconds and 503s, never hung requests or a lost write.
#include <signal.h>
#include <stdlib.h>
#include <dirent.h>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cloud/db.h"
#include "service_fixture.h"
#include "stores.h"

namespace orb::cloud {
namespace {

using fixture::HeaderOf;
using nlohmann::json;

double SystemSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class StoreClock : public fixture::ServiceTest {};

TEST_P(StoreClock, SessionsOfOneCopyHoldOnAnotherWhoseClockIsAnHourAhead) {
  // Two copies on the store's own clock; the second's machine runs 61
  // minutes fast (sessions here live an hour).
  fixture::Service a(temp_->url(), outbox(), nullptr, SystemSeconds);
  fixture::Service b(temp_->url(), outbox(), nullptr, [] { return SystemSeconds() + 61 * 60; });
  ASSERT_NE(a.store, nullptr);
  ASSERT_NE(b.store, nullptr);
  EXPECT_LE(std::abs(a.store->Now() - b.store->Now()), 1);
  EXPECT_LE(std::abs(static_cast<double>(a.store->Now()) - SystemSeconds()), 2);

  ASSERT_EQ(Call("POST", "/v1/accounts", R"({"email":"skew@example.com","password":"skew12"})", "", "192.0.2.1", &a)
                .status,
            201);
  const std::string token = SignIn("skew@example.com", "skew12", "192.0.2.1", &a);
  ASSERT_FALSE(token.empty());
  // The fast copy sweeps, and is asked with the session: it is still one.
  b.service->Sweep();
  EXPECT_EQ(Call("GET", "/v1/record", "", token, "192.0.2.1", &b).status, 404);  // signed in, no backup yet
  EXPECT_EQ(Call("GET", "/v1/record", "", token, "192.0.2.1", &a).status, 404);
  // And a session the fast copy issues expires when the slow one's does.
  const std::string other = SignIn("skew@example.com", "skew12", "192.0.2.1", &b);
  ASSERT_FALSE(other.empty());
  int64_t expiresA = 0, expiresB = 0;
  a.store->WithConnection([&](db::Connection& c) {
    const auto r = c.Exec("SELECT expires_at FROM sessions ORDER BY created_at, expires_at");
    ASSERT_EQ(r.rows.size(), 2u);
    expiresA = std::stoll(r.rows[0][0].value_or("0"));
    expiresB = std::stoll(r.rows[1][0].value_or("0"));
  });
  EXPECT_LE(std::abs(expiresA - expiresB), 2);
  a.service->Sweep();
  EXPECT_EQ(Call("GET", "/v1/record", "", other, "192.0.2.1", &a).status, 404);
}

INSTANTIATE_TEST_SUITE_P(OnEachStore, StoreClock, ::testing::Values("sqlite", "postgres"), fixture::StoreName);

// ---------------------------------------------------------------------------

// A PostgreSQL of this test's own (scripts/pg_test_cluster.sh), whose
// processes it can stop and let go on.
class OwnCluster {
 public:
  OwnCluster() {
    char tmpl[] = "/tmp/orb-faults-XXXXXX";
    dir_ = mkdtemp(tmpl) ? tmpl : "";
    if (dir_.empty()) return;
    const std::string start = std::string(ORB_SOURCE_DIR) + "/scripts/pg_test_cluster.sh start " + dir_ + " >/dev/null";
    if (std::system(start.c_str()) != 0) return;
    url_ = testing::ReadFileText(dir_ + "/url");
    while (!url_.empty() && (url_.back() == '\n' || url_.back() == ' ')) url_.pop_back();
    setenv("PGPASSFILE", (dir_ + "/pgpass").c_str(), 1);
    std::string root = testing::ReadFileText(dir_ + "/cluster");
    while (!root.empty() && root.back() == '\n') root.pop_back();
    std::istringstream pidFile(testing::ReadFileText(root + "/data/postmaster.pid"));
    pidFile >> postmaster_;
  }
  ~OwnCluster() {
    if (dir_.empty()) return;
    Signal(SIGCONT);
    const std::string stop = std::string(ORB_SOURCE_DIR) + "/scripts/pg_test_cluster.sh stop " + dir_ + " >/dev/null";
    if (std::system(stop.c_str()) != 0) ADD_FAILURE() << "the test's cluster did not stop";
    std::filesystem::remove_all(dir_);
  }
  const std::string& url() const { return url_; }

  // To the server and every process it started.
  void Signal(int sig) {
    if (postmaster_ <= 0) return;
    std::vector<pid_t> pids = {postmaster_};
    DIR* d = opendir("/proc");
    while (dirent* e = d ? readdir(d) : nullptr) {
      const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
      if (pid <= 0) continue;
      const std::string stat = testing::ReadFileText("/proc/" + std::to_string(pid) + "/stat");
      const auto close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(stat.substr(close + 2));
      char state;
      pid_t parent = 0;
      rest >> state >> parent;
      if (parent == postmaster_) pids.push_back(pid);
    }
    if (d) closedir(d);
    for (pid_t pid : pids) kill(pid, sig);
  }

  // Ends every session but this one, as a restart or an administrator does.
  void DropConnections() {
    PGconn* c = PQconnectdb(url_.c_str());
    PQclear(PQexec(c, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                      "WHERE pid <> pg_backend_pid() AND backend_type = 'client backend'"));
    PQfinish(c);
  }

 private:
  std::string dir_, url_;
  pid_t postmaster_ = 0;
};

TEST(StoreFaults, ADatabaseThatDropsOrStopsCostsSecondsAndNoWriteAnsweredAsSaved) {
  if (testing::PgClusterUrl().empty()) GTEST_SKIP() << "no PostgreSQL test cluster (run through ctest)";
  OwnCluster cluster;
  ASSERT_FALSE(cluster.url().empty()) << "the test's own cluster did not start";
  std::string error;
  db::Options options;
  options.poolSize = 4;
  options.connectTimeout = 1;
  options.statementTimeout = 1;
  options.tcpTimeout = 2;
  auto store = db::Database::Open(cluster.url(), options, &error);
  ASSERT_NE(store, nullptr) << error;
  char tmpl[] = "/tmp/orb-faults-outbox-XXXXXX";
  const std::string outbox = mkdtemp(tmpl) ? tmpl : "/tmp";
  auto mailer = MakeOutboxMailer(outbox, "faults@orbshrine.test");
  AccountService service(*store, *mailer, AccountConfig{}, nullptr);
  Router router;
  service.AddRoutes(router);
  auto call = [&](const std::string& method, const std::string& path, const std::string& body,
                  const std::string& token, const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    Request r;
    r.method = method;
    r.path = path;
    r.body = body;
    r.clientAddress = "192.0.2.1";
    if (!body.empty()) r.headers.emplace("content-type", "application/json");
    if (!token.empty()) r.headers.emplace("authorization", "Bearer " + token);
    for (const auto& h : headers) r.headers.insert(h);
    return router.Dispatch(r);
  };

  constexpr int kWriters = 4;
  std::vector<std::string> tokens;
  for (int w = 0; w < kWriters; ++w) {
    const std::string creds = json{{"email", "w" + std::to_string(w) + "@example.com"}, {"password", "fault1"}}.dump();
    ASSERT_EQ(call("POST", "/v1/accounts", creds, "").status, 201);
    const Response in = call("POST", "/v1/sessions", creds, "");
    ASSERT_EQ(in.status, 200);
    tokens.push_back(json::parse(in.body)["token"]);
  }

  // Each writer backs up again and again, naming the revision it last saw.
  struct Writer {
    std::string acked;                 // the body of the last write answered as saved
    std::vector<std::string> unknown;  // bodies sent since, answered 503: saved or not
    int saved = 0, refused = 0, savedAfterStop = 0;
    double longest = 0;
  };
  std::vector<Writer> writers(kWriters);
  std::atomic<bool> stop{false}, resumed{false};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      Writer& me = writers[static_cast<size_t>(w)];
      std::string etag;
      // Four a second: within the account's 120 record requests a minute.
      auto next = std::chrono::steady_clock::now();
      for (int n = 0; !stop; ++n) {
        std::this_thread::sleep_until(next);
        next = std::max(next + std::chrono::milliseconds(250), std::chrono::steady_clock::now());
        const std::string body = json{{"writer", w}, {"n", n}}.dump();
        const auto start = std::chrono::steady_clock::now();
        const Response r = call("PUT", "/v1/record", body, tokens[static_cast<size_t>(w)],
                                {etag.empty() ? std::pair<std::string, std::string>{"if-none-match", "*"}
                                              : std::pair<std::string, std::string>{"if-match", etag}});
        me.longest = std::max(me.longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (r.status == 204) {
          me.acked = body;
          me.unknown.clear();
          etag = HeaderOf(r, "ETag");
          ++me.saved;
          if (resumed) ++me.savedAfterStop;
        } else if (r.status == 503) {
          me.unknown.push_back(body);
          ++me.refused;
        } else if (r.status == 412) {
          // A write answered 503 was saved after all: take up from it.
          etag = HeaderOf(r, "ETag");
        } else {
          ADD_FAILURE() << "writer " << w << ": " << r.status << " " << r.body;
          return;
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  cluster.DropConnections();  // dropped, and back at once
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  cluster.Signal(SIGSTOP);  // the database stops answering: a hang, not a refusal
  std::this_thread::sleep_for(std::chrono::seconds(6));
  cluster.Signal(SIGCONT);
  resumed = true;
  std::this_thread::sleep_for(std::chrono::seconds(3));
  stop = true;
  for (auto& t : threads) t.join();

  for (int w = 0; w < kWriters; ++w) {
    const Writer& me = writers[static_cast<size_t>(w)];
    SCOPED_TRACE("writer " + std::to_string(w));
    EXPECT_GT(me.refused, 0);  // the stop was noticed...
    // ...within the timeouts: no request waited out the 6 s the database slept.
    EXPECT_LT(me.longest, 5.0);
    // It came back on its own.
    EXPECT_GT(me.savedAfterStop, 0);
    // What was answered as saved is there (or a later write whose answer was lost).
    const Response got = call("GET", "/v1/record", "", tokens[static_cast<size_t>(w)]);
    ASSERT_EQ(got.status, 200) << got.body;
    const bool known = got.body == me.acked ||
                       std::find(me.unknown.begin(), me.unknown.end(), got.body) != me.unknown.end();
    EXPECT_TRUE(known) << got.body << " (last saved " << me.acked << ")";
  }
  std::filesystem::remove_all(outbox);
}

}  // namespace
}  // namespace orb::cloud
