// Accounts, sessions, device keys, resets and the record through the router
// (no socket), on each store: every case runs on SQLite and on PostgreSQL.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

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
#include "cloud/router.h"
#include "service_fixture.h"
#include "stores.h"

namespace orb::cloud {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempStore;

using fixture::GameRecord;
using fixture::Headers;

using fixture::HeaderOf;

class Accounts : public fixture::ServiceTest {
 protected:
  Response Form(const std::string& body) {
    Request r;
    r.method = "POST";
    r.path = "/reset";
    r.body = body;
    r.clientAddress = "192.0.2.1";
    r.headers.emplace("content-type", "application/x-www-form-urlencoded");
    return a_->router.Dispatch(r);
  }
};

TEST_P(Accounts, AnAccountKeepsItsRecordAsWritten) {
  SignUp("Player@Example.COM", "abc123");
  const std::string token = SignIn("player@example.com", "abc123");
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(Call("GET", "/v1/record", "", token).status, 404);

  const std::string first = GameRecord(1, 2);
  ASSERT_EQ(json::parse(first).size(), 95u * 2 + 24);
  ASSERT_EQ(Put(token, first, "*").status, 204);
  Response got = Call("GET", "/v1/record", "", token);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, first);  // byte for byte, field order included

  // A backup replaces the whole node: nothing of the earlier one survives.
  Backup(token, "{\"backupCount\":2,\"only\":\"this\"}");
  EXPECT_EQ(Call("GET", "/v1/record", "", token).body, "{\"backupCount\":2,\"only\":\"this\"}");

  // A patch changes one field in place and leaves the others and their order.
  const std::string etag = Backup(token, first);
  ASSERT_EQ(Write("PATCH", "/v1/record", "{\"backupCount\":1}", token, etag).status, 204);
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
  ASSERT_EQ(Put(ta, "{\"who\":\"a\"}", "*").status, 204);
  ASSERT_EQ(Put(tb, "{\"who\":\"b\"}", "*").status, 204);
  EXPECT_EQ(Call("GET", "/v1/record", "", ta).body, "{\"who\":\"a\"}");
  EXPECT_EQ(Call("GET", "/v1/record", "", tb).body, "{\"who\":\"b\"}");

  // A token someone made up, one cut short, none, and one whose hash someone
  // read out of the store: all refused, for every operation.
  std::string guessed = ta;
  guessed[5] = guessed[5] == 'A' ? 'B' : 'A';
  const std::vector<std::string> bad = {"", "x", guessed, ta.substr(0, 42), "' OR '1'='1"};
  for (const std::string& t : bad) {
    for (const char* method : {"GET", "PUT", "PATCH"}) {
      const Response r = Write(method, "/v1/record", method[0] == 'G' ? "" : "{\"who\":\"mallory\"}", t, "\"1\"");
      EXPECT_EQ(r.status, 401) << method << " with \"" << t << "\"";
    }
    for (const char* path : {"/v1/record/revisions", "/v1/record/revisions/1"})
      EXPECT_EQ(Call("GET", path, "", t).status, 401) << path << " with \"" << t << "\"";
    EXPECT_EQ(Write("PATCH", "/v1/record/revisions/1", "{\"backupCount\":1}", t, "\"1\"").status, 401);
    EXPECT_EQ(Write("PATCH", "/v1/record/revisions/x", "{\"backupCount\":1}", t, "\"1\"").status, 401);
    EXPECT_EQ(Call("DELETE", "/v1/account", "{\"password\":\"passA1\"}", t).status, 401);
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

int RetryAfter(const Response& r) {
  const std::string v = HeaderOf(r, "Retry-After");
  return v.empty() ? 0 : std::stoi(v);
}

TEST_P(Accounts, WrongPasswordsSlowDownTheGuesserNotTheOwner) {
  SignUp("victim@example.com", "right1");
  SignUp("other@example.com", "other1");
  const std::string wrong = R"({"email":"victim@example.com","password":"wrong1"})";
  const std::string right = R"({"email":"victim@example.com","password":"right1"})";
  const std::string stranger = "203.0.113.66", owner = "192.0.2.1";
  // Five free guesses from one address; the sixth failure starts a wait
  // there, which even the right password from there must sit out.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Call("POST", "/v1/sessions", wrong, "", stranger).status, 401) << i;
  Response r = Call("POST", "/v1/sessions", right, "", stranger);
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(RetryAfter(r), 1);
  // The owner's own address is not held up.
  EXPECT_FALSE(SignIn("victim@example.com", "right1", owner).empty());
  // Each further failure from the stranger's address doubles its wait.
  clock_ += 1;
  EXPECT_EQ(Call("POST", "/v1/sessions", wrong, "", stranger).status, 401);
  r = Call("POST", "/v1/sessions", right, "", stranger);
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(RetryAfter(r), 2);

  // The stranger goes on, each guess as soon as the wait allows, past the
  // address's twenty: the owner still gets in from home at once...
  int failures = 7;
  while (failures < 30) {
    r = Call("POST", "/v1/sessions", wrong, "", stranger);
    if (r.status == 429) {
      ASSERT_GE(RetryAfter(r), 1);
      ASSERT_LE(RetryAfter(r), 300);
      clock_ += RetryAfter(r);
      continue;
    }
    ASSERT_EQ(r.status, 401);
    ++failures;
  }
  EXPECT_FALSE(SignIn("victim@example.com", "right1", owner).empty());
  // ...while the stranger's address waits, for this account and any other.
  EXPECT_EQ(Call("POST", "/v1/sessions", right, "", stranger).status, 429);
  EXPECT_EQ(Call("POST", "/v1/sessions", R"({"email":"other@example.com","password":"other1"})", "", stranger).status,
            429);
  EXPECT_FALSE(SignIn("other@example.com", "other1", "192.0.2.99").empty());
  EXPECT_NE(Log().find("wrong password for account"), std::string::npos) << Log();

  // Success clears the run of its own address; a run is forgotten 15
  // minutes after its last failure.
  clock_ += 900;
  EXPECT_FALSE(SignIn("victim@example.com", "right1", stranger).empty());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Call("POST", "/v1/sessions", wrong, "", stranger).status, 401) << i;
  EXPECT_FALSE(SignIn("victim@example.com", "right1", stranger).empty());
  // Guesses at addresses that have no account count for the address too.
  clock_ += 900;
  for (int i = 0; i < 21; ++i) {
    const std::string body = json{{"email", "nobody" + std::to_string(i) + "@example.com"}, {"password", "guess1"}}.dump();
    EXPECT_EQ(Call("POST", "/v1/sessions", body, "", "203.0.113.77").status, 401) << i;
  }
  EXPECT_EQ(Call("POST", "/v1/sessions", right, "", "203.0.113.77").status, 429);
  EXPECT_NE(Log().find("wrong password for an unknown address from 203.0.113.77"), std::string::npos);
}

TEST_P(Accounts, TheAccountWideWaitSparesADeviceThatSignedInBefore) {
  SignUp("owner@example.com", "right1");
  SignUp("someone@example.com", "other1");
  const std::string right = R"({"email":"owner@example.com","password":"right1"})";
  auto withKey = [&](const std::string& key) {
    return json{{"email", "owner@example.com"}, {"password", "right1"}, {"deviceKey", key}}.dump();
  };
  const Response first = Call("POST", "/v1/sessions", right);
  ASSERT_EQ(first.status, 200);
  const std::string key = json::parse(first.body)["deviceKey"];
  EXPECT_TRUE(std::regex_match(key, std::regex("[A-Za-z0-9_-]{43}"))) << key;
  // Sent back, the key stays the device's; a made-up one is ignored.
  EXPECT_EQ(json::parse(Call("POST", "/v1/sessions", withKey(key)).body)["deviceKey"], key);
  const Response madeUp = Call("POST", "/v1/sessions", withKey("not-a-key"));
  ASSERT_EQ(madeUp.status, 200);
  EXPECT_NE(json::parse(madeUp.body)["deviceKey"], key);
  const Response otherAccount = Call("POST", "/v1/sessions", R"({"email":"someone@example.com","password":"other1"})");
  const std::string otherKey = json::parse(otherAccount.body)["deviceKey"];

  // A hundred guesses from all over (four per address, within each
  // address's free tries), then one more: the account as a whole waits.
  std::vector<std::thread> guessers;
  std::atomic<int> refused{0};
  for (int g = 0; g < 4; ++g) {
    guessers.emplace_back([&, g] {
      for (int a = g; a < 25; a += 4)
        for (int k = 0; k < 4; ++k) {
          const std::string from = "198.51.100." + std::to_string(10 + a);
          if (Call("POST", "/v1/sessions", R"({"email":"owner@example.com","password":"guess1"})", "", from).status ==
              401)
            ++refused;
        }
    });
  }
  for (auto& t : guessers) t.join();
  ASSERT_EQ(refused, 100);
  EXPECT_EQ(Call("POST", "/v1/sessions", R"({"email":"owner@example.com","password":"guess1"})", "", "198.51.100.99")
                .status,
            401);
  // A new device waits, whatever its address, even with the right password...
  EXPECT_EQ(Call("POST", "/v1/sessions", right, "", "192.0.2.50").status, 429);
  EXPECT_EQ(Call("POST", "/v1/sessions", withKey(otherKey), "", "192.0.2.50").status, 429);
  // ...the device that signed in before does not.
  EXPECT_EQ(Call("POST", "/v1/sessions", withKey(key), "", "192.0.2.50").status, 200);
  EXPECT_EQ(Call("POST", "/v1/sessions", withKey(key)).status, 200);
  // Its own address's wait still holds it.
  const std::string wrongWithKey =
      json{{"email", "owner@example.com"}, {"password", "wrong1"}, {"deviceKey", key}}.dump();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Call("POST", "/v1/sessions", wrongWithKey, "", "192.0.2.77").status, 401) << i;
  EXPECT_EQ(Call("POST", "/v1/sessions", withKey(key), "", "192.0.2.77").status, 429);
}

TEST_P(Accounts, AnAccountKeepsTwentyDeviceKeysAndForgetsUnusedOnes) {
  SignUp("many@example.com", "many12");
  const std::string body = R"({"email":"many@example.com","password":"many12"})";
  auto keyOf = [](const Response& r) { return json::parse(r.body)["deviceKey"].get<std::string>(); };
  auto signInWith = [&](const std::string& key) {
    return keyOf(Call("POST", "/v1/sessions",
                      json{{"email", "many@example.com"}, {"password", "many12"}, {"deviceKey", key}}.dump()));
  };
  auto keysStored = [&] {
    std::string n;
    a_->store->WithConnection([&](db::Connection& c) { n = *c.Exec("SELECT COUNT(*) FROM device_keys").rows[0][0]; });
    return std::stoi(n);
  };
  std::vector<std::string> keys;
  for (int i = 0; i < 21; ++i) {
    keys.push_back(keyOf(Call("POST", "/v1/sessions", body)));
    clock_ += 1;
  }
  EXPECT_EQ(keysStored(), 20);
  EXPECT_EQ(signInWith(keys[20]), keys[20]);
  EXPECT_NE(signInWith(keys[0]), keys[0]);  // the oldest was dropped: a new key instead
  EXPECT_EQ(keysStored(), 20);

  // Used again, keys[20] outlives the others; 180 days unused, a key lapses.
  clock_ += 180 * 86400 - 30;
  EXPECT_EQ(signInWith(keys[20]), keys[20]);
  clock_ += 60;
  EXPECT_NE(signInWith(keys[5]), keys[5]);
  a_->service->Sweep();
  EXPECT_EQ(keysStored(), 2);  // keys[20] and the one just given
}

// Removes the account's row the way a database tool does: SQLite's shell
// has foreign keys off, so the account's other rows stay; PostgreSQL's are
// skipped for the session the way a replica's are.
void DeleteAccountBehindTheService(const TempStore& store, const std::string& id) {
  const std::string sql = "DELETE FROM accounts WHERE id = '" + id + "'";  // the test's own hex id
  if (store.kind() == "sqlite") {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((store.dir() / "cloud.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_close(db);
    return;
  }
  PGconn* c = PQconnectdb(store.url().c_str());
  ASSERT_EQ(PQstatus(c), CONNECTION_OK);
  for (const std::string& q : {std::string("SET session_replication_role = replica"), sql}) {
    PGresult* r = PQexec(c, q.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
    PQclear(r);
  }
  PQfinish(c);
}

TEST_P(Accounts, ASessionWhoseAccountWasRemovedBehindTheServiceIsRefused) {
  const std::string id = SignUp("removed@example.com", "gone12");
  const std::string t = SignIn("removed@example.com", "gone12");
  const std::string etag = Backup(t, "{\"a\":1}");
  DeleteAccountBehindTheService(*temp_, id);
  auto sessions = [&] {
    std::string n;
    a_->store->WithConnection([&](db::Connection& c) {
      n = *c.Exec("SELECT COUNT(*) FROM sessions WHERE account_id = $1", {id}).rows[0][0];
    });
    return n;
  };
  ASSERT_EQ(sessions(), "1");  // left behind, as the tool leaves it
  EXPECT_EQ(Call("GET", "/v1/record", "", t).status, 401);
  EXPECT_EQ(sessions(), "0");  // and gone once it was shown
  EXPECT_NE(Log().find("the session's account no longer exists"), std::string::npos) << Log();
  EXPECT_EQ(Put(t, "{\"a\":2}", etag).status, 401);
  EXPECT_EQ(Write("PATCH", "/v1/record", "{\"a\":2}", t, etag).status, 401);
  EXPECT_EQ(Call("GET", "/v1/record/revisions", "", t).status, 401);
  EXPECT_EQ(Call("DELETE", "/v1/account", "{\"password\":\"gone12\"}", t).status, 401);
}

TEST_P(Accounts, DeletingAnAccountRemovesAllOfItAndNothingElse) {
  const std::string keepId = SignUp("stay@example.com", "stay12");
  const std::string keep = SignIn("stay@example.com", "stay12");
  Backup(keep, "{\"who\":\"stay\"}");
  const std::string id = SignUp("leave@example.com", "leave1");
  const std::string t = SignIn("leave@example.com", "leave1");
  Backup(t, "{\"n\":1}");
  Backup(t, "{\"n\":2}");  // one in the history
  ASSERT_EQ(Call("POST", "/v1/password-resets", R"({"email":"leave@example.com"})").status, 202);

  struct Case {
    std::string body;
    int status;
  };
  const Case refused[] = {
      {"", 415},
      {"{}", 400},
      {"[\"leave1\"]", 400},
      {"{\"password\":1}", 400},
      {"{\"password\":\"Leave1\"}", 403},
  };
  for (const Case& c : refused) {
    const Response r = Call("DELETE", "/v1/account", c.body, t);
    EXPECT_EQ(r.status, c.status) << c.body;
    if (c.status == 403) {
      EXPECT_EQ(json::parse(r.body)["error"], "wrong password");
    }
  }
  EXPECT_EQ(Call("GET", "/v1/record", "", t).status, 200);  // nothing happened yet

  // A wrong password is a failed sign-in: five more from here, and then the
  // right one waits too.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Call("DELETE", "/v1/account", "{\"password\":\"guess1\"}", t).status, 403);
  Response r = Call("DELETE", "/v1/account", "{\"password\":\"leave1\"}", t);
  EXPECT_EQ(r.status, 429);
  EXPECT_GE(RetryAfter(r), 1);
  clock_ += RetryAfter(r);
  r = Call("DELETE", "/v1/account", "{\"password\":\"leave1\"}", t);
  EXPECT_EQ(r.status, 204) << r.body;

  a_->store->WithConnection([&](db::Connection& c) {
    for (const char* table : {"sessions", "records", "record_history", "device_keys", "reset_tokens"})
      EXPECT_EQ(*c.Exec(std::string("SELECT COUNT(*) FROM ") + table + " WHERE account_id = $1", {id}).rows[0][0], "0")
          << table;
    EXPECT_EQ(*c.Exec("SELECT COUNT(*) FROM accounts WHERE id = $1", {id}).rows[0][0], "0");
    EXPECT_EQ(*c.Exec("SELECT COUNT(*) FROM signin_failures WHERE key LIKE '%leave@example.com%'").rows[0][0], "0");
    EXPECT_EQ(*c.Exec("SELECT COUNT(*) FROM records WHERE account_id = $1", {keepId}).rows[0][0], "1");
  });
  EXPECT_EQ(Call("GET", "/v1/record", "", t).status, 401);
  EXPECT_TRUE(SignIn("leave@example.com", "leave1", "192.0.2.30").empty());
  EXPECT_EQ(Call("GET", "/v1/record", "", keep).body, "{\"who\":\"stay\"}");
  // The address is free again, for a new account with nothing in it.
  SignUp("leave@example.com", "again1");
  EXPECT_EQ(Call("GET", "/v1/record", "", SignIn("leave@example.com", "again1", "192.0.2.30")).status, 404);
  EXPECT_NE(Log().find("account " + id + " deleted from 192.0.2.1"), std::string::npos) << Log();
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
  ASSERT_EQ(Put(token, "{\"x\":1}", "*").status, 204);
  const Response signin =
      Call("POST", "/v1/sessions", R"({"email":"secret@example.com","password":"Sesame42"})", "", "192.0.2.8");
  ASSERT_EQ(signin.status, 200);
  const std::string deviceKey = json::parse(signin.body)["deviceKey"];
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
  for (const std::string& secret : {std::string("Sesame42"), token, resetToken, deviceKey}) {
    EXPECT_EQ(dump.find(secret), std::string::npos) << secret;
    EXPECT_EQ(Log().find(secret), std::string::npos) << secret;
  }
  EXPECT_NE(dump.find("$argon2id$"), std::string::npos);
}

TEST_P(Accounts, RecordsOutsideTheLimitsAreRefusedAndTheOldOneKept) {
  SignUp("shape@example.com", "shape1");
  const std::string t = SignIn("shape@example.com", "shape1");
  const std::string kept = Backup(t, "{\"keep\":true}");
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
    const Response r = Put(t, c.body, kept);
    EXPECT_EQ(r.status, 400) << c.body.substr(0, 60);
    EXPECT_NE(r.body.find(c.why), std::string::npos) << r.body;
    EXPECT_EQ(Write("PATCH", "/v1/record", c.body, t, kept).status, 400) << c.body.substr(0, 60);
  }
  EXPECT_EQ(Call("GET", "/v1/record", "", t).body, "{\"keep\":true}");
  // A patch may not grow a record past the limits either.
  std::string half = "{";
  for (int i = 0; i < 15000; ++i) half += (i ? ",\"a" : "\"a") + std::to_string(i) + "\":0";
  const Response halfPut = Put(t, half + "}", kept);
  ASSERT_EQ(halfPut.status, 204);
  std::string other = "{";
  for (int i = 0; i < 15000; ++i) other += (i ? ",\"b" : "\"b") + std::to_string(i) + "\":0";
  EXPECT_EQ(Write("PATCH", "/v1/record", other + "}", t, HeaderOf(halfPut, "ETag")).status, 400);
  // Patching an account without a record: the revision named is not there.
  SignUp("empty@example.com", "empty1");
  const std::string empty = SignIn("empty@example.com", "empty1");
  EXPECT_EQ(Write("PATCH", "/v1/record", "{\"backupCount\":1}", empty, "\"1\"").status, 412);
  EXPECT_EQ(Call("GET", "/v1/record", "", empty).status, 404);
}

TEST_P(Accounts, TwoCopiesOfTheServiceShareSessionsAndSlowDowns) {
  fixture::Service b(temp_->url(), outbox(), &clock_);
  ASSERT_NE(b.store, nullptr);
  SignUp("shared@example.com", "share1");
  const std::string t = SignIn("shared@example.com", "share1", "192.0.2.1", &b);
  ASSERT_FALSE(t.empty());
  ASSERT_EQ(Put(t, "{\"via\":\"a\"}", "*").status, 204);
  EXPECT_EQ(Call("GET", "/v1/record", "", t, "192.0.2.1", &b).body, "{\"via\":\"a\"}");
  // Failures counted on either copy add up.
  for (int i = 0; i < 6; ++i)
    Call("POST", "/v1/sessions", R"({"email":"shared@example.com","password":"nope12"})", "", "192.0.2.1",
         i % 2 ? &b : nullptr);
  EXPECT_EQ(Call("POST", "/v1/sessions", R"({"email":"shared@example.com","password":"share1"})", "", "192.0.2.1", &b)
                .status,
            429);
  // Writers on both copies, each reading and then writing on what it read:
  // every answer is a success or a conflict, every success took exactly one
  // revision (none was lost or written twice), and the record is whole.
  const std::string before = HeaderOf(Call("GET", "/v1/record", "", t), "ETag");
  std::vector<std::thread> writers;
  std::atomic<int> done{0}, conflicts{0}, other{0};
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      fixture::Service* via = w % 2 ? &b : nullptr;
      for (int i = 0; i < 6; ++i) {
        const std::string etag = HeaderOf(Call("GET", "/v1/record", "", t, "192.0.2.1", via), "ETag");
        const std::string body = "{\"writer\":" + std::to_string(w) + ",\"i\":" + std::to_string(i) + "}";
        const Response r = Write(i % 3 ? "PUT" : "PATCH", "/v1/record", body, t, etag, via);
        (r.status == 204 ? done : r.status == 412 ? conflicts : other)++;
      }
    });
  }
  for (auto& th : writers) th.join();
  EXPECT_EQ(other, 0);
  EXPECT_GT(done, 0);
  const Response last = Call("GET", "/v1/record", "", t);
  const auto revision = [](const std::string& etag) { return std::stoll(etag.substr(1, etag.size() - 2)); };
  EXPECT_EQ(revision(HeaderOf(last, "ETag")) - revision(before), done.load()) << conflicts << " conflicts";
  const auto record = json::parse(last.body);
  EXPECT_TRUE(record.contains("writer") && record.contains("i")) << record.dump();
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
  const std::string etag = Backup(t, "{\"a\":1}");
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
  EXPECT_EQ(HeaderOf(raw, "ETag"), etag);
  EXPECT_EQ(Write("PATCH", "/v1/record", "{\"a\":2}", t, etag).status, 409);
  EXPECT_EQ(Put(t, "{\"a\":3}", etag).status, 204);
  // The history lists the tool's text as a backup with nothing to show.
  const auto list = json::parse(Call("GET", "/v1/record/revisions", "", t).body);
  ASSERT_EQ(list["revisions"].size(), 2u);
  EXPECT_EQ(list["revisions"][1]["score"], "0");
  EXPECT_EQ(list["revisions"][1]["bestCharaId"], "");
  EXPECT_EQ(Call("GET", "/v1/record", "", t).body, "{\"a\":3}");
}

TEST_P(Accounts, OldRowsAreSweptByAThreadOfTheirOwnOutsideRequests) {
  SignUp("sweep@example.com", "sweep1");
  ASSERT_FALSE(SignIn("sweep@example.com", "sweep1").empty());
  Call("POST", "/v1/sessions", R"({"email":"sweep@example.com","password":"wrong1"})");
  auto rows = [&](const char* table) {
    int64_t n = -1;
    a_->store->WithConnection([&](db::Connection& c) {
      n = std::stoll(c.Exec(std::string("SELECT COUNT(*) FROM ") + table).rows.at(0).at(0).value_or("-1"));
    });
    return n;
  };
  if (GetParam() == "postgres") {
    // The request counters write no WAL.
    a_->store->WithConnection([&](db::Connection& c) {
      EXPECT_EQ(c.Exec("SELECT relpersistence FROM pg_class WHERE relname = 'rate_windows'").rows.at(0).at(0), "u");
    });
  }
  ASSERT_EQ(rows("sessions"), 1);
  ASSERT_GT(rows("signin_failures"), 0);
  ASSERT_GT(rows("rate_windows"), 0);
  clock_ += 2 * 86400;
  a_->service->StartSweeping(1);
  for (int i = 0; i < 100 && rows("sessions") + rows("signin_failures") + rows("rate_windows") > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(rows("sessions"), 0);
  EXPECT_EQ(rows("signin_failures"), 0);
  EXPECT_EQ(rows("rate_windows"), 0);
}

INSTANTIATE_TEST_SUITE_P(OnEachStore, Accounts, ::testing::Values("sqlite", "postgres"), fixture::StoreName);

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
