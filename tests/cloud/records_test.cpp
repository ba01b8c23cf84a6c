// The backup record's revisions, the restore count and the history of the
// last ten backups, through the router, on each store.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cloud/db.h"
#include "cloud/records.h"
#include "service_fixture.h"

namespace orb::cloud {
namespace {

using fixture::GameRecord;
using fixture::HeaderOf;
using fixture::Headers;
using nlohmann::json;

class Records : public fixture::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SignUp("player@example.com", "abc123");
    token_ = SignIn("player@example.com", "abc123");
    ASSERT_FALSE(token_.empty());
  }
  Response Get(const std::string& path = "/v1/record") { return Call("GET", path, "", token_); }
  Response Patch(const std::string& body, const std::string& ifMatch, const std::string& path = "/v1/record") {
    return Write("PATCH", path, body, token_, ifMatch);
  }
  json History() { return json::parse(Get("/v1/record/revisions").body); }

  std::string token_;
};

TEST_P(Records, AWriteMustNameTheRevisionItReplaces) {
  struct Step {
    const char* name;
    Headers headers;
    const char* body;
    int status;
    const char* etag;    // the answer's ETag, "" for none
    const char* stored;  // the record afterwards, nullptr for none
  };
  const Step steps[] = {
      {"neither header, empty account", {}, "{\"n\":1}", 428, "", nullptr},
      {"If-Match, empty account", {{"if-match", "\"1\""}}, "{\"n\":1}", 412, "", nullptr},
      {"a first backup", {{"if-none-match", "*"}}, "{\"n\":1}", 204, "\"1\"", "{\"n\":1}"},
      {"a second first backup", {{"if-none-match", "*"}}, "{\"n\":2}", 412, "\"1\"", "{\"n\":1}"},
      {"neither header", {}, "{\"n\":2}", 428, "", "{\"n\":1}"},
      {"the revision read", {{"if-match", "\"1\""}}, "{\"n\":2}", 204, "\"2\"", "{\"n\":2}"},
      {"a revision read before that write", {{"if-match", "\"1\""}}, "{\"n\":3}", 412, "\"2\"", "{\"n\":2}"},
      {"a weak tag of it", {{"if-match", "W/\"2\""}}, "{\"n\":3}", 412, "\"2\"", "{\"n\":2}"},
      {"a tag that is no revision", {{"if-match", "\"abc\""}}, "{\"n\":3}", 412, "\"2\"", "{\"n\":2}"},
      {"a list naming it", {{"if-match", " \"9\" , \"2\""}}, "{\"n\":3}", 204, "\"3\"", "{\"n\":3}"},
      {"two headers, one naming it", {{"if-match", "\"8\""}, {"if-match", "\"3\""}}, "{\"n\":4}", 204, "\"4\"",
       "{\"n\":4}"},
      {"If-Match: *", {{"if-match", "*"}}, "{\"n\":5}", 400, "", "{\"n\":4}"},
      {"an unquoted revision", {{"if-match", "4"}}, "{\"n\":5}", 400, "", "{\"n\":4}"},
      {"an empty If-Match", {{"if-match", ""}}, "{\"n\":5}", 400, "", "{\"n\":4}"},
      {"If-None-Match naming a tag", {{"if-none-match", "\"4\""}}, "{\"n\":5}", 400, "", "{\"n\":4}"},
      {"both, and a record exists", {{"if-match", "\"4\""}, {"if-none-match", "*"}}, "{\"n\":5}", 412, "\"4\"",
       "{\"n\":4}"},
  };
  for (const Step& s : steps) {
    const Response r = CallWith(s.headers, "PUT", "/v1/record", s.body, token_);
    EXPECT_EQ(r.status, s.status) << s.name << ": " << r.body;
    EXPECT_EQ(HeaderOf(r, "ETag"), s.etag) << s.name;
    if (s.status == 412) {
      EXPECT_EQ(json::parse(r.body)["error"], "the record has changed since it was read") << s.name;
    }
    const Response got = Get();
    if (!s.stored) {
      EXPECT_EQ(got.status, 404) << s.name;
      continue;
    }
    EXPECT_EQ(got.body, s.stored) << s.name;
    // Each stored body's "n" is the revision it was written under.
    EXPECT_EQ(HeaderOf(got, "ETag"), "\"" + std::to_string(json::parse(s.stored)["n"].get<int>()) + "\"") << s.name;
  }
}

TEST_P(Records, AStaleDeviceCannotOverwriteANewerGame) {
  // Both devices look at the empty cloud; the one with the big game backs up first.
  const std::string rich = R"({"LEVEL_VELKA":200,"SCORE":5000000,"backupTimeStamp":"20270103030405","backupCount":2})";
  const std::string poor = R"({"LEVEL_VELKA":1,"SCORE":50,"backupTimeStamp":"20270103040506","backupCount":2})";
  EXPECT_EQ(Get().status, 404);
  const Response a = Put(token_, rich, "*");
  ASSERT_EQ(a.status, 204);
  const Response b = Put(token_, poor, "*");
  EXPECT_EQ(b.status, 412);
  EXPECT_EQ(HeaderOf(b, "ETag"), HeaderOf(a, "ETag"));
  EXPECT_EQ(Get().body, rich);
  // Told so, the player chooses this device's game after all: now it names
  // the revision it was shown.
  EXPECT_EQ(Put(token_, poor, HeaderOf(b, "ETag")).status, 204);
  EXPECT_EQ(Get().body, poor);
  // The big game is still one step back in the history.
  EXPECT_EQ(Get("/v1/record/revisions/" + HeaderOf(a, "ETag").substr(1, 1)).body, rich);
}

TEST_P(Records, OfSimultaneousWritesOnOneRevisionExactlyOneGoesThrough) {
  fixture::Service b(temp_->url(), outbox(), &clock_);
  ASSERT_NE(b.store, nullptr);
  constexpr int kWriters = 8;
  // Every writer sends the same precondition at the same moment, half of
  // them through a second copy of the service.
  auto race = [&](const std::string& method, const std::string& precondition, auto bodyOf) {
    std::latch start(kWriters);
    std::vector<Response> answers(kWriters);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        start.arrive_and_wait();
        answers[w] = Write(method, "/v1/record", bodyOf(w), token_, precondition, w % 2 ? &b : nullptr);
      });
    }
    for (auto& t : writers) t.join();
    return answers;
  };
  auto winner = [](const std::vector<Response>& answers) {
    int won = -1, lost = 0;
    for (size_t w = 0; w < answers.size(); ++w) {
      if (answers[w].status == 204) won = won == -1 ? static_cast<int>(w) : -2;
      if (answers[w].status == 412) ++lost;
    }
    EXPECT_GE(won, 0) << "not exactly one write went through";
    EXPECT_EQ(lost, kWriters - 1);
    if (won < 0) return -1;
    // Each loser is told the winner's revision.
    for (const Response& r : answers)
      if (r.status == 412) {
        EXPECT_EQ(HeaderOf(r, "ETag"), HeaderOf(answers[won], "ETag"));
      }
    return won;
  };
  auto body = [](int w) { return "{\"writer\":" + std::to_string(w) + ",\"backupCount\":2}"; };

  int won = winner(race("PUT", "*", body));
  ASSERT_GE(won, 0);
  EXPECT_EQ(Get().body, body(won));
  for (int round = 0; round < 3; ++round) {
    const std::string etag = HeaderOf(Get(), "ETag");
    won = winner(race("PUT", etag, body));
    ASSERT_GE(won, 0);
    EXPECT_EQ(Get().body, body(won));
  }
  // Two devices restoring from one read: the count goes down once.
  const std::string etag = HeaderOf(Get(), "ETag");
  ASSERT_GE(winner(race("PATCH", etag, [](int) { return std::string("{\"backupCount\":1}"); })), 0);
  EXPECT_EQ(json::parse(Get().body)["backupCount"], 1);
  EXPECT_EQ(History()["revisions"].size(), 4u);  // four backups; the patch added none
}

TEST_P(Records, TheRestoreCountOnlyGoesDownByOneFromAboveZero) {
  struct Case {
    const char* stored;
    const char* patch;
    int status;
  };
  const Case cases[] = {
      {R"({"backupCount":2})", R"({"backupCount":1})", 204},
      {R"({"backupCount":1})", R"({"backupCount":0})", 204},
      {R"({"backupCount":2,"SCORE":1})", R"({"SCORE":5,"backupCount":1})", 204},
      {R"({"backupCount":2})", R"({"SCORE":5})", 204},  // other fields change freely
      {R"({"backupCount":0})", R"({"backupCount":-1})", 409},
      {R"({"backupCount":-3})", R"({"backupCount":-4})", 409},
      {R"({"backupCount":2})", R"({"backupCount":0})", 409},
      {R"({"backupCount":2})", R"({"backupCount":2})", 409},
      {R"({"backupCount":2})", R"({"backupCount":3})", 409},
      {R"({"backupCount":2})", R"({"backupCount":"1"})", 409},
      {R"({"backupCount":2})", R"({"backupCount":1.0})", 409},
      {R"({"backupCount":2})", R"({"backupCount":null})", 409},
      {R"({"backupCount":"2"})", R"({"backupCount":1})", 409},
      {R"({"backupCount":2.0})", R"({"backupCount":1})", 409},
      {R"({"SCORE":1})", R"({"backupCount":-1})", 409},
      {R"({"backupCount":2})", R"({"SCORE":1,"backupCount":0})", 409},
  };
  std::string etag = "*";
  for (const Case& c : cases) {
    const Response put = Put(token_, c.stored, etag);
    ASSERT_EQ(put.status, 204) << c.stored;
    etag = HeaderOf(put, "ETag");
    const Response r = Patch(c.patch, etag);
    EXPECT_EQ(r.status, c.status) << c.stored << " patched with " << c.patch << ": " << r.body;
    const Response got = Get();
    if (c.status == 204) {
      EXPECT_NE(HeaderOf(r, "ETag"), etag);
      EXPECT_EQ(HeaderOf(got, "ETag"), HeaderOf(r, "ETag"));
      etag = HeaderOf(r, "ETag");
    } else {
      EXPECT_EQ(got.body, c.stored) << "a refused change changed the record";
      EXPECT_EQ(HeaderOf(got, "ETag"), etag);
    }
  }
  // The same conditions as a backup's, and If-None-Match cannot apply.
  ASSERT_EQ(Put(token_, R"({"backupCount":2})", etag).status, 204);
  etag = HeaderOf(Get(), "ETag");
  EXPECT_EQ(CallWith({}, "PATCH", "/v1/record", R"({"backupCount":1})", token_).status, 428);
  const Response none = CallWith({{"if-none-match", "*"}}, "PATCH", "/v1/record", R"({"backupCount":1})", token_);
  EXPECT_EQ(none.status, 412);
  EXPECT_EQ(HeaderOf(none, "ETag"), etag);
  // Two devices that read the same summary: the second is told it changed.
  EXPECT_EQ(Patch(R"({"backupCount":1})", etag).status, 204);
  const Response second = Patch(R"({"backupCount":1})", etag);
  EXPECT_EQ(second.status, 412);
  EXPECT_EQ(HeaderOf(second, "ETag"), HeaderOf(Get(), "ETag"));
  EXPECT_EQ(json::parse(Get().body)["backupCount"], 1);
}

std::string NthBackup(int n) {
  return nlohmann::ordered_json{{"LEVEL_B", n}, {"LEVEL_A", 20 - n}, {"SCORE", n * 1000}, {"backupTimeStamp", "202601010304" + std::to_string(10 + n)},
              {"backupCount", 2}}
      .dump();
}

TEST_P(Records, TheLastTenBackupsAreKeptAndOneCanBeRestoredFrom) {
  EXPECT_EQ(History(), json::parse(R"({"current":null,"revisions":[]})"));
  for (int n = 1; n <= 12; ++n) {
    Backup(token_, NthBackup(n));
    clock_ += 60;
  }
  json h = History();
  ASSERT_EQ(h["revisions"].size(), 10u) << h.dump();
  EXPECT_EQ(h["current"], "12");
  for (int i = 0; i < 10; ++i) {
    const int n = 12 - i;  // newest first, the current one first of all
    const json& e = h["revisions"][i];
    EXPECT_EQ(e["revision"], std::to_string(n));
    EXPECT_EQ(e["updatedAt"], fixture::kStart + 60 * (n - 1));
    EXPECT_EQ(e["score"], std::to_string(n * 1000));
    EXPECT_EQ(e["bestCharaId"], n >= 10 ? "B" : "A");  // at 10 they tie, and B comes first
    EXPECT_EQ(e["bestLevel"], std::max(n, 20 - n));
    EXPECT_EQ(e["backupTimeStamp"], "202601010304" + std::to_string(10 + n));
    EXPECT_EQ(e["backupCount"], 2);
  }
  // The two oldest went as the eleventh and twelfth came.
  EXPECT_EQ(Get("/v1/record/revisions/1").status, 404);
  EXPECT_EQ(Get("/v1/record/revisions/2").status, 404);
  const Response three = Get("/v1/record/revisions/3");
  EXPECT_EQ(three.status, 200);
  EXPECT_EQ(three.body, NthBackup(3));
  EXPECT_EQ(HeaderOf(three, "ETag"), "\"3\"");

  // Restoring the fifth lowers its own count and changes nothing else.
  Response r = Patch(R"({"backupCount":1})", "\"5\"", "/v1/record/revisions/5");
  ASSERT_EQ(r.status, 204) << r.body;
  EXPECT_EQ(HeaderOf(r, "ETag"), "\"13\"");
  json after = History();
  ASSERT_EQ(after["revisions"].size(), 10u);
  EXPECT_EQ(after["current"], "12");
  EXPECT_EQ(HeaderOf(Get(), "ETag"), "\"12\"");
  for (int i = 0; i < 10; ++i) {
    json expected = h["revisions"][i];
    if (expected["revision"] == "5") {
      expected["revision"] = "13";
      expected["backupCount"] = 1;
    }
    EXPECT_EQ(after["revisions"][i], expected) << i;  // in its place in time
  }
  EXPECT_EQ(Get("/v1/record/revisions/5").status, 404);
  EXPECT_EQ(json::parse(Get("/v1/record/revisions/13").body)["backupCount"], 1);
  // A second device restoring it from the same list is told it changed.
  EXPECT_EQ(Patch(R"({"backupCount":1})", "\"5\"", "/v1/record/revisions/5").status, 412);
  // A revision never handed out names nothing; an older backup is history,
  // only its count may go down, and only by one.
  EXPECT_EQ(Patch(R"({"backupCount":1})", "\"99\"", "/v1/record/revisions/99").status, 404);
  EXPECT_EQ(Patch(R"({"SCORE":1})", "\"13\"", "/v1/record/revisions/13").status, 400);
  EXPECT_EQ(Patch(R"({"backupCount":0,"SCORE":1})", "\"13\"", "/v1/record/revisions/13").status, 400);
  EXPECT_EQ(Patch(R"({"backupCount":1})", "\"13\"", "/v1/record/revisions/13").status, 409);
  EXPECT_EQ(Patch(R"({"backupCount":0})", "\"12\"", "/v1/record/revisions/13").status, 412);
  EXPECT_EQ(CallWith({}, "PATCH", "/v1/record/revisions/13", R"({"backupCount":0})", token_).status, 428);
  // The current one through its revision is a patch of the current record.
  r = Patch(R"({"SCORE":7})", "\"12\"", "/v1/record/revisions/12");
  ASSERT_EQ(r.status, 204);
  EXPECT_EQ(HeaderOf(r, "ETag"), "\"14\"");
  EXPECT_EQ(json::parse(Get().body)["SCORE"], 7);
  EXPECT_EQ(History()["revisions"].size(), 10u);

  // One more backup pushes the oldest out; the restored one keeps its place.
  Backup(token_, NthBackup(15));
  after = History();
  ASSERT_EQ(after["revisions"].size(), 10u);
  EXPECT_EQ(after["revisions"][0]["revision"], "15");
  EXPECT_EQ(after["revisions"][1]["revision"], "14");
  EXPECT_EQ(after["revisions"][8]["revision"], "13");
  EXPECT_EQ(after["revisions"][9]["revision"], "4");
  EXPECT_EQ(Get("/v1/record/revisions/3").status, 404);
}

TEST_P(Records, ABackupIsNamedOnlyByARevisionOfTheAccountsOwn) {
  for (int n = 1; n <= 3; ++n) Backup(token_, NthBackup(n));
  SignUp("other@example.com", "other1");
  const std::string other = SignIn("other@example.com", "other1");
  Backup(other, "{\"who\":\"other\"}");
  // Revisions count per account: the other account has a "1" of its own
  // and no "3"; nothing names this account's backups from there.
  EXPECT_EQ(Call("GET", "/v1/record/revisions/1", "", other).body, "{\"who\":\"other\"}");
  EXPECT_EQ(Call("GET", "/v1/record/revisions/3", "", other).status, 404);
  EXPECT_EQ(Write("PATCH", "/v1/record/revisions/2", R"({"backupCount":1})", other, "\"2\"").status, 404);
  EXPECT_EQ(Get("/v1/record/revisions/2").body, NthBackup(2));
  for (const char* segment : {"abc", "0", "02", "-2", "2.0", "+2", "2 ", " 2", "2'--", "99999999999999999999",
                              "1000000000000000000", "２"}) {
    const std::string path = std::string("/v1/record/revisions/") + segment;
    EXPECT_EQ(Get(path).status, 404) << segment;
    EXPECT_EQ(Patch(R"({"backupCount":1})", "\"2\"", path).status, 404) << segment;
  }
  EXPECT_EQ(Get("/v1/record/revisions/2/x").status, 404);
  EXPECT_EQ(Get("/v1/record/revisions/").status, 404);
  EXPECT_EQ(json::parse(Get("/v1/record/revisions/2").body)["backupCount"], 2);
}

// Turns the store back into the schema before revisions, with the records
// still in it, the way a store made by an older server looks.
void DowngradeToTheFirstSchema(db::Database& store) {
  store.Transaction([](db::Connection& c) {
    if (c.postgres()) c.Exec("ALTER TABLE rate_windows SET LOGGED");
    for (const char* sql :
         {"DROP INDEX signin_failures_by_age", "DROP INDEX rate_windows_by_age", "DROP INDEX reset_tokens_by_expiry",
          "ALTER TABLE signin_failures DROP COLUMN prev_last_failure",
          "ALTER TABLE signin_failures DROP COLUMN prev_blocked_until", "DROP TABLE record_history",
          "DROP TABLE device_keys", "ALTER TABLE records DROP COLUMN revision",
          "ALTER TABLE records DROP COLUMN first_revision", "ALTER TABLE accounts DROP COLUMN last_revision",
          "UPDATE schema_version SET version = 1"})
      c.Exec(sql);
  });
}

TEST_P(Records, ARecordStoredBeforeRevisionsGetsOneWhenFirstTouched) {
  // Four accounts with a record each, touched first by a read, a backup, a
  // patch and a look at the history.
  std::vector<std::string> tokens = {token_};
  for (const char* email : {"b@example.com", "c@example.com", "d@example.com"}) {
    SignUp(email, "abc123");
    tokens.push_back(SignIn(email, "abc123"));
  }
  for (size_t i = 0; i < tokens.size(); ++i) ASSERT_EQ(Put(tokens[i], GameRecord(static_cast<int>(i), 2), "*").status, 204);
  DowngradeToTheFirstSchema(*a_->store);
  fixture::Service upgraded(temp_->url(), outbox(), &clock_);
  ASSERT_NE(upgraded.store, nullptr);
  EXPECT_EQ(upgraded.store->schemaVersion(), db::CurrentSchemaVersion());
  auto call = [&](const Headers& h, const char* method, const std::string& path, const std::string& body, size_t i) {
    return CallWith(h, method, path, body, tokens[i], "192.0.2.1", &upgraded);
  };

  Response read = call({}, "GET", "/v1/record", "", 0);
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.body, GameRecord(0, 2));
  EXPECT_EQ(HeaderOf(read, "ETag"), "\"1\"");
  EXPECT_EQ(HeaderOf(call({}, "GET", "/v1/record", "", 0), "ETag"), "\"1\"");  // and keeps it
  EXPECT_EQ(call({{"if-match", "\"1\""}}, "PUT", "/v1/record", "{\"n\":2}", 0).status, 204);

  // A backup that thought the account empty is told of the record there.
  const Response write = call({{"if-none-match", "*"}}, "PUT", "/v1/record", "{\"n\":2}", 1);
  EXPECT_EQ(write.status, 412);
  EXPECT_EQ(HeaderOf(write, "ETag"), "\"1\"");
  EXPECT_EQ(call({}, "GET", "/v1/record", "", 1).body, GameRecord(1, 2));

  EXPECT_EQ(call({{"if-match", "\"1\""}}, "PATCH", "/v1/record", R"({"backupCount":1})", 2).status, 204);

  const json h = json::parse(call({}, "GET", "/v1/record/revisions", "", 3).body);
  EXPECT_EQ(h["current"], "1");
  ASSERT_EQ(h["revisions"].size(), 1u);
  EXPECT_EQ(h["revisions"][0]["score"], "9223372036854775807");
  EXPECT_EQ(h["revisions"][0]["bestCharaId"], "CHARA0");  // the last in roster order has the highest level
  EXPECT_EQ(h["revisions"][0]["bestLevel"], 3 + 94);
}

INSTANTIATE_TEST_SUITE_P(OnEachStore, Records, ::testing::Values("sqlite", "postgres"), fixture::StoreName);

TEST(BackupSummary, ReadsWhatTheBodySaysAndDefaultsTheRest) {
  struct Case {
    const char* body;
    const char* timeStamp;
    const char* score;
    const char* best;
    int64_t level, count;
  };
  const Case cases[] = {
      {R"({"LEVEL_A":5,"LEVEL_B":7,"LEVEL_C":7,"SCORE":123,"backupTimeStamp":"20270103030405","backupCount":2})",
       "20270103030405", "123", "B", 7, 2},
      {R"({"LEVEL_Z":3,"LEVEL_A":3})", "", "0", "Z", 3, 0},  // the body's own order, not sorted
      {R"({"LEVEL_A":0,"LEVEL_B":-3})", "", "0", "", 0, 0},
      {R"({"LEVEL_A":"9","LEVEL_B":2.5,"LEVEL_":9,"XLEVEL_C":9,"LEVEL_D":{"x":1}})", "", "0", "", 0, 0},
      {R"({"SCORE":"5","backupCount":"2","backupTimeStamp":20270103})", "", "0", "", 0, 0},
      {R"({"SCORE":1.5,"backupCount":1.0})", "", "0", "", 0, 0},
      {R"({"SCORE":-40,"backupCount":-1})", "", "-40", "", 0, -1},
      {R"({"SCORE":18446744073709551615,"backupCount":18446744073709551615})", "", "18446744073709551615", "", 0, 0},
      {"{}", "", "0", "", 0, 0},
      {"[1,2]", "", "0", "", 0, 0},
      {"half a rec", "", "0", "", 0, 0},
  };
  for (const Case& c : cases) {
    const BackupSummary s = SummarizeBackup(c.body);
    EXPECT_EQ(s.backupTimeStamp, c.timeStamp) << c.body;
    EXPECT_EQ(s.score, c.score) << c.body;
    EXPECT_EQ(s.bestCharaId, c.best) << c.body;
    EXPECT_EQ(s.bestLevel, c.level) << c.body;
    EXPECT_EQ(s.backupCount, c.count) << c.body;
  }
}

}  // namespace
}  // namespace orb::cloud
