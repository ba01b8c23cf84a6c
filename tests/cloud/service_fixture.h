/*
 * Runs the account service inside the test process. A Service opens a store, an outbox mailer and
 * the account service, and adds the routes to a Router; ServiceTest turns method, path, body and
 * token into a Request and dispatches it there. SetUp makes a temporary store of the kind the test
 * parameter names, then the copy a_ on it. The request helpers all end in CallWith. Store time for
 * a_ comes from clock_, so it stands still until a test moves it; a second Service on the same
 * store is passed as via.
 */
#pragma once
// The account service on a fresh store, called through its router (no
// socket), with a clock the test moves. Each case runs on SQLite and on
// PostgreSQL (see stores.h).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "cloud/accounts.h"
#include "cloud/db.h"
#include "cloud/mail.h"
#include "cloud/router.h"
#include "stores.h"

namespace orb::cloud::fixture {

inline constexpr int64_t kStart = 1767225600;  // 2026-01-01

// One copy of the service on a store. With `storeClock` the store's clock
// is the test's (time moves when the test says); without, it is the
// database's own, and `localClock` is what this copy's clock reads.
struct Service {
  // If the store does not open, this records a failure and returns early, leaving mailer and
  // service null and the router without routes. A constructor cannot end the test, so the caller
  // has to check store first, as SetUp does.
  Service(const std::string& url, const std::filesystem::path& outbox, std::atomic<int64_t>* storeClock,
          std::function<double()> localClock = nullptr) {
    std::string error;
    db::Options options;
    options.poolSize = 4;
    if (storeClock) options.clock = [storeClock] { return storeClock->load(); };
    options.localClock = std::move(localClock);
    store = db::Database::Open(url, options, &error);
    EXPECT_NE(store, nullptr) << error;
    if (!store) return;
    mailer = MakeOutboxMailer(outbox.string(), "Orb Shrine <no-reply@orbshrine.test>");
    AccountConfig config;
    config.publicUrl = "https://cloud.orbshrine.test";
    config.sessionSeconds = 3600;
    config.resetLinkSeconds = 1800;
    service = std::make_unique<AccountService>(
        *store, *mailer, config,
        [this](const std::string& l) {
          std::lock_guard<std::mutex> lock(logMutex);
          log += l + "\n";
        });
    service->AddRoutes(router);
  }
  // Members are destroyed in reverse order, so the service goes before the mailer and the store it
  // was built on. Keep it declared after both.
  std::unique_ptr<db::Database> store;
  std::unique_ptr<Mailer> mailer;
  std::unique_ptr<AccountService> service;
  Router router;
  std::mutex logMutex;
  std::string log;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// Names are compared exactly, case included, and the first match wins. An absent header and an
// empty one both give "".
inline std::string HeaderOf(const Response& r, const std::string& name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return "";
}

class ServiceTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    temp_ = std::make_unique<testing::TempStore>(GetParam());
    if (temp_->url().empty()) GTEST_SKIP() << "no PostgreSQL test cluster (run through ctest)";
    a_ = std::make_unique<Service>(temp_->url(), outbox(), &clock_);
    ASSERT_NE(a_->store, nullptr);
  }

  std::filesystem::path outbox() const { return temp_->dir() / "outbox"; }

  // A query is split off the path: "/x?a=1&b=2" becomes path "/x" with a=1 and b=2. Nothing is
  // percent-decoded, and a piece without '=' or without a name is dropped.
  Response CallWith(const Headers& headers, const std::string& method, const std::string& path,
                    const std::string& body = "", const std::string& token = "", const std::string& from = "192.0.2.1",
                    Service* via = nullptr) {
    Request r;
    r.method = method;
    r.path = path;
    r.body = body;
    r.clientAddress = from;
    r.peer = from + ":40000";
    const auto q = path.find('?');
    if (q != std::string::npos) {
      r.path = path.substr(0, q);
      const std::regex pair("([^&=]+)=([^&]*)");
      const std::string qs = path.substr(q + 1);
      for (std::sregex_iterator it(qs.begin(), qs.end(), pair), end; it != end; ++it)
        r.query.emplace((*it)[1], (*it)[2]);
    }
    if (!body.empty()) r.headers.emplace("content-type", "application/json");
    if (!token.empty()) r.headers.emplace("authorization", "Bearer " + token);
    for (const auto& [k, v] : headers) r.headers.emplace(k, v);
    return (via ? via : a_.get())->router.Dispatch(r);
  }
  Response Call(const std::string& method, const std::string& path, const std::string& body = "",
                const std::string& token = "", const std::string& from = "192.0.2.1", Service* via = nullptr) {
    return CallWith({}, method, path, body, token, from, via);
  }
  // A write with its precondition: "*" sends If-None-Match: *, anything else
  // goes out as If-Match.
  Response Write(const std::string& method, const std::string& path, const std::string& body,
                 const std::string& token, const std::string& precondition, Service* via = nullptr) {
    const Headers h = {precondition == "*" ? std::pair<std::string, std::string>{"if-none-match", "*"}
                                           : std::pair<std::string, std::string>{"if-match", precondition}};
    return CallWith(h, method, path, body, token, "192.0.2.1", via);
  }
  Response Put(const std::string& token, const std::string& body, const std::string& precondition) {
    return Write("PUT", "/v1/record", body, token, precondition);
  }
  // A backup the way a device that just read the record makes one; the new ETag.
  std::string Backup(const std::string& token, const std::string& body) {
    // An account without a record answers 404 and the write goes out with "*"; otherwise it names
    // the ETag just read. A failed PUT is recorded, but the function still returns.
    const Response got = Call("GET", "/v1/record", "", token);
    const Response put = Put(token, body, got.status == 404 ? "*" : HeaderOf(got, "ETag"));
    EXPECT_EQ(put.status, 204) << put.body;
    return HeaderOf(put, "ETag");
  }

  // A refusal is recorded as a failure and gives "", and the test runs on. Where a refusal is
  // expected, use Call.
  std::string SignUp(const std::string& email, const std::string& pw) {
    const Response r = Call("POST", "/v1/accounts", nlohmann::json{{"email", email}, {"password", pw}}.dump());
    EXPECT_EQ(r.status, 201) << r.body;
    return r.status == 201 ? nlohmann::json::parse(r.body)["userId"].get<std::string>() : "";
  }
  // Makes no check of its own: a refused sign-in gives "", which tests can look for.
  std::string SignIn(const std::string& email, const std::string& pw, const std::string& from = "192.0.2.1",
                     Service* via = nullptr) {
    const Response r =
        Call("POST", "/v1/sessions", nlohmann::json{{"email", email}, {"password", pw}}.dump(), "", from, via);
    return r.status == 200 ? nlohmann::json::parse(r.body)["token"].get<std::string>() : "";
  }
  std::string Log() {
    std::lock_guard<std::mutex> lock(a_->logMutex);
    return a_->log;
  }

  // The order matters at the end of a test: a_ goes first and closes its store, then the clock
  // that store reads, and last temp_, which drops the database or deletes the folder.
  std::unique_ptr<testing::TempStore> temp_;
  std::atomic<int64_t> clock_{kStart};
  std::unique_ptr<Service> a_;
};

// A record shaped like the game's: 95 level/affection pairs in roster order,
// then the fixed fields, in an order no sorted form would keep.
inline std::string GameRecord(int level, int count) {
  std::string s = "{";
  // Ids run down from CHARA94 to CHARA0 while the values run up: with level 10, i = 2 gives
  // LEVEL_CHARA92 as the number 12 and LOVE_CHARA92 as the string "14".
  for (int i = 0; i < 95; ++i) {
    const std::string id = "CHARA" + std::to_string(94 - i);
    s += "\"LEVEL_" + id + "\":" + std::to_string(level + i) + ",\"LOVE_" + id + "\":\"" + std::to_string(i * 7) + "\",";
  }
  for (const char* f : {"FCLT_TORO", "FCLT_SAISENBOX", "FCLT_CHOZU", "FCLT_OMIKUJI", "FCLT_OMIKOSHI", "FCLT_KOMAINU",
                        "FCLT_DASHI", "FCLT_KOMAGITSUNE", "FCLT_SHIMENAWA", "FCLT_ISHITORO", "FCLT_OBELISK",
                        "FCLT_AKSIC", "TICKET_CNT"})
    s += "\"" + std::string(f) + "\":3,";
  // The score is the largest int64. A double cannot hold it exactly, so any step that went through
  // one would change the record.
  s += "\"SCORE\":9223372036854775807,\"TICKET_BUY_DATE\":\"20260101\",\"TICKET_BUY_CNT\":0,"
       "\"LV100_REWARD_DATE\":\"19000101\",\"LV100_TICKET_CNT\":0,\"LV100_GOLD_CNT\":0,\"LV100_SILVER_CNT\":0,"
       "\"LV100_RED_CNT\":0,\"LV100_BUTTON_DATE\":\"\",\"backupTimeStamp\":\"20260101030405\",\"backupCount\":" +
       std::to_string(count) + "}";
  return s;
}

inline std::string StoreName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

}  // namespace orb::cloud::fixture
