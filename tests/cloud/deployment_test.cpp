// The deployment of docs/backend.md, as scripts/loopback_deployment.sh
// starts it (haproxy with TLS in front of three copies, pgbouncer in front
// of PostgreSQL), played through its public address the way the game backs
// up: players back up again and again, each backup naming the revision the
// last one left, and read each one back. One copy is killed in the middle;
// afterwards every backup that was answered as saved is found in the store.
#include <curl/curl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "stores.h"

namespace orb::cloud {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

class Deployment {
 public:
  Deployment() {
    char tmpl[] = "/tmp/orb-deployment-XXXXXX";
    dir_ = mkdtemp(tmpl) ? tmpl : "";
    if (dir_.empty()) return;
    const std::string start = std::string(ORB_SOURCE_DIR) + "/scripts/loopback_deployment.sh start " + dir_ +
                              " --build-dir " + ORB_BINARY_DIR + " >" + dir_ + "/start.log 2>&1";
    started_ = std::system(start.c_str()) == 0;
    std::istringstream env(testing::ReadFileText(dir_ + "/env"));
    std::string line;
    while (std::getline(env, line)) {
      const auto eq = line.find('=');
      if (eq != std::string::npos) env_[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  ~Deployment() {
    if (dir_.empty()) return;
    const std::string stop = std::string(ORB_SOURCE_DIR) + "/scripts/loopback_deployment.sh stop " + dir_;
    if (std::system(stop.c_str()) != 0) ADD_FAILURE() << "the deployment did not stop";
    if (!::testing::Test::HasFailure()) fs::remove_all(dir_);  // kept for a look when something failed
  }
  bool started() const { return started_ && env_.count("ORB_URL"); }
  std::string env(const std::string& key) const {
    auto it = env_.find(key);
    return it == env_.end() ? "" : it->second;
  }
  std::string StartLog() const { return testing::ReadFileText(dir_ + "/start.log"); }
  std::string Logs() const {
    std::string all;
    for (int n = 1; n <= 3; ++n) all += testing::ReadFileText(dir_ + "/copy" + std::to_string(n) + ".log");
    return all;
  }

 private:
  std::string dir_;
  bool started_ = false;
  std::map<std::string, std::string> env_;
};

struct Answer {
  long status = 0;  // 0: no answer (the connection failed)
  std::string body, etag;
};

// One player's HTTPS client, from an address that is not the balancer's,
// as a player's is.
class Client {
 public:
  Client(std::string base, const std::string& ca, const std::string& from = "127.0.0.2")
      : base_(std::move(base)), from_("host!" + from), curl_(curl_easy_init()) {
    curl_easy_setopt(curl_, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl_, CURLOPT_INTERFACE, from_.c_str());
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 15L);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Client::Body);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &Client::HeaderLine);
  }
  ~Client() { curl_easy_cleanup(curl_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  Answer Call(const std::string& method, const std::string& path, const std::string& body = "",
              std::vector<std::string> headers = {}) {
    Answer a;
    curl_slist* list = nullptr;
    if (!token_.empty()) headers.push_back("Authorization: Bearer " + token_);
    if (!body.empty()) headers.push_back("Content-Type: application/json");
    for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
    const std::string url = base_ + path;
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl_, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, method == "GET" ? nullptr : body.c_str());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    if (method == "GET") curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &a.body);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &a.etag);
    if (curl_easy_perform(curl_) == CURLE_OK) curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &a.status);
    curl_slist_free_all(list);
    return a;
  }
  void SetToken(std::string token) { token_ = std::move(token); }

 private:
  static size_t Body(char* p, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, size * n);
    return size * n;
  }
  // Keeps the value of an ETag line.
  static size_t HeaderLine(char* p, size_t size, size_t n, void* out) {
    std::string line(p, size * n);
    if (line.size() > 6 && (line.rfind("ETag:", 0) == 0 || line.rfind("etag:", 0) == 0)) {
      line = line.substr(5);
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      *static_cast<std::string*>(out) = line.substr(line.find_first_not_of(' '));
    }
    return size * n;
  }
  std::string base_, from_, token_;
  CURL* curl_;
};

bool Installed(const char* tool) {
  return fs::exists(std::string("/usr/sbin/") + tool) || fs::exists(std::string("/usr/bin/") + tool);
}

TEST(DeploymentBehindHaproxy, ACopyKilledInTheMiddleLosesNoBackupAnsweredAsSaved) {
  if (!Installed("haproxy") || !Installed("pgbouncer"))
    GTEST_SKIP() << "haproxy and pgbouncer are needed (scripts/setup.sh --tests)";
  curl_global_init(CURL_GLOBAL_DEFAULT);
  Deployment d;
  ASSERT_TRUE(d.started()) << d.StartLog();
  const std::string url = d.env("ORB_URL"), ca = d.env("ORB_CA");

  constexpr int kPlayers = 12;
  constexpr int kRounds = 9;  // within the ten backups an account keeps, and its 120 requests a minute
  struct Saved {
    std::string etag, body;
  };
  struct Player {
    std::vector<Saved> saved;          // answered as saved, in order
    std::vector<std::string> unknown;  // sent after the last of those, answered otherwise
    int savedAfterKill = 0, failed = 0;  // failed: rounds whose sign-in or backup was not answered as done
    std::vector<std::string> problems;
  };
  std::vector<Player> players(kPlayers);
  std::atomic<bool> killed{false};
  std::atomic<int> ready{0}, savedInAll{0};
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int p = 0; p < kPlayers; ++p) {
    threads.emplace_back([&, p] {
      Player& me = players[static_cast<size_t>(p)];
      Client c(url, ca);
      const std::string creds = json{{"email", "player" + std::to_string(p) + "@example.com"}, {"password", "deploy1"}}.dump();
      // The player's own line first, as a client that lies would send it.
      const Answer up = c.Call("POST", "/v1/accounts", creds, {"X-Forwarded-For: 203.0.113.9"});
      const Answer in = c.Call("POST", "/v1/sessions", creds);
      ++ready;
      if (up.status != 201 || in.status != 200) {
        me.problems.push_back("sign-up " + std::to_string(up.status) + ", sign-in " + std::to_string(in.status));
        return;
      }
      std::string device = json::parse(in.body)["deviceKey"];
      std::string precondition = "If-None-Match: *";
      // One round after another, a little apart, so that some are in
      // flight whenever the kill comes. Each signs in first, as the game
      // does before a backup.
      for (int r = 0; r < kRounds; ++r) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60 + 7 * p));
        const bool afterKill = killed;
        json again = json::parse(creds);
        again["deviceKey"] = device;
        const Answer signIn = c.Call("POST", "/v1/sessions", again.dump());
        if (signIn.status != 200) {
          ++me.failed;  // the session of the round before stays
          continue;
        }
        c.SetToken(json::parse(signIn.body)["token"]);
        const std::string body = json{{"player", p}, {"round", r}, {"SCORE", 1000 * r + p}}.dump();
        const Answer put = c.Call("PUT", "/v1/record", body, {precondition});
        if (put.status == 412) {
          // A backup whose answer was lost was saved after all.
          precondition = "If-Match: " + put.etag;
          ++me.failed;
          continue;
        }
        if (put.status != 204) {
          me.unknown.push_back(body);
          ++me.failed;
          continue;
        }
        me.saved.push_back({put.etag, body});
        ++savedInAll;
        me.unknown.clear();
        precondition = "If-Match: " + put.etag;
        if (afterKill) ++me.savedAfterKill;
        // Read back at once, through whichever copy the balancer picks.
        const Answer got = c.Call("GET", "/v1/record");
        if (got.status == 200 && got.body != body) me.problems.push_back("read back " + got.body + " after " + body);
      }
      // Every backup answered as saved is there, by the revision it was given.
      for (const Saved& s : me.saved) {
        const std::string rev = s.etag.size() > 2 ? s.etag.substr(1, s.etag.size() - 2) : "";
        const Answer got = c.Call("GET", "/v1/record/revisions/" + rev);
        if (got.status != 200 || got.body != s.body)
          me.problems.push_back("revision " + rev + ": " + std::to_string(got.status) + " " + got.body + ", saved " + s.body);
      }
      const Answer last = c.Call("GET", "/v1/record");
      const std::string expected = me.saved.empty() ? "" : me.saved.back().body;
      if (last.body != expected && std::find(me.unknown.begin(), me.unknown.end(), last.body) == me.unknown.end())
        me.problems.push_back("the record is " + last.body + ", last saved " + expected);
    });
  }
  // Beside them, players who only sign in, again and again, so that every
  // copy always has requests in hand.
  std::atomic<bool> done{false};
  std::atomic<int> busySignIns{0}, busyLost{0};
  std::vector<std::thread> busy;
  for (int b = 0; b < 12; ++b) {
    busy.emplace_back([&, b] {
      Client c(url, ca, "127.0.0.3");  // sign-ups count per address: theirs is another
      const std::string creds = json{{"email", "busy" + std::to_string(b) + "@example.com"}, {"password", "deploy1"}}.dump();
      c.Call("POST", "/v1/accounts", creds);
      while (!done) (c.Call("POST", "/v1/sessions", creds).status == 200 ? busySignIns : busyLost)++;
    });
  }
  // The middle: a third of the backups done, a copy dies without warning
  // (its hashing workers with it).
  while (savedInAll < kPlayers * kRounds / 3 && Clock::now() - start < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // At a moment it has sign-ins waiting for a hash, so that requests die in its hands.
  Client metrics(d.env("ORB_COPY2_METRICS"), ca, "127.0.0.1");
  int waiting = 0;
  for (int i = 0; i < 600 && waiting == 0; ++i) {
    const std::string text = metrics.Call("GET", "").body;
    const auto at = text.find("\norbshrine_hash_queue_length ");
    waiting = at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 29);
    if (waiting == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const pid_t victim = static_cast<pid_t>(std::atol(d.env("ORB_COPY2_PID").c_str()));
  ASSERT_GT(victim, 0);
  ASSERT_EQ(kill(victim, SIGKILL), 0);
  killed = true;
  for (auto& t : threads) t.join();
  done = true;
  for (auto& t : busy) t.join();

  int saved = 0, failed = 0;
  for (int p = 0; p < kPlayers; ++p) {
    const Player& me = players[static_cast<size_t>(p)];
    SCOPED_TRACE("player " + std::to_string(p));
    for (const std::string& problem : me.problems) ADD_FAILURE() << problem;
    EXPECT_GT(me.savedAfterKill, 0);  // the other copies went on serving
    saved += static_cast<int>(me.saved.size());
    failed += me.failed;
  }
  std::printf("killed with %d sign-ins waiting there; %d backups answered as saved, %d rounds not; %d sign-ins beside, "
              "%d not answered\n",
              waiting, saved, failed, busySignIns.load(), busyLost.load());
  EXPECT_GE(saved, kPlayers * kRounds * 3 / 4);
  // haproxy saw the copy go, by its health check.
  Client stats(d.env("ORB_STATS"), ca);
  std::string csv, copy2;
  for (int i = 0; i < 100 && copy2.find(",DOWN,") == std::string::npos; ++i) {
    if (i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    csv = stats.Call("GET", ";csv").body;
    const auto row = csv.find("copies,copy2,");
    copy2 = row == std::string::npos ? "" : csv.substr(row, csv.find('\n', row) - row);
  }
  EXPECT_NE(copy2.find(",DOWN,"), std::string::npos) << csv;
  const std::string logs = d.Logs();
  // The balancer's line, not the player's, names the address counted.
  EXPECT_NE(logs.find("created from 127.0.0.2"), std::string::npos) << logs.substr(0, 2000);
  EXPECT_EQ(logs.find("203.0.113.9"), std::string::npos);
}

}  // namespace
}  // namespace orb::cloud
