// The orbshrine-cloud binary over loopback: two copies sharing one store,
// CORS for the browser build, and a store it cannot reach.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cloud_process.h"
#include "raw_http.h"
#include "stores.h"

namespace orb::cloud {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::RawRequest;
using testing::ReadFileText;
using testing::TempStore;

std::string JsonHeader() { return "Content-Type: application/json\r\n"; }
std::string Bearer(const std::string& t) { return JsonHeader() + "Authorization: Bearer " + t + "\r\n"; }

class CloudBinaryOnEachStore : public ::testing::TestWithParam<std::string> {};

TEST_P(CloudBinaryOnEachStore, TwoCopiesServeOneSetOfAccounts) {
  TempStore store(GetParam());
  if (store.url().empty()) GTEST_SKIP() << "no PostgreSQL test cluster (run through ctest)";
  const std::vector<std::string> common = {"--db", store.url(), "--outbox", (store.dir() / "outbox").string(),
                                           "--data-dir", store.dir().string()};
  CloudProcess a(store.dir() / "a.log", common), b(store.dir() / "b.log", common);
  const int pa = a.Port(), pb = b.Port();
  ASSERT_GT(pa, 0) << a.Log();
  ASSERT_GT(pb, 0) << b.Log();

  ASSERT_EQ(RawRequest(pa, "POST", "/v1/accounts", JsonHeader(), R"({"email":"two@example.com","password":"both12"})")
                .status,
            201);
  EXPECT_EQ(RawRequest(pb, "POST", "/v1/accounts", JsonHeader(), R"({"email":"two@example.com","password":"both12"})")
                .status,
            409);
  const auto signin =
      RawRequest(pb, "POST", "/v1/sessions", JsonHeader(), R"({"email":"two@example.com","password":"both12"})");
  ASSERT_EQ(signin.status, 200) << signin.body;
  const std::string token = json::parse(signin.body)["token"];
  // An older game's backup, without a precondition, overwrites nothing.
  EXPECT_EQ(RawRequest(pa, "PUT", "/v1/record", Bearer(token), R"({"b":1,"a":2})").status, 428);
  const auto put = RawRequest(pa, "PUT", "/v1/record", Bearer(token) + "If-None-Match: *\r\n", R"({"b":1,"a":2})");
  EXPECT_EQ(put.status, 204);
  EXPECT_NE(put.head.find("\r\nETag: \"1\""), std::string::npos) << put.head;
  const auto got = RawRequest(pb, "GET", "/v1/record", Bearer(token));
  EXPECT_EQ(got.body, R"({"b":1,"a":2})");
  EXPECT_NE(got.head.find("\r\nETag: \"1\""), std::string::npos) << got.head;
  EXPECT_EQ(RawRequest(pb, "PATCH", "/v1/record", Bearer(token) + "If-Match: \"1\"\r\n", R"({"b":0})").status, 204);
  EXPECT_EQ(RawRequest(pa, "PATCH", "/v1/record", Bearer(token) + "If-Match: \"1\"\r\n", R"({"b":5})").status, 412);
  EXPECT_EQ(RawRequest(pa, "GET", "/v1/record", Bearer(token)).body, R"({"b":0,"a":2})");
  EXPECT_EQ(RawRequest(pb, "GET", "/v1/record/revisions/2", Bearer(token)).body, R"({"b":0,"a":2})");
  EXPECT_EQ(RawRequest(pa, "DELETE", "/v1/sessions/current", Bearer(token)).status, 204);
  EXPECT_EQ(RawRequest(pb, "GET", "/v1/record", Bearer(token)).status, 401);

  // The reset page is a page, through a real socket too.
  ASSERT_EQ(RawRequest(pb, "POST", "/v1/password-resets", JsonHeader(), R"({"email":"two@example.com"})").status, 202);
  std::string link;
  for (const auto& e : fs::directory_iterator(store.dir() / "outbox")) {
    std::smatch m;
    const std::string mail = ReadFileText(e.path());
    if (std::regex_search(mail, m, std::regex("http://127\\.0\\.0\\.1:" + std::to_string(pb) + "(/reset\\?\\S+)")))
      link = m[1];
  }
  ASSERT_FALSE(link.empty());
  const auto page = RawRequest(pa, "GET", link);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.head.find("Content-Type: text/html; charset=utf-8"), std::string::npos) << page.head;

  for (CloudProcess* p : {&a, &b}) {
    EXPECT_EQ(p->Log().find("both12"), std::string::npos);
    EXPECT_EQ(p->Log().find(token), std::string::npos);
    EXPECT_EQ(p->Log().find(link.substr(13, 43)), std::string::npos);
  }
  EXPECT_NE(a.Log().find("GET /reset 200"), std::string::npos) << a.Log();

  // An account deleted through one copy is gone for the other: a DELETE
  // with a body goes through a real socket too.
  const auto again = RawRequest(pa, "POST", "/v1/sessions", JsonHeader(), R"({"email":"two@example.com","password":"both12"})");
  ASSERT_EQ(again.status, 200) << again.body;
  const std::string second = json::parse(again.body)["token"];
  EXPECT_EQ(RawRequest(pb, "DELETE", "/v1/account", Bearer(second), R"({"password":"both12"})").status, 204);
  EXPECT_EQ(RawRequest(pa, "GET", "/v1/record", Bearer(second)).status, 401);
  EXPECT_EQ(RawRequest(pa, "POST", "/v1/sessions", JsonHeader(), R"({"email":"two@example.com","password":"both12"})")
                .status,
            401);
}

std::string StoreName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }
INSTANTIATE_TEST_SUITE_P(Stores, CloudBinaryOnEachStore, ::testing::Values("sqlite", "postgres"), StoreName);

TEST(CloudBinary, AnswersOnlyAllowedBrowserOrigins) {
  TempStore store("sqlite");
  struct Case {
    std::vector<std::string> args;
    const char* origin;
    bool allowed;
  };
  const Case cases[] = {
      {{}, "http://localhost:8080", true},
      {{}, "http://127.0.0.1:6931", true},
      {{}, "https://[::1]", true},
      {{}, "http://localhost.evil.example", false},
      {{}, "http://localhost:8080@evil.example", false},
      {{}, "null", false},
      {{"--allow-origin", "https://play.orbshrine.example"}, "https://play.orbshrine.example", true},
      {{"--allow-origin", "https://play.orbshrine.example"}, "http://localhost:8080", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--data-dir", store.dir().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CloudProcess p(store.dir() / ("cors" + std::to_string(++n) + ".log"), args);
    const int port = p.Port();
    ASSERT_GT(port, 0) << p.Log();
    const std::string origin = std::string("Origin: ") + c.origin + "\r\n";
    const auto pre = RawRequest(port, "OPTIONS", "/v1/record",
                                origin + "Access-Control-Request-Method: PUT\r\n"
                                         "Access-Control-Request-Headers: authorization, content-type\r\n");
    const auto get = RawRequest(port, "GET", "/php/getTime.php", origin);
    const std::string allowHeader = std::string("Access-Control-Allow-Origin: ") + c.origin;
    EXPECT_EQ(pre.status, c.allowed ? 204 : 403) << c.origin;
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(pre.head.find(allowHeader) != std::string::npos, c.allowed) << c.origin << "\n" << pre.head;
    EXPECT_EQ(get.head.find(allowHeader) != std::string::npos, c.allowed) << c.origin << "\n" << get.head;
    if (c.allowed) {
      EXPECT_NE(pre.head.find("Access-Control-Allow-Headers: Authorization, Content-Type, If-Match, If-None-Match"),
                std::string::npos)
          << pre.head;
      // The page reads the revision and the wait out of the answers.
      EXPECT_NE(get.head.find("Access-Control-Expose-Headers: ETag, Retry-After"), std::string::npos) << get.head;
    }
  }
}

TEST(CloudBinary, PreflightsKnowEveryPathAndMethodOfTheRecord) {
  TempStore store("sqlite");
  CloudProcess p(store.dir() / "preflight.log", {"--data-dir", store.dir().string()});
  const int port = p.Port();
  ASSERT_GT(port, 0) << p.Log();
  struct Case {
    const char* path;
    const char* method;
    const char* methods;  // Access-Control-Allow-Methods; nullptr: no such path
  };
  const Case cases[] = {
      {"/v1/record", "PUT", "GET, PATCH, PUT"},
      {"/v1/record/revisions", "GET", "GET"},
      {"/v1/record/revisions/7", "PATCH", "GET, PATCH"},
      {"/v1/account", "DELETE", "DELETE"},
      {"/v1/record/revisions/7/x", "GET", nullptr},
  };
  for (const Case& c : cases) {
    const auto pre = RawRequest(port, "OPTIONS", c.path,
                                std::string("Origin: http://localhost:8080\r\nAccess-Control-Request-Method: ") +
                                    c.method + "\r\nAccess-Control-Request-Headers: if-match, authorization\r\n");
    if (!c.methods) {
      EXPECT_EQ(pre.status, 404) << c.path;
      continue;
    }
    EXPECT_EQ(pre.status, 204) << c.path;
    EXPECT_NE(pre.head.find(std::string("Access-Control-Allow-Methods: ") + c.methods), std::string::npos)
        << c.path << "\n" << pre.head;
  }
}

TEST(CloudBinary, BehindATrustedProxyAForgedForwardedForMakesNoNewSignUpAddress) {
  TempStore store("sqlite");
  CloudProcess p(store.dir() / "proxy.log", {"--data-dir", store.dir().string(), "--trusted-proxy", "127.0.0.1"});
  const int port = p.Port();
  ASSERT_GT(port, 0) << p.Log();
  auto signUp = [&](int n, const std::string& source, const std::string& headers) {
    const std::string body = "{\"email\":\"p" + std::to_string(n) + "@example.com\",\"password\":\"proxy1\"}";
    return RawRequest(port, "POST", "/v1/accounts", JsonHeader() + headers, body, source).status;
  };
  // Through the proxy (127.0.0.1), one player who writes a new address of
  // their own into every request: the proxy's line, appended last, is the
  // one counted, so 20 accounts an hour and no more.
  int created = 0, refused = 0, n = 0;
  for (int i = 0; i < 25; ++i) {
    const std::string forged = "X-Forwarded-For: 203.0.113." + std::to_string(i + 1) + "\r\n";
    const int status = signUp(++n, "127.0.0.1", forged + "X-Forwarded-For: 198.51.100.7\r\n");
    created += status == 201;
    refused += status == 429;
  }
  EXPECT_EQ(created, 20);
  EXPECT_EQ(refused, 5);
  // Another player behind the proxy has their own count...
  EXPECT_EQ(signUp(++n, "127.0.0.1", "X-Forwarded-For: 198.51.100.8\r\n"), 201);
  // ...and a peer that is no proxy is counted as itself, whatever it names.
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(signUp(++n, "127.0.0.2", "X-Forwarded-For: 198.51.100.9\r\n"), 201) << i;
  EXPECT_EQ(signUp(++n, "127.0.0.2", "X-Forwarded-For: 198.51.100.10\r\n"), 429);
  EXPECT_EQ(signUp(++n, "127.0.0.1", "X-Forwarded-For: 198.51.100.9\r\n"), 201);
}

TEST(CloudBinary, AConnectionOverThePerAddressCapIsAnswered503AndASlotFreedServesAgain) {
  TempStore store("sqlite");
  CloudProcess p(store.dir() / "cap.log", {"--data-dir", store.dir().string(), "--per-address", "3"});
  const int port = p.Port();
  ASSERT_GT(port, 0) << p.Log();
  std::vector<std::unique_ptr<testing::RawConn>> idle;
  for (int i = 0; i < 3; ++i) {
    idle.push_back(std::make_unique<testing::RawConn>("127.0.0.30", port));
    ASSERT_TRUE(idle.back()->connected());
    ASSERT_TRUE(idle.back()->Drain(50));  // accepted and still open
  }
  const testing::RawAnswer over = RawRequest(port, "GET", "/healthz", "", "", "127.0.0.30");
  EXPECT_EQ(over.status, 503) << p.Log();
  EXPECT_NE(over.head.find("\r\nRetry-After: 1"), std::string::npos) << over.head;
  EXPECT_NE(over.head.find("\r\nConnection: close"), std::string::npos) << over.head;
  EXPECT_TRUE(json::parse(over.body, nullptr, false).contains("error")) << over.body;
  idle.pop_back();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(RawRequest(port, "GET", "/healthz", "", "", "127.0.0.30").status, 200) << p.Log();
}

// Prometheus's text format, read strictly: every sample belongs to a family
// declared with # TYPE before it, names and labels are well formed, values
// are numbers.
struct Scrape {
  std::map<std::string, std::string> types;  // family -> type
  std::map<std::string, double> samples;     // name{labels as sent} -> value
  std::vector<std::string> errors;
  double Get(const std::string& key) const {
    auto it = samples.find(key);
    return it == samples.end() ? -1 : it->second;
  }
};

Scrape ParseMetrics(const std::string& text) {
  Scrape s;
  const std::regex sample(R"re(^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{(.*)\})? (\S+)$)re");
  const std::regex label(R"re(^([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)"(,|$))re");
  const std::regex type(R"re(^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram|summary|untyped)$)re");
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (line.rfind("# HELP ", 0) == 0) continue;
    if (line.rfind("# TYPE ", 0) == 0) {
      if (std::regex_match(line, m, type)) s.types[m[1]] = m[2];
      else s.errors.push_back("bad TYPE line: " + line);
      continue;
    }
    if (!std::regex_match(line, m, sample)) {
      s.errors.push_back("bad sample: " + line);
      continue;
    }
    std::string name = m[1], family = name;
    for (const char* suffix : {"_bucket", "_sum", "_count"}) {
      const std::string f = name.substr(0, name.size() - std::strlen(suffix));
      if (name.size() > std::strlen(suffix) && name.compare(f.size(), std::string::npos, suffix) == 0 &&
          s.types.count(f) && s.types[f] == "histogram")
        family = f;
    }
    if (!s.types.count(family)) s.errors.push_back("no TYPE before " + name);
    std::string labels = m[3];
    while (!labels.empty()) {
      std::smatch l;
      if (!std::regex_search(labels, l, label)) {
        s.errors.push_back("bad labels: " + line);
        break;
      }
      labels = labels.substr(static_cast<size_t>(l.length(0)));
    }
    const std::string value = m[4];
    char* end = nullptr;
    const double v = value == "+Inf" ? HUGE_VAL : std::strtod(value.c_str(), &end);
    if (value != "+Inf" && (end == value.c_str() || *end)) s.errors.push_back("bad value: " + line);
    s.samples[name + (m[2].matched ? std::string(m[2]) : "")] = v;
  }
  return s;
}

TEST(CloudBinary, CountsRequestsHashingAndRefusalsForPrometheusOnAListenerOfItsOwn) {
  TempStore store("sqlite");
  CloudProcess p(store.dir() / "metrics.log", {"--data-dir", store.dir().string(), "--hash-processes", "2",
                                               "--metrics-listen", "127.0.0.1:0"});
  const int port = p.Port();
  ASSERT_GT(port, 0) << p.Log();
  std::smatch m;
  const std::string log = p.Log();
  ASSERT_TRUE(std::regex_search(log, m, std::regex("metrics on http://127\\.0\\.0\\.1:([0-9]+)/metrics"))) << log;
  const int metricsPort = std::stoi(m[1]);
  ASSERT_NE(metricsPort, port);

  ASSERT_EQ(RawRequest(port, "POST", "/v1/accounts", JsonHeader(), R"({"email":"m@example.com","password":"right1"})")
                .status,
            201);
  // Wrong guesses until the slow-down refuses one. Waits are whole seconds of
  // the store's clock, so the first one (after the sixth failure) may already
  // be over when the next guess comes; the one after it is not.
  int wrong = 0;
  int status = 0;
  while (wrong < 12 &&
         (status = RawRequest(port, "POST", "/v1/sessions", JsonHeader(),
                              R"({"email":"m@example.com","password":"wrong1"})")
                       .status) == 401)
    ++wrong;
  ASSERT_EQ(status, 429);
  ASSERT_GE(wrong, 6);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(RawRequest(port, "GET", "/php/getTime.php").status, 200);
  EXPECT_EQ(RawRequest(port, "GET", "/made/up\"path").status, 404);
  // Not on the public listener.
  EXPECT_EQ(RawRequest(port, "GET", "/metrics").status, 404);

  const auto scraped = RawRequest(metricsPort, "GET", "/metrics");
  ASSERT_EQ(scraped.status, 200);
  EXPECT_NE(scraped.head.find("Content-Type: text/plain; version=0.0.4"), std::string::npos) << scraped.head;
  const Scrape s = ParseMetrics(scraped.body);
  for (const std::string& e : s.errors) ADD_FAILURE() << e;
  struct Expect {
    const char* sample;
    double value;
  };
  const Expect expected[] = {
      {R"(orbshrine_requests_total{route="/v1/accounts",method="POST",status="201"})", 1},
      {R"(orbshrine_requests_total{route="/v1/sessions",method="POST",status="401"})", double(wrong)},
      {R"(orbshrine_requests_total{route="/v1/sessions",method="POST",status="429"})", 1},
      {R"(orbshrine_requests_total{route="/php/getTime.php",method="GET",status="200"})", 3},
      // A path a client made up is no name of its own.
      {R"(orbshrine_requests_total{route="unknown",method="GET",status="404"})", 2},
      {R"(orbshrine_request_duration_seconds_count{route="/v1/sessions"})", wrong + 1.0},
      {R"(orbshrine_request_duration_seconds_bucket{route="/v1/sessions",le="+Inf"})", wrong + 1.0},
      {R"(orbshrine_queue_wait_seconds_count{lane="hash"})", wrong + 2.0},
      {R"(orbshrine_limit_refusals_total{limit="signin"})", 1},
      {R"(orbshrine_limit_refusals_total{limit="signup"})", 0},
      {"orbshrine_hash_processes", 2},
      {"orbshrine_hash_queue_length", 0},
      {"orbshrine_db_connections_in_use", 0},
      {"orbshrine_ready", 1},
  };
  for (const Expect& e : expected) EXPECT_EQ(s.Get(e.sample), e.value) << e.sample;
  // The sign-up and the wrong passwords.
  EXPECT_GE(s.Get("orbshrine_password_checks_total"), wrong + 1);
  EXPECT_GT(s.Get("orbshrine_password_check_seconds_total"), 0);
  EXPECT_GT(s.Get("orbshrine_db_connections_limit"), 0);
  EXPECT_EQ(s.types.at("orbshrine_request_duration_seconds"), "histogram");
  // Buckets count up to the total.
  double previous = 0;
  int buckets = 0;
  for (const auto& [key, value] : s.samples) {
    if (key.rfind(R"(orbshrine_request_duration_seconds_bucket{route="/v1/accounts",)", 0) != 0) continue;
    ++buckets;
    if (key.find("+Inf") == std::string::npos) {
      EXPECT_GE(value, 0) << key;
      EXPECT_LE(value, 1) << key;
    }
    previous = std::max(previous, value);
  }
  EXPECT_GT(buckets, 5);
  EXPECT_EQ(previous, 1);
}

TEST(CloudBinary, AStoreItCannotReachStopsItWithoutShowingThePassword) {
  TempStore store("sqlite");
  struct Case {
    std::string db;
    const char* says;
  };
  const Case cases[] = {
      {"postgresql://orb:hunter2@127.0.0.1:1/orb?connect_timeout=2", "cannot connect"},
      {"mysql://orb:hunter2@127.0.0.1/orb", "unknown store"},
      {"sqlite:/proc/no/such/place/cloud.db", "cannot open"},
  };
  int n = 0;
  for (const Case& c : cases) {
    CloudProcess p(store.dir() / ("bad" + std::to_string(++n) + ".log"), {"--data-dir", store.dir().string(), "--db", c.db});
    ASSERT_TRUE(p.Exited(10000)) << c.db;
    EXPECT_EQ(p.code(), 1);
    EXPECT_NE(p.Log().find(c.says), std::string::npos) << p.Log();
    EXPECT_EQ(p.Log().find("hunter2"), std::string::npos) << p.Log();
  }
}

}  // namespace
}  // namespace orb::cloud
