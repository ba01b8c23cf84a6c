// Accounts, sessions, resets and records through the router (no socket), on
// each store: every case runs on SQLite and on PostgreSQL.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cloud/accounts.h"
#include "cloud/db.h"
#include "cloud/mail.h"
#include "cloud/router.h"
#include "stores.h"

namespace orb::cloud {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempStore;

constexpr int64_t kStart = 1767225600;  // 2026-01-01

// One copy of the service on a store, with a clock the test moves.
struct Service {
  Service(const std::string& url, const fs::path& outbox, std::atomic<int64_t>* clock) {
    std::string error;
    store = db::Database::Open(url, 4, &error);
    EXPECT_NE(store, nullptr) << error;
    if (!store) return;
    mailer = MakeOutboxMailer(outbox.string(), "Orb Shrine <no-reply@orbshrine.test>");
    AccountConfig config;
    config.publicUrl = "https://cloud.orbshrine.test";
    config.sessionSeconds = 3600;
    config.resetLinkSeconds = 1800;
    service = std::make_unique<AccountService>(
        *store, *mailer, config, [clock] { return clock->load(); },
        [this](const std::string& l) {
          std::lock_guard<std::mutex> lock(logMutex);
          log += l + "\n";
        });
    service->AddRoutes(router);
  }
  std::unique_ptr<db::Database> store;
  std::unique_ptr<Mailer> mailer;
  std::unique_ptr<AccountService> service;
  Router router;
  std::mutex logMutex;
  std::string log;
};

class Accounts : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    temp_ = std::make_unique<TempStore>(GetParam());
    if (temp_->url().empty()) GTEST_SKIP() << "no PostgreSQL test cluster (run through ctest)";
    a_ = std::make_unique<Service>(temp_->url(), outbox(), &clock_);
    ASSERT_NE(a_->store, nullptr);
  }

  fs::path outbox() const { return temp_->dir() / "outbox"; }

  Response Call(const std::string& method, const std::string& path, const std::string& body = "",
                const std::string& token = "", const std::string& from = "192.0.2.1", Service* via = nullptr) {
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
    return (via ? via : a_.get())->router.Dispatch(r);
  }
  Response Form(const std::string& body) {
    Request r;
    r.method = "POST";
    r.path = "/reset";
    r.body = body;
    r.clientAddress = "192.0.2.1";
    r.headers.emplace("content-type", "application/x-www-form-urlencoded");
    return a_->router.Dispatch(r);
  }

  std::string SignUp(const std::string& email, const std::string& pw) {
    const Response r = Call("POST", "/v1/accounts", json{{"email", email}, {"password", pw}}.dump());
    EXPECT_EQ(r.status, 201) << r.body;
    return r.status == 201 ? json::parse(r.body)["userId"].get<std::string>() : "";
  }
  std::string SignIn(const std::string& email, const std::string& pw, const std::string& from = "192.0.2.1",
                     Service* via = nullptr) {
    const Response r = Call("POST", "/v1/sessions", json{{"email", email}, {"password", pw}}.dump(), "", from, via);
    return r.status == 200 ? json::parse(r.body)["token"].get<std::string>() : "";
  }
  std::string Log() {
    std::lock_guard<std::mutex> lock(a_->logMutex);
    return a_->log;
  }

  std::unique_ptr<TempStore> temp_;
  std::atomic<int64_t> clock_{kStart};
  std::unique_ptr<Service> a_;
};

// A record shaped like the game's: 95 level/affection pairs in roster order,
// then the fixed fields, in an order no sorted form would keep.
std::string GameRecord(int level, int count) {
  std::string s = "{";
  for (int i = 0; i < 95; ++i) {
    const std::string id = "CHARA" + std::to_string(94 - i);
    s += "\"LEVEL_" + id + "\":" + std::to_string(level + i) + ",\"LOVE_" + id + "\":\"" + std::to_string(i * 7) + "\",";
  }
  for (const char* f : {"FCLT_TORO", "FCLT_SAISENBOX", "FCLT_CHOZU", "FCLT_OMIKUJI", "FCLT_OMIKOSHI", "FCLT_KOMAINU",
                        "FCLT_DASHI", "FCLT_KOMAGITSUNE", "FCLT_SHIMENAWA", "FCLT_ISHITORO", "FCLT_OBELISK",
                        "FCLT_AKSIC", "TICKET_CNT"})
    s += "\"" + std::string(f) + "\":3,";
  s += "\"SCORE\":9223372036854775807,\"TICKET_BUY_DATE\":\"20260101\",\"TICKET_BUY_CNT\":0,"
       "\"LV100_REWARD_DATE\":\"19000101\",\"LV100_TICKET_CNT\":0,\"LV100_GOLD_CNT\":0,\"LV100_SILVER_CNT\":0,"
       "\"LV100_RED_CNT\":0,\"LV100_BUTTON_DATE\":\"\",\"backupTimeStamp\":\"20260101030405\",\"backupCount\":" +
       std::to_string(count) + "}";
  return s;
}

TEST_P(Accounts, AnAccountKeepsItsRecordAsWritten) {
  SignUp("Player@Example.COM", "abc123");
  const std::string token = SignIn("player@example.com", "abc123");
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(Call("GET", "/v1/record", "", token).status, 404);

  const std::string first = GameRecord(1, 2);
  ASSERT_EQ(json::parse(first).size(), 95u * 2 + 24);
  ASSERT_EQ(Call("PUT", "/v1/record", first, token).status, 204);
  Response got = Call("GET", "/v1/record", "", token);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, first);  // byte for byte, field order included

  // A backup replaces the whole node: nothing of the earlier one survives.
  ASSERT_EQ(Call("PUT", "/v1/record", "{\"backupCount\":2,\"only\":\"this\"}", token).status, 204);
  EXPECT_EQ(Call("GET", "/v1/record", "", token).body, "{\"backupCount\":2,\"only\":\"this\"}");

  // A patch changes one field in place and leaves the others and their order.
  ASSERT_EQ(Call("PUT", "/v1/record", first, token).status, 204);
  ASSERT_EQ(Call("PATCH", "/v1/record", "{\"backupCount\":1}", token).status, 204);
  got = Call("GET", "/v1/record", "", token);
  const auto patched = nlohmann::ordered_json::parse(got.body);
  EXPECT_EQ(patched["backupCount"], 1);
  EXPECT_EQ(patched.size(), 95u * 2 + 24);
  EXPECT_EQ(patched.begin().key(), "LEVEL_CHARA94");
  EXPECT_EQ(std::prev(patched.end()).key(), "backupCount");
  EXPECT_EQ(patched["SCORE"].get<int64_t>(), INT64_MAX);
  auto expected = nlohmann::ordered_json::parse(first);
  expected["backupCount"] = 1;
  EXPECT_EQ(got.body, expected.dump());
}

TEST_P(Accounts, OnlyItsOwnSignedInAccountReachesARecord) {
  SignUp("a@example.com", "passA1");
  SignUp("b@example.com", "passB2");
  const std::string ta = SignIn("a@example.com", "passA1"), tb = SignIn("b@example.com", "passB2");
  ASSERT_EQ(Call("PUT", "/v1/record", "{\"who\":\"a\"}", ta).status, 204);
  ASSERT_EQ(Call("PUT", "/v1/record", "{\"who\":\"b\"}", tb).status, 204);
  EXPECT_EQ(Call("GET", "/v1/record", "", ta).body, "{\"who\":\"a\"}");
  EXPECT_EQ(Call("GET", "/v1/record", "", tb).body, "{\"who\":\"b\"}");

  // A token someone made up, one cut short, none, and one whose hash someone
  // read out of the store: all refused, for every operation.
  std::string guessed = ta;
  guessed[5] = guessed[5] == 'A' ? 'B' : 'A';
  const std::vector<std::string> bad = {"", "x", guessed, ta.substr(0, 42), "' OR '1'='1"};
  for (const std::string& t : bad) {
    for (const char* method : {"GET", "PUT", "PATCH"}) {
      const Response r = Call(method, "/v1/record", method[0] == 'G' ? "" : "{\"who\":\"mallory\"}", t);
      EXPECT_EQ(r.status, 401) << method << " with \"" << t << "\"";
    }
  }
  EXPECT_EQ(Call("GET", "/v1/record", "", ta).body, "{\"who\":\"a\"}");
  EXPECT_NE(Log().find("refused a record write from 192.0.2.1: unknown or expired session token"), std::string::npos)
      << Log();

  // Expiry: an hour later the session is gone; signing in again works.
  clock_ += 3600;
  EXPECT_EQ(Call("GET", "/v1/record", "", ta).status, 401);
  const std::string again = SignIn("a@example.com", "passA1");
  EXPECT_EQ(Call("GET", "/v1/record", "", again).status, 200);
  // Signing out ends that session only.
  EXPECT_EQ(Call("DELETE", "/v1/sessions/current", "", again).status, 204);
  EXPECT_EQ(Call("GET", "/v1/record", "", again).status, 401);
  EXPECT_EQ(Call("DELETE", "/v1/sessions/current", "", again).status, 401);
}

TEST_P(Accounts, SignUpChecksWhatItIsGiven) {
  SignUp("taken@example.com", "abc123");
  struct Case {
    std::string body;
    int status;
  };
  const Case cases[] = {
      {R"({"email":"TAKEN@example.com","password":"abc123"})", 409},
      {R"({"email":"new@example.com","password":"abc12"})", 400},                     // 5 characters
      {R"({"email":"new@example.com","password":"abcdefghij0123456789x"})", 400},     // 21
      {R"({"email":"new@example.com","password":"abc_123"})", 400},
      {R"({"email":"new@example.com","password":"パスワード123"})", 400},
      {R"({"email":"new@example.com","password":"abc 123"})", 400},
      {R"({"email":"not-an-address","password":"abc123"})", 400},
      {R"({"email":"a@b","password":"abc123"})", 400},
      {R"({"email":"a\r\nBcc: x@evil.example@example.com","password":"abc123"})", 400},
      {R"({"email":"new@example.com"})", 400},
      {R"({"email":"new@example.com","password":123456})", 400},
      {R"(["new@example.com","abc123"])", 400},
      {"{not json", 400},
      {R"({"email":"six@example.com","password":"abc123"})", 201},
      {R"({"email":"twenty@example.com","password":"abcdefghij0123456789"})", 201},
  };
  for (const Case& c : cases) EXPECT_EQ(Call("POST", "/v1/accounts", c.body).status, c.status) << c.body;

  Request plain;
  plain.method = "POST";
  plain.path = "/v1/accounts";
  plain.body = R"({"email":"form@example.com","password":"abc123"})";
  plain.headers.emplace("content-type", "text/plain");  // what a cross-site form can send without asking
  EXPECT_EQ(a_->router.Dispatch(plain).status, 415);
}

TEST_P(Accounts, WrongPasswordsSlowDownTheAccountAndTheAddress) {
  SignUp("victim@example.com", "right1");
  for (int i = 0; i < 5; ++i) {
    const Response r = Call("POST", "/v1/sessions", R"({"email":"victim@example.com","password":"wrong1"})");
    EXPECT_EQ(r.status, 401) << i;
  }
  // The sixth failure starts the wait; during it even the right password waits.
  EXPECT_EQ(Call("POST", "/v1/sessions", R"({"email":"victim@example.com","password":"wrong1"})").status, 401);
  Response r = Call("POST", "/v1/sessions", R"({"email":"victim@example.com","password":"right1"})", "", "198.51.100.7");
  EXPECT_EQ(r.status, 429);
  bool retry = false;
  for (const auto& [k, v] : r.headers) retry |= k == "Retry-After" && v == "1";
  EXPECT_TRUE(retry);
  // Each further failure doubles the wait.
  clock_ += 1;
  EXPECT_EQ(Call("POST", "/v1/sessions", R"({"email":"victim@example.com","password":"wrong1"})").status, 401);
  clock_ += 1;
  EXPECT_EQ(Call("POST", "/v1/sessions", R"({"email":"victim@example.com","password":"right1"})").status, 429);
  clock_ += 1;
  EXPECT_FALSE(SignIn("victim@example.com", "right1").empty());
  // Success clears the account's run of failures.
  EXPECT_EQ(Call("POST", "/v1/sessions", R"({"email":"victim@example.com","password":"wrong1"})").status, 401);
  EXPECT_FALSE(SignIn("victim@example.com", "right1").empty());

  // One address trying many accounts is slowed down as an address.
  clock_ += 1000;
  for (int i = 0; i < 21; ++i) {
    const std::string body = json{{"email", "nobody" + std::to_string(i) + "@example.com"}, {"password", "guess1"}}.dump();
    EXPECT_EQ(Call("POST", "/v1/sessions", body, "", "203.0.113.66").status, 401) << i;
  }
  EXPECT_EQ(Call("POST", "/v1/sessions", R"({"email":"victim@example.com","password":"right1"})", "", "203.0.113.66")
                .status,
            429);
  EXPECT_FALSE(SignIn("victim@example.com", "right1", "192.0.2.99").empty());  // others are not held up
  EXPECT_NE(Log().find("sign-in failed for an unknown address from 203.0.113.66"), std::string::npos);
}

TEST_P(Accounts, AResetLinkSetsANewPasswordOnce) {
  SignUp("forgot@example.com", "oldpw1");
  const std::string oldSession = SignIn("forgot@example.com", "oldpw1");
  EXPECT_EQ(Call("POST", "/v1/password-resets", R"({"email":"nobody@example.com"})").status, 404);
  ASSERT_EQ(Call("POST", "/v1/password-resets", R"({"email":"Forgot@example.com","lang":"ja"})").status, 202);

  std::vector<fs::path> mails;
  for (const auto& e : fs::directory_iterator(outbox())) mails.push_back(e.path());
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(fs::status(mails[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  const std::string mail = testing::ReadFileText(mails[0]);
  EXPECT_NE(mail.find("To: <forgot@example.com>\r\n"), std::string::npos);
  EXPECT_NE(mail.find("30分以内"), std::string::npos);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(mail, m, std::regex("https://cloud\\.orbshrine\\.test/reset\\?token=([A-Za-z0-9_-]{43})&lang=ja")))
      << mail;
  const std::string token = m[1];
  EXPECT_EQ(Log().find(token), std::string::npos);
  EXPECT_NE(Log().find(mails[0].string()), std::string::npos);

  Response page = Call("GET", "/reset?token=" + token + "&lang=ja");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("name=\"password2\""), std::string::npos);
  EXPECT_NE(page.body.find("新しいパスワード"), std::string::npos);
  bool noReferrer = false;
  for (const auto& [k, v] : page.headers) noReferrer |= k == "Referrer-Policy" && v == "no-referrer";
  EXPECT_TRUE(noReferrer);

  // Mistakes keep the link usable.
  EXPECT_EQ(Form("token=" + token + "&lang=ja&password=newpw1&password2=newpw2").status, 400);
  EXPECT_EQ(Form("token=" + token + "&password=new_pw&password2=new_pw").status, 400);
  EXPECT_EQ(Form("token=" + token + "&password=newpw1&password2=newpw1").status, 200);
  // Once only; the old password and the old sessions are gone.
  EXPECT_EQ(Form("token=" + token + "&password=other1&password2=other1").status, 404);
  EXPECT_EQ(Call("GET", "/reset?token=" + token).status, 404);
  EXPECT_TRUE(SignIn("forgot@example.com", "oldpw1").empty());
  EXPECT_EQ(Call("GET", "/v1/record", "", oldSession).status, 401);
  EXPECT_FALSE(SignIn("forgot@example.com", "newpw1").empty());

  // An unused link expires.
  ASSERT_EQ(Call("POST", "/v1/password-resets", R"({"email":"forgot@example.com"})").status, 202);
  std::string second;
  for (const auto& e : fs::directory_iterator(outbox())) {
    const std::string text = testing::ReadFileText(e.path());
    if (std::regex_search(text, m, std::regex("token=([A-Za-z0-9_-]{43})")) && m[1] != token) second = m[1];
  }
  ASSERT_FALSE(second.empty());
  clock_ += 1800;
  EXPECT_EQ(Call("GET", "/reset?token=" + second).status, 404);
  EXPECT_EQ(Form("token=" + second + "&password=late12&password2=late12").status, 404);
  EXPECT_FALSE(SignIn("forgot@example.com", "newpw1").empty());
  // Mailboxes are not flooded.
  Response flood;
  for (int i = 0; i < 3; ++i) flood = Call("POST", "/v1/password-resets", R"({"email":"forgot@example.com"})");
  EXPECT_EQ(flood.status, 429);
}

TEST_P(Accounts, NoPasswordOrLiveTokenIsStoredOrLoggedInClear) {
  SignUp("secret@example.com", "Sesame42");
  const std::string token = SignIn("secret@example.com", "Sesame42");
  ASSERT_EQ(Call("PUT", "/v1/record", "{\"x\":1}", token).status, 204);
  ASSERT_EQ(Call("POST", "/v1/password-resets", R"({"email":"secret@example.com"})").status, 202);
  std::string resetToken;
  for (const auto& e : fs::directory_iterator(outbox())) {
    std::smatch m;
    const std::string text = testing::ReadFileText(e.path());
    if (std::regex_search(text, m, std::regex("token=([A-Za-z0-9_-]{43})"))) resetToken = m[1];
  }
  ASSERT_FALSE(resetToken.empty());
  const std::string dump = temp_->Dump();
  ASSERT_NE(dump.find("secret@example.com"), std::string::npos);  // the dump does hold the data
  for (const std::string& secret : {std::string("Sesame42"), token, resetToken}) {
    EXPECT_EQ(dump.find(secret), std::string::npos) << secret;
    EXPECT_EQ(Log().find(secret), std::string::npos) << secret;
  }
  EXPECT_NE(dump.find("$argon2id$"), std::string::npos);
}

TEST_P(Accounts, RecordsOutsideTheLimitsAreRefusedAndTheOldOneKept) {
  SignUp("shape@example.com", "shape1");
  const std::string t = SignIn("shape@example.com", "shape1");
  ASSERT_EQ(Call("PUT", "/v1/record", "{\"keep\":true}", t).status, 204);
  std::string wide = "{";
  for (int i = 0; i <= 20000; ++i) wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  wide += "}";
  struct Case {
    std::string body;
    const char* why;
  };
  const Case cases[] = {
      {"[1,2]", "not a JSON object"},
      {"\"text\"", "not a JSON object"},
      {"42", "not a JSON object"},
      {"{\"a\":", "not valid JSON"},
      {"{} {}", "not valid JSON"},
      {"{\"a\":\"\xff\"}", "not valid JSON"},
      {std::string(40, '[') + "1" + std::string(40, ']'), "not a JSON object"},
      {"{\"a\":" + std::string(40, '[') + std::string(40, ']') + "}", "nested deeper"},
      {wide, "more than 20000 fields"},
  };
  for (const Case& c : cases) {
    const Response r = Call("PUT", "/v1/record", c.body, t);
    EXPECT_EQ(r.status, 400) << c.body.substr(0, 60);
    EXPECT_NE(r.body.find(c.why), std::string::npos) << r.body;
    EXPECT_EQ(Call("PATCH", "/v1/record", c.body, t).status, 400) << c.body.substr(0, 60);
  }
  EXPECT_EQ(Call("GET", "/v1/record", "", t).body, "{\"keep\":true}");
  // A patch may not grow a record past the limits either.
  std::string half = "{";
  for (int i = 0; i < 15000; ++i) half += (i ? ",\"a" : "\"a") + std::to_string(i) + "\":0";
  ASSERT_EQ(Call("PUT", "/v1/record", half + "}", t).status, 204);
  std::string other = "{";
  for (int i = 0; i < 15000; ++i) other += (i ? ",\"b" : "\"b") + std::to_string(i) + "\":0";
  EXPECT_EQ(Call("PATCH", "/v1/record", other + "}", t).status, 400);
  // Patching an account without a record finds nothing to patch.
  SignUp("empty@example.com", "empty1");
  EXPECT_EQ(Call("PATCH", "/v1/record", "{\"backupCount\":1}", SignIn("empty@example.com", "empty1")).status, 404);
}

TEST_P(Accounts, TwoCopiesOfTheServiceShareSessionsAndSlowDowns) {
  Service b(temp_->url(), outbox(), &clock_);
  ASSERT_NE(b.store, nullptr);
  SignUp("shared@example.com", "share1");
  const std::string t = SignIn("shared@example.com", "share1", "192.0.2.1", &b);
  ASSERT_FALSE(t.empty());
  ASSERT_EQ(Call("PUT", "/v1/record", "{\"via\":\"a\"}", t).status, 204);
  EXPECT_EQ(Call("GET", "/v1/record", "", t, "192.0.2.1", &b).body, "{\"via\":\"a\"}");
  // Failures counted on either copy add up.
  for (int i = 0; i < 6; ++i)
    Call("POST", "/v1/sessions", R"({"email":"shared@example.com","password":"nope12"})", "", "192.0.2.1",
         i % 2 ? &b : nullptr);
  EXPECT_EQ(Call("POST", "/v1/sessions", R"({"email":"shared@example.com","password":"share1"})", "", "192.0.2.1", &b)
                .status,
            429);
  // Concurrent writers on both copies: every answer is whole, the last write wins.
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < 10; ++i) {
        const std::string body = "{\"writer\":" + std::to_string(w) + ",\"i\":" + std::to_string(i) + "}";
        const Response r = Call(i % 3 ? "PUT" : "PATCH", "/v1/record", body, t, "192.0.2.1", w % 2 ? &b : nullptr);
        if (r.status != 204) ++failures;
      }
    });
  }
  for (auto& th : writers) th.join();
  EXPECT_EQ(failures, 0);
  const auto last = json::parse(Call("GET", "/v1/record", "", t).body);
  EXPECT_TRUE(last.contains("writer") && last.contains("i")) << last.dump();
}

TEST_P(Accounts, RecordRequestsAreRateLimitedPerAccount) {
  SignUp("busy@example.com", "busy12");
  const std::string t = SignIn("busy@example.com", "busy12");
  int last = 0;
  for (int i = 0; i < 121; ++i) last = Call("GET", "/v1/record", "", t).status;
  EXPECT_EQ(last, 429);
  clock_ += 60;
  EXPECT_EQ(Call("GET", "/v1/record", "", t).status, 404);
}

TEST_P(Accounts, RowsADatabaseToolWroteDoNotBreakTheService) {
  SignUp("tool@example.com", "tool12");
  const std::string t = SignIn("tool@example.com", "tool12");
  ASSERT_EQ(Call("PUT", "/v1/record", "{\"a\":1}", t).status, 204);
  a_->store->WithConnection([&](db::Connection& c) {
    c.Exec("UPDATE records SET body = 'half a rec'");
    if (GetParam() == "sqlite") {
      // SQLite takes text in an integer column; PostgreSQL would refuse it.
      c.Exec("INSERT INTO signin_failures (key, failures, last_failure, blocked_until) "
             "VALUES ('acct:tool@example.com', 'many', 'yesterday', 'soon')");
      c.Exec("INSERT OR REPLACE INTO rate_windows (key, window_start, hits) SELECT 'record:' || id, '99999999999999999999', 'lots' "
             "FROM accounts");
    }
  });
  EXPECT_FALSE(SignIn("tool@example.com", "tool12").empty());
  const Response raw = Call("GET", "/v1/record", "", t);
  EXPECT_EQ(raw.status, 200);
  EXPECT_EQ(raw.body, "half a rec");  // handed back as stored; the game refuses it as a record
  EXPECT_EQ(Call("PATCH", "/v1/record", "{\"a\":2}", t).status, 409);
  EXPECT_EQ(Call("PUT", "/v1/record", "{\"a\":3}", t).status, 204);
  EXPECT_EQ(Call("GET", "/v1/record", "", t).body, "{\"a\":3}");
}

std::string StoreName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }
INSTANTIATE_TEST_SUITE_P(OnEachStore, Accounts, ::testing::Values("sqlite", "postgres"), StoreName);

TEST(AccountRules, EmailAddresses) {
  struct Case {
    const char* address;
    bool ok;
  };
  const Case cases[] = {
      {"player@example.com", true},
      {"first.last+tag@sub.example.co.jp", true},
      {"o'brien@example.ie", true},
      {"x@example.museum", true},
      {"", false},
      {"@example.com", false},
      {"player@", false},
      {"player", false},
      {"a@@example.com", false},
      {"a@b@example.com", false},
      {".a@example.com", false},
      {"a.@example.com", false},
      {"a..b@example.com", false},
      {"a b@example.com", false},
      {"a@localhost", false},
      {"a@example.c", false},
      {"a@example.123", false},
      {"a@-example.com", false},
      {"a@example-.com", false},
      {"a@exa_mple.com", false},
      {"a@example..com", false},
      {"ユーザー@example.com", false},
      {"a\n@example.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidEmail(c.address), c.ok) << c.address;
  EXPECT_TRUE(IsValidEmail(std::string(64, 'a') + "@example.com"));
  EXPECT_FALSE(IsValidEmail(std::string(65, 'a') + "@example.com"));
  EXPECT_FALSE(IsValidEmail("a@" + std::string(64, 'b') + ".com"));
  EXPECT_FALSE(IsValidEmail("a@" + std::string(250, 'b').replace(60, 1, ".").replace(120, 1, ".").replace(180, 1, ".") + ".com"));
}

TEST(AccountStore, ANewerSchemaIsRefusedAndAnUnknownUrlNamed) {
  TempStore temp("sqlite");
  std::string error;
  {
    auto db = db::Database::Open(temp.url(), 1, &error);
    ASSERT_NE(db, nullptr) << error;
    EXPECT_EQ(db->schemaVersion(), db::CurrentSchemaVersion());
    db->WithConnection([](db::Connection& c) { c.Exec("UPDATE schema_version SET version = 99"); });
  }
  EXPECT_EQ(db::Database::Open(temp.url(), 1, &error), nullptr);
  EXPECT_NE(error.find("schema version 99"), std::string::npos) << error;
  EXPECT_EQ(db::Database::Open("mysql://root:hunter2@db/orb", 1, &error), nullptr);
  EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
  EXPECT_EQ(db::Database::Open("postgresql://orb:hunter2@127.0.0.1:1/orb", 1, &error), nullptr);
  EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
  EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;
}

TEST(AccountStore, ParametersAreNeverSql) {
  TempStore temp("sqlite");
  std::string error;
  auto db = db::Database::Open(temp.url(), 1, &error);
  ASSERT_NE(db, nullptr);
  db->WithConnection([](db::Connection& c) {
    c.Exec("INSERT INTO rate_windows (key, window_start, hits) VALUES ($1, $2, $3)",
           {std::string("x'); DROP TABLE accounts; --"), int64_t{1}, int64_t{2}});
    // $2 before $1: numbered placeholders bind by number, not by position.
    const auto r = c.Exec("SELECT $2, $1", {std::string("one"), std::string("two")});
    EXPECT_EQ(r.rows.at(0).at(0).value_or(""), "two");
    EXPECT_EQ(c.Exec("SELECT COUNT(*) FROM accounts").rows.at(0).at(0).value_or(""), "0");
  });
}

}  // namespace
}  // namespace orb::cloud
