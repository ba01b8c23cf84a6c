// The game's cloud interface: stories played against the real service over
// loopback (HttpCloudService on CurlHttpClient, polled like the frame loop)
// and against the test double, which must agree (an account's life, the
// revisions that guard every write, the ten backups kept, deleting an
// account); then the real one's reading of every kind of answer and what it
// sends, over a scripted HTTP client.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "cloud_process.h"
#include "platform/curl_http.h"
#include "platform/fake_cloud.h"
#include "platform/fake_http.h"
#include "platform/http_cloud.h"
#include "stores.h"

namespace orb::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Either implementation with what it needs, polled as the front end does.
struct Rig {
  explicit Rig(const std::string& kind) {
    if (kind == "fake") {
      cloud = std::make_unique<FakeCloudService>();
      return;
    }
    store = std::make_unique<testing::TempStore>("sqlite");
    server = std::make_unique<cloud::CloudProcess>(store->dir() / "cloud.log",
                                                   std::vector<std::string>{"--data-dir", store->dir().string()});
    port = server->Port();
    http = std::make_unique<CurlHttpClient>();
    cloud = std::make_unique<HttpCloudService>(*http, "http://127.0.0.1:" + std::to_string(port) + "/");
  }
  void PollOnce() {
    if (http) http->Poll();
    cloud->Poll();
  }
  // Runs one call to its end; the result it gave.
  CloudResult Wait(const std::function<void(CloudService::Done)>& start) {
    bool done = false;
    CloudResult result;
    start([&](const CloudResult& r) {
      done = true;
      result = r;
    });
    EXPECT_FALSE(done) << "completed inside the call";
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!done && Clock::now() < end) {
      PollOnce();
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(done) << "no completion";
    return result;
  }
  CloudResult Read(std::string* text) {
    return Wait([&](CloudService::Done d) {
      cloud->ReadRecord([d, text](const CloudResult& r, const std::string& t) {
        *text = t;
        d(r);
      });
    });
  }
  CloudResult List(RevisionList* list) {
    return Wait([&](CloudService::Done d) {
      cloud->ListRevisions([d, list](const CloudResult& r, const RevisionList& l) {
        *list = l;
        d(r);
      });
    });
  }
  CloudResult Write(const std::string& record, const RecordPrecondition& expected) {
    return Wait([&](auto d) { cloud->WriteRecord(record, expected, d); });
  }
  CloudResult SignUpIn(const std::string& email, const std::string& pw) {
    Wait([&](auto d) { cloud->SignUp(email, pw, d); });
    return Wait([&](auto d) { cloud->SignIn(email, pw, "", d); });
  }

  // Members are destroyed in reverse order: cloud goes while the HTTP client it was given still
  // exists, and the server is stopped before the store that holds its folder.
  std::unique_ptr<testing::TempStore> store;
  std::unique_ptr<cloud::CloudProcess> server;
  int port = 0;
  std::unique_ptr<CurlHttpClient> http;
  std::unique_ptr<CloudService> cloud;
};

// Builds 95 pairs of a number and a text; i = 8 gives "LEVEL_C8":1 and "LOVE_C8":"8". SCORE is the
// largest signed 64-bit value, which a double cannot hold exactly, so a detour through floating
// point would show. There are no spaces, so the text equals what dump() writes for it.
std::string GameLikeRecord() {
  std::string s = "{";
  for (int i = 0; i < 95; ++i)
    s += "\"LEVEL_C" + std::to_string(i) + "\":" + std::to_string(i % 7) + ",\"LOVE_C" + std::to_string(i) + "\":\"" +
         std::to_string(i) + "\",";
  return s + "\"SCORE\":9223372036854775807,\"backupTimeStamp\":\"20260101030405\",\"backupCount\":2}";
}

class CloudInterface : public ::testing::TestWithParam<std::string> {};

TEST_P(CloudInterface, AnAccountFromSignUpToSignOut) {
  Rig rig(GetParam());
  if (GetParam() == "real") {
    ASSERT_GT(rig.port, 0) << rig.server->Log();
  }
  CloudService& c = *rig.cloud;
  using E = CloudError;
  auto signUp = [&](const char* e, const char* p) { return rig.Wait([&](auto d) { c.SignUp(e, p, d); }).error; };
  auto signIn = [&](const char* e, const char* p) { return rig.Wait([&](auto d) { c.SignIn(e, p, "", d); }).error; };

  EXPECT_EQ(signIn("player@example.com", "abc123"), E::kWrongCredentials);
  EXPECT_EQ(signUp("Player@example.com", "abc123"), E::kNone);
  EXPECT_EQ(signUp("player@EXAMPLE.com", "xyz789"), E::kAccountExists);
  EXPECT_EQ(signUp("other@example.com", "abc"), E::kInvalidInput);
  EXPECT_EQ(signUp("not an address", "abc123"), E::kInvalidInput);
  EXPECT_FALSE(c.signedIn());

  std::string text = "untouched";
  EXPECT_EQ(rig.Read(&text).error, E::kNotSignedIn);
  EXPECT_EQ(text, "");
  EXPECT_EQ(rig.Write("{}", RecordPrecondition::NoRecord()).error, E::kNotSignedIn);

  EXPECT_EQ(signIn("player@example.com", "wrong1"), E::kWrongCredentials);
  EXPECT_EQ(c.deviceKey(), "");
  EXPECT_EQ(signIn("player@example.com", "abc123"), E::kNone);
  EXPECT_TRUE(c.signedIn());
  EXPECT_FALSE(c.userId().empty());
  // The device is given a key, and the same one again when it shows it.
  const std::string key = c.deviceKey();
  EXPECT_EQ(key.size(), 43u);
  EXPECT_EQ(rig.Wait([&](auto d) { c.SignIn("player@example.com", "abc123", key, d); }).error, E::kNone);
  EXPECT_EQ(c.deviceKey(), key);
  EXPECT_EQ(rig.Read(&text).error, E::kNoRecord);
  // No record holds the revision named.
  EXPECT_EQ(rig.Wait([&](auto d) { c.PatchRecord("{\"backupCount\":1}", "1", d); }).error, E::kConflict);

  const std::string record = GameLikeRecord();
  const CloudResult written = rig.Write(record, RecordPrecondition::NoRecord());
  EXPECT_EQ(written.error, E::kNone);
  EXPECT_FALSE(written.revision.empty());
  const CloudResult read = rig.Read(&text);
  EXPECT_EQ(read.error, E::kNone);
  EXPECT_EQ(read.revision, written.revision);
  EXPECT_EQ(text, record);
  const CloudResult patched = rig.Wait([&](auto d) { c.PatchRecord("{\"backupCount\":1}", read.revision, d); });
  EXPECT_EQ(patched.error, E::kNone);
  EXPECT_NE(patched.revision, read.revision);
  EXPECT_EQ(rig.Read(&text).revision, patched.revision);
  auto expected = nlohmann::ordered_json::parse(record);
  expected["backupCount"] = 1;
  EXPECT_EQ(text, expected.dump());
  EXPECT_EQ(rig.Write("[1,2]", RecordPrecondition::Revision(patched.revision)).error, E::kInvalidInput);
  EXPECT_EQ(rig.Read(&text).error, E::kNone);
  EXPECT_EQ(text, expected.dump());

  EXPECT_EQ(rig.Wait([&](auto d) { c.RequestPasswordReset("nobody@example.com", "en", d); }).error, E::kNoSuchAccount);
  EXPECT_EQ(rig.Wait([&](auto d) { c.RequestPasswordReset("player@example.com", "ja", d); }).error, E::kNone);

  EXPECT_EQ(rig.Wait([&](auto d) { c.SignOut(d); }).error, E::kNone);
  EXPECT_FALSE(c.signedIn());
  EXPECT_TRUE(c.userId().empty());
  EXPECT_EQ(rig.Read(&text).error, E::kNotSignedIn);
  EXPECT_EQ(rig.Wait([&](auto d) { c.SignOut(d); }).error, E::kNone);  // twice is harmless

  // Another account sees its own (empty) record, not the first one's.
  EXPECT_EQ(signUp("second@example.com", "second2"), E::kNone);
  EXPECT_EQ(signIn("second@example.com", "second2"), E::kNone);
  EXPECT_EQ(rig.Read(&text).error, E::kNoRecord);
}

// Every write and patch names the revision it expects; a stale one changes
// nothing, whoever sends it, and says which revision the cloud holds.
TEST_P(CloudInterface, NoWriteReplacesARecordItDidNotRead) {
  Rig rig(GetParam());
  if (GetParam() == "real") {
    ASSERT_GT(rig.port, 0) << rig.server->Log();
  }
  CloudService& c = *rig.cloud;
  ASSERT_TRUE(rig.SignUpIn("guard@example.com", "guard1").ok());
  using E = CloudError;
  using P = RecordPrecondition;
  auto record = [](int score, int count) {
    return "{\"LEVEL_VELKA\":3,\"SCORE\":" + std::to_string(score) + ",\"backupTimeStamp\":\"20270103030405\"," +
           "\"backupCount\":" + std::to_string(count) + "}";
  };
  std::string r1, r2;  // the revisions as they come
  struct Step {
    const char* what;
    std::function<CloudResult()> call;
    E error;
    std::string stored;              // the record afterwards
    std::string* keep = nullptr;     // where a success keeps its revision
    std::string* conflictShows = nullptr;  // the revision a refusal names
  };
  const Step steps[] = {
      {"a first backup", [&] { return rig.Write(record(1, 2), P::NoRecord()); }, E::kNone, record(1, 2), &r1},
      {"another first backup", [&] { return rig.Write(record(2, 2), P::NoRecord()); }, E::kConflict, record(1, 2),
       nullptr, &r1},
      {"a write that names nothing", [&] { return rig.Write(record(3, 2), P{}); }, E::kInvalidInput, record(1, 2)},
      {"a revision never given", [&] { return rig.Write(record(4, 2), P::Revision("999999")); }, E::kConflict,
       record(1, 2), nullptr, &r1},
      {"the revision read", [&] { return rig.Write(record(5, 2), P::Revision(r1)); }, E::kNone, record(5, 2), &r2},
      {"that revision again", [&] { return rig.Write(record(6, 2), P::Revision(r1)); }, E::kConflict, record(5, 2),
       nullptr, &r2},
      {"a patch of a stale revision",
       [&] { return rig.Wait([&](auto d) { c.PatchRecord("{\"backupCount\":1}", r1, d); }); }, E::kConflict,
       record(5, 2), nullptr, &r2},
      {"a patch that names nothing",
       [&] { return rig.Wait([&](auto d) { c.PatchRecord("{\"backupCount\":1}", "", d); }); }, E::kInvalidInput,
       record(5, 2)},
      {"a count lowered by two",
       [&] { return rig.Wait([&](auto d) { c.PatchRecord("{\"backupCount\":0}", r2, d); }); }, E::kInvalidInput,
       record(5, 2)},
      {"a count raised", [&] { return rig.Wait([&](auto d) { c.PatchRecord("{\"backupCount\":3}", r2, d); }); },
       E::kInvalidInput, record(5, 2)},
      {"a count lowered by one",
       [&] { return rig.Wait([&](auto d) { c.PatchRecord("{\"backupCount\":1}", r2, d); }); }, E::kNone,
       record(5, 1), &r2},
      {"and again", [&] { return rig.Wait([&](auto d) { c.PatchRecord("{\"backupCount\":0}", r2, d); }); },
       E::kNone, record(5, 0), &r2},
      {"below none", [&] { return rig.Wait([&](auto d) { c.PatchRecord("{\"backupCount\":-1}", r2, d); }); },
       E::kInvalidInput, record(5, 0)},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const CloudResult r = s.call();
    EXPECT_EQ(r.error, s.error) << r.detail;
    if (r.ok() && s.keep) {
      EXPECT_FALSE(r.revision.empty());
      EXPECT_NE(r.revision, *s.keep);
      *s.keep = r.revision;
    }
    if (s.conflictShows) {
      EXPECT_EQ(r.revision, *s.conflictShows);
    }
    std::string text;
    const CloudResult now = rig.Read(&text);
    EXPECT_EQ(nlohmann::json::parse(text), nlohmann::json::parse(s.stored));
    EXPECT_EQ(now.revision, r2.empty() ? r1 : r2);
  }
}

// The last ten backups are kept: listed newest first with what they hold,
// read one by one, and an older one's restore count lowered in place.
TEST_P(CloudInterface, TheLastTenBackupsAreKept) {
  Rig rig(GetParam());
  if (GetParam() == "real") {
    ASSERT_GT(rig.port, 0) << rig.server->Log();
  }
  CloudService& c = *rig.cloud;
  ASSERT_TRUE(rig.SignUpIn("history@example.com", "hist12").ok());
  using E = CloudError;
  RevisionList list;
  EXPECT_EQ(rig.List(&list).error, E::kNone);
  EXPECT_EQ(list.current, "");
  EXPECT_TRUE(list.revisions.empty());

  std::vector<std::string> revisions;
  RecordPrecondition expected = RecordPrecondition::NoRecord();
  for (int i = 1; i <= 12; ++i) {
    // Backup i: KAPPA (before VELKA in the record) at level i, VELKA at 6: the best is the first highest.
    const std::string body = "{\"LEVEL_KAPPA\":" + std::to_string(i) + ",\"LEVEL_VELKA\":6,\"SCORE\":" +
                             std::to_string(i * 1000) + ",\"backupTimeStamp\":\"202701" + (i < 10 ? "0" : "") +
                             std::to_string(i) + "030405\",\"backupCount\":2}";
    const CloudResult r = rig.Write(body, expected);
    ASSERT_EQ(r.error, E::kNone) << i;
    revisions.push_back(r.revision);
    expected = RecordPrecondition::Revision(r.revision);
  }
  ASSERT_EQ(rig.List(&list).error, E::kNone);
  EXPECT_EQ(list.current, revisions.back());
  ASSERT_EQ(list.revisions.size(), 10u);
  for (size_t k = 0; k < 10; ++k) {
    const int i = 12 - static_cast<int>(k);
    const RevisionSummary& s = list.revisions[k];
    SCOPED_TRACE(i);
    EXPECT_EQ(s.revision, revisions[static_cast<size_t>(i - 1)]);
    EXPECT_EQ(s.score, i * 1000);
    EXPECT_EQ(s.bestCharaId, i >= 6 ? "KAPPA" : "VELKA");
    EXPECT_EQ(s.bestLevel, std::max(i, 6));
    EXPECT_EQ(s.backupCount, 2);
    EXPECT_EQ(s.backupTimeStamp.substr(0, 8), std::string("202701") + (i < 10 ? "0" : "") + std::to_string(i));
    EXPECT_GT(s.updatedAt, 0);
    if (k > 0) {
      EXPECT_LE(s.updatedAt, list.revisions[k - 1].updatedAt);
    }
  }

  // The third one, read and restored from: only its count changes, in its place.
  const std::string third = revisions[2];
  std::string text;
  CloudResult r = rig.Wait([&](CloudService::Done d) {
    c.ReadRevision(third, [d, &text](const CloudResult& res, const std::string& t) {
      text = t;
      d(res);
    });
  });
  EXPECT_EQ(r.error, E::kNone);
  EXPECT_EQ(r.revision, third);
  EXPECT_EQ(nlohmann::json::parse(text)["SCORE"], 3000);
  for (const std::string& gone : {revisions[0], revisions[1]}) {
    r = rig.Wait([&](CloudService::Done d) { c.ReadRevision(gone, [d](const CloudResult& res, const std::string&) { d(res); }); });
    EXPECT_EQ(r.error, E::kNoRecord);
  }
  EXPECT_EQ(rig.Wait([&](auto d) { c.PatchRevision(third, "{\"SCORE\":1}", d); }).error, E::kInvalidInput);
  const CloudResult lowered = rig.Wait([&](auto d) { c.PatchRevision(third, "{\"backupCount\":1}", d); });
  EXPECT_EQ(lowered.error, E::kNone);
  EXPECT_NE(lowered.revision, third);
  // From the same summary on a second device: refused.
  EXPECT_EQ(rig.Wait([&](auto d) { c.PatchRevision(third, "{\"backupCount\":1}", d); }).error, E::kConflict);
  RevisionList after;
  ASSERT_EQ(rig.List(&after).error, E::kNone);
  EXPECT_EQ(after.current, revisions.back());
  ASSERT_EQ(after.revisions.size(), 10u);
  EXPECT_EQ(after.revisions[9].revision, lowered.revision);
  EXPECT_EQ(after.revisions[9].backupCount, 1);
  EXPECT_EQ(after.revisions[9].updatedAt, list.revisions[9].updatedAt);
  for (size_t k = 0; k < 9; ++k) EXPECT_EQ(after.revisions[k].revision, list.revisions[k].revision);
  EXPECT_EQ(rig.Read(&text).revision, revisions.back());
}

TEST_P(CloudInterface, AnAccountIsDeletedWithItsBackupsOnlyWithItsPassword) {
  Rig rig(GetParam());
  if (GetParam() == "real") {
    ASSERT_GT(rig.port, 0) << rig.server->Log();
  }
  CloudService& c = *rig.cloud;
  using E = CloudError;
  ASSERT_TRUE(rig.SignUpIn("leaving@example.com", "leave1").ok());
  ASSERT_TRUE(rig.Write("{\"SCORE\":5,\"backupCount\":2}", RecordPrecondition::NoRecord()).ok());
  EXPECT_EQ(rig.Wait([&](auto d) { c.DeleteAccount("wrong1", d); }).error, E::kWrongCredentials);
  EXPECT_TRUE(c.signedIn());
  std::string text;
  EXPECT_EQ(rig.Read(&text).error, E::kNone);
  EXPECT_EQ(rig.Wait([&](auto d) { c.DeleteAccount("leave1", d); }).error, E::kNone);
  EXPECT_FALSE(c.signedIn());
  EXPECT_EQ(c.deviceKey(), "");
  EXPECT_EQ(rig.Wait([&](auto d) { c.DeleteAccount("leave1", d); }).error, E::kNotSignedIn);
  EXPECT_EQ(rig.Wait([&](auto d) { c.SignIn("leaving@example.com", "leave1", "", d); }).error,
            E::kWrongCredentials);
  // The address is free again, for an account with nothing in it.
  ASSERT_TRUE(rig.SignUpIn("leaving@example.com", "again1").ok());
  EXPECT_EQ(rig.Read(&text).error, E::kNoRecord);
  RevisionList list;
  EXPECT_EQ(rig.List(&list).error, E::kNone);
  EXPECT_TRUE(list.revisions.empty());
}

// Makes the test names end in "real" and "fake" instead of the index.
std::string KindName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }
INSTANTIATE_TEST_SUITE_P(RealAndDouble, CloudInterface, ::testing::Values("real", "fake"), KindName);

TEST(HttpCloudService, TheRealServiceSaysWhenToComeBackAndWhenItIsGone) {
  Rig rig("real");
  ASSERT_GT(rig.port, 0);
  CloudService& c = *rig.cloud;
  ASSERT_TRUE(rig.Wait([&](auto d) { c.SignUp("slow@example.com", "right1", d); }).ok());
  CloudResult r;
  // Whole seconds: under load the first one-second wait may be over before the next try.
  for (int i = 0; i < 10 && r.error != CloudError::kSlowedDown; ++i)
    r = rig.Wait([&](auto d) { c.SignIn("slow@example.com", "wrong1", "", d); });
  EXPECT_EQ(r.error, CloudError::kSlowedDown);
  EXPECT_GE(r.retryAfterSeconds, 1);
  EXPECT_EQ(r.httpStatus, 429);

  // No service there at all.
  CurlHttpClient http;
  HttpCloudService gone(http, "http://127.0.0.1:1");
  bool done = false;
  gone.SignIn("slow@example.com", "right1", "", [&](const CloudResult& res) {
    done = true;
    r = res;
  });
  for (int i = 0; i < 2000 && !done; ++i) {
    http.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(r.error, CloudError::kUnreachable);
  EXPECT_EQ(r.httpStatus, 0);
  EXPECT_FALSE(r.detail.empty());
}

TEST(HttpCloudService, ReadsEveryKindOfAnswer) {
  struct Case {
    const char* name;
    long status;
    std::string body;
    std::string retryAfter;
    CloudError signIn;
    CloudError read;
  };
  const std::string session = R"({"token":"t0k3n","userId":"u1","expiresAt":1})";
  const Case cases[] = {
      {"refused", 0, "", "", CloudError::kUnreachable, CloudError::kUnreachable},
      {"server error", 500, "<html>oops</html>", "", CloudError::kServiceError, CloudError::kServiceError},
      {"a portal page", 200, "<html>Welcome to the hotel Wi-Fi</html>", "", CloudError::kServiceError,
       CloudError::kServiceError},
      {"not an object", 200, "[1,2]", "", CloudError::kServiceError, CloudError::kServiceError},
      // Not a session, but a fine record.
      {"no token", 200, R"({"userId":"u1"})", "", CloudError::kServiceError, CloudError::kNone},
      {"token not text", 200, R"({"token":5,"userId":"u1"})", "", CloudError::kServiceError, CloudError::kNone},
      {"slowed", 429, R"({"error":"wait"})", "37", CloudError::kSlowedDown, CloudError::kSlowedDown},
      {"slowed, no header", 429, "", "", CloudError::kSlowedDown, CloudError::kSlowedDown},
      {"refused credentials", 401, R"({"error":"no"})", "", CloudError::kWrongCredentials, CloudError::kNotSignedIn},
      {"missing", 404, R"({"error":"none"})", "", CloudError::kServiceError, CloudError::kNoRecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpClient http;
    bool failSignIn = true;
    http.SetRequestHandler([&](const HttpRequest& req) {
      if (req.url.find("/v1/sessions") != std::string::npos && !failSignIn) return FakeHttpClient::Ok(session);
      if (c.status == 0) return FakeHttpClient::Fail("Connection refused");
      HttpResult r = FakeHttpClient::Ok(c.body, c.status);
      if (!c.retryAfter.empty()) r.headers["retry-after"] = c.retryAfter;
      return r;
    });
    HttpCloudService cloud(http, "https://cloud.test");
    CloudResult got;
    cloud.SignIn("a@example.com", "pw1234", "", [&](const CloudResult& r) { got = r; });
    http.Poll();
    EXPECT_EQ(got.error, c.signIn);
    EXPECT_FALSE(cloud.signedIn());
    if (c.signIn == CloudError::kSlowedDown) {
      EXPECT_EQ(got.retryAfterSeconds, c.retryAfter.empty() ? 1 : 37);
    }

    failSignIn = false;
    cloud.SignIn("a@example.com", "pw1234", "", [&](const CloudResult& r) { got = r; });
    http.Poll();
    ASSERT_TRUE(got.ok());
    ASSERT_TRUE(cloud.signedIn());
    std::string text = "x";
    cloud.ReadRecord([&](const CloudResult& r, const std::string& t) {
      got = r;
      text = t;
    });
    http.Poll();
    EXPECT_EQ(got.error, c.read);
    EXPECT_EQ(text, got.ok() ? c.body : "");
    // A refused session is forgotten; anything else keeps it.
    EXPECT_EQ(cloud.signedIn(), c.read != CloudError::kNotSignedIn);

    // What went over the wire: the token in a header, never in the URL.
    const auto& last = http.calls().back();
    EXPECT_EQ(last.url, "https://cloud.test/v1/record");
    EXPECT_EQ(last.method, "GET");
    bool bearer = false;
    for (const auto& [k, v] : last.headers) bearer |= k == "Authorization" && v == "Bearer t0k3n";
    EXPECT_TRUE(bearer);
  }
}

// Two devices that read the same revision back up at the same moment: one wins, the other is told.
TEST(HttpCloudService, OfTwoWritesOfOneRevisionAtOnceOneWins) {
  Rig a("real");
  ASSERT_GT(a.port, 0) << a.server->Log();
  HttpCloudService b(*a.http, "http://127.0.0.1:" + std::to_string(a.port));
  ASSERT_TRUE(a.SignUpIn("race@example.com", "race12").ok());
  bool signedIn = false;
  b.SignIn("race@example.com", "race12", "", [&](const CloudResult& r) { signedIn = r.ok(); });
  for (int i = 0; i < 5000 && !b.signedIn(); ++i) {
    a.PollOnce();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(signedIn);
  const CloudResult first = a.Write("{\"SCORE\":1,\"backupCount\":2}", RecordPrecondition::NoRecord());
  ASSERT_TRUE(first.ok());
  for (int round = 0; round < 5; ++round) {
    std::string current;
    const std::string read = a.Read(&current).revision;
    ASSERT_FALSE(read.empty());
    std::vector<CloudResult> results;
    a.cloud->WriteRecord("{\"SCORE\":2,\"backupCount\":2}", RecordPrecondition::Revision(read),
                         [&](const CloudResult& r) { results.push_back(r); });
    b.WriteRecord("{\"SCORE\":3,\"backupCount\":2}", RecordPrecondition::Revision(read),
                  [&](const CloudResult& r) { results.push_back(r); });
    for (int i = 0; i < 10000 && results.size() < 2; ++i) {
      a.PollOnce();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].ok() + results[1].ok(), 1) << round;
    const CloudResult& lost = results[0].ok() ? results[1] : results[0];
    const CloudResult& won = results[0].ok() ? results[0] : results[1];
    EXPECT_EQ(lost.error, CloudError::kConflict);
    EXPECT_EQ(lost.revision, won.revision);
  }
}

// What the requests carry: the revision quoted in If-Match, If-None-Match
// for a first backup, the device key in the sign-in; and what the answers
// mean: the ETag kept, a refusal's ETag kept, one that is not a revision
// not the service's.
TEST(HttpCloudService, SendsTheRevisionItWasGivenAndReadsTheOneItIsGiven) {
  FakeHttpClient http;
  HttpResult answer;
  http.SetRequestHandler([&](const HttpRequest& req) {
    if (req.url.find("/v1/sessions") != std::string::npos)
      return FakeHttpClient::Ok(R"({"token":"t0k3n","userId":"u1","expiresAt":1,"deviceKey":"dk-1"})");
    return answer;
  });
  HttpCloudService cloud(http, "https://cloud.test");
  CloudResult got;
  cloud.SignIn("a@example.com", "pw1234", "dk-0", [&](const CloudResult& r) { got = r; });
  http.Poll();
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(nlohmann::json::parse(http.calls().back().body)["deviceKey"], "dk-0");
  EXPECT_EQ(cloud.deviceKey(), "dk-1");

  auto header = [](const FakeHttpClient::Call& c, const std::string& name) {
    for (const auto& [k, v] : c.headers)
      if (k == name) return v;
    return std::string("(none)");
  };
  auto withTag = [](long status, const std::string& tag) {
    HttpResult r = FakeHttpClient::Ok(status == 200 ? "{}" : "", status);
    if (!tag.empty()) r.headers["etag"] = tag;
    return r;
  };
  struct Case {
    const char* what;
    std::function<void(CloudService::Done)> call;
    HttpResult answer;
    std::string method, path, ifMatch, ifNoneMatch;
    CloudError error;
    std::string revision;
  };
  const Case cases[] = {
      {"a first backup", [&](auto d) { cloud.WriteRecord("{}", RecordPrecondition::NoRecord(), d); },
       withTag(204, "\"1\""), "PUT", "/v1/record", "(none)", "*", CloudError::kNone, "1"},
      {"a backup over a revision", [&](auto d) { cloud.WriteRecord("{}", RecordPrecondition::Revision("7"), d); },
       withTag(204, " \"8\" "), "PUT", "/v1/record", "\"7\"", "(none)", CloudError::kNone, "8"},
      {"a backup refused", [&](auto d) { cloud.WriteRecord("{}", RecordPrecondition::Revision("7"), d); },
       withTag(412, "\"9\""), "PUT", "/v1/record", "\"7\"", "(none)", CloudError::kConflict, "9"},
      {"a backup that names nothing", [&](auto d) { cloud.WriteRecord("{}", RecordPrecondition{}, d); },
       withTag(428, ""), "PUT", "/v1/record", "(none)", "(none)", CloudError::kInvalidInput, ""},
      {"a weak tag", [&](auto d) { cloud.WriteRecord("{}", RecordPrecondition::Revision("7"), d); },
       withTag(204, "W/\"8\""), "PUT", "/v1/record", "\"7\"", "(none)", CloudError::kServiceError, ""},
      {"a tag that is no revision", [&](auto d) { cloud.PatchRecord("{}", "7", d); }, withTag(204, "\"8/../x\""),
       "PATCH", "/v1/record", "\"7\"", "(none)", CloudError::kServiceError, ""},
      {"a patch", [&](auto d) { cloud.PatchRecord("{}", "7", d); }, withTag(204, "\"10\""), "PATCH", "/v1/record",
       "\"7\"", "(none)", CloudError::kNone, "10"},
      {"a count the service refuses", [&](auto d) { cloud.PatchRecord("{}", "7", d); }, withTag(409, ""), "PATCH",
       "/v1/record", "\"7\"", "(none)", CloudError::kInvalidInput, ""},
      {"an older backup's patch", [&](auto d) { cloud.PatchRevision("3", "{}", d); }, withTag(204, "\"11\""),
       "PATCH", "/v1/record/revisions/3", "\"3\"", "(none)", CloudError::kNone, "11"},
      {"an older backup changed meanwhile", [&](auto d) { cloud.PatchRevision("3", "{}", d); }, withTag(412, ""),
       "PATCH", "/v1/record/revisions/3", "\"3\"", "(none)", CloudError::kConflict, ""},
      {"an older backup read",
       [&](auto d) { cloud.ReadRevision("3", [d](const CloudResult& r, const std::string&) { d(r); }); },
       withTag(200, "\"3\""), "GET", "/v1/record/revisions/3", "(none)", "(none)", CloudError::kNone, "3"},
      {"a record read without a tag",
       [&](auto d) { cloud.ReadRecord([d](const CloudResult& r, const std::string&) { d(r); }); }, withTag(200, ""),
       "GET", "/v1/record", "(none)", "(none)", CloudError::kNone, ""},
      {"the account deleted", [&](auto d) { cloud.DeleteAccount("pw1234", d); }, withTag(403, ""), "DELETE",
       "/v1/account", "(none)", "(none)", CloudError::kWrongCredentials, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answer = c.answer;
    got = CloudResult{};
    c.call([&](const CloudResult& r) { got = r; });
    http.Poll();
    const auto& sent = http.calls().back();
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.url, "https://cloud.test" + c.path);
    EXPECT_EQ(header(sent, "If-Match"), c.ifMatch);
    EXPECT_EQ(header(sent, "If-None-Match"), c.ifNoneMatch);
    EXPECT_EQ(got.error, c.error) << got.detail;
    EXPECT_EQ(got.revision, c.revision);
  }
  EXPECT_EQ(nlohmann::json::parse(http.calls().back().body)["password"], "pw1234");
  EXPECT_TRUE(cloud.signedIn());  // a wrong password keeps the session

  // A revision that would leave the path is refused before anything is sent.
  const size_t sentBefore = http.calls().size();
  for (const char* bad : {"../account", "3?x=1", "", "7 8", "\"7\""}) {
    got = CloudResult{};
    cloud.PatchRevision(bad, "{}", [&](const CloudResult& r) { got = r; });
    cloud.Poll();
    EXPECT_EQ(got.error, CloudError::kInvalidInput) << bad;
  }
  EXPECT_EQ(http.calls().size(), sentBefore);
}

TEST(HttpCloudService, ReadsTheListOfBackupsOrRefusesOneThatIsNot) {
  FakeHttpClient http;
  std::string body;
  http.SetRequestHandler([&](const HttpRequest& req) {
    if (req.url.find("/v1/sessions") != std::string::npos)
      return FakeHttpClient::Ok(R"({"token":"t0k3n","userId":"u1","expiresAt":1})");
    return FakeHttpClient::Ok(body);
  });
  HttpCloudService cloud(http, "https://cloud.test");
  cloud.SignIn("a@example.com", "pw1234", "", [](const CloudResult&) {});
  http.Poll();
  EXPECT_EQ(cloud.deviceKey(), "");  // a service from before device keys
  struct Case {
    const char* what;
    std::string body;
    bool ok;
  };
  const Case cases[] = {
      {"a list", R"({"current":"7","revisions":[{"revision":"7","updatedAt":1790000000,"backupTimeStamp":"20270103030405",
        "score":"5000000","bestCharaId":"VELKA","bestLevel":200,"backupCount":2},{"revision":"5","updatedAt":1789000000,
        "score":"0","bestCharaId":"","bestLevel":0,"backupCount":0}]})", true},
      {"an empty account", R"({"current":null,"revisions":[]})", true},
      {"not an object", "[]", false},
      {"a revision that is no revision", R"({"current":"7","revisions":[{"revision":"../7"}]})", false},
      {"a level that is text", R"({"current":"7","revisions":[{"revision":"7","bestLevel":"200"}]})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    body = c.body;
    CloudResult got;
    RevisionList list;
    list.current = "untouched";
    cloud.ListRevisions([&](const CloudResult& r, const RevisionList& l) {
      got = r;
      list = l;
    });
    http.Poll();
    EXPECT_EQ(got.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(got.error, CloudError::kServiceError);
      EXPECT_TRUE(list.revisions.empty());
    }
  }
  body = cases[0].body;
  RevisionList list;
  cloud.ListRevisions([&](const CloudResult&, const RevisionList& l) { list = l; });
  http.Poll();
  EXPECT_EQ(list.current, "7");
  ASSERT_EQ(list.revisions.size(), 2u);
  EXPECT_EQ(list.revisions[0].score, 5000000);
  EXPECT_EQ(list.revisions[0].bestCharaId, "VELKA");
  EXPECT_EQ(list.revisions[0].bestLevel, 200);
  EXPECT_EQ(list.revisions[0].updatedAt, 1790000000);
  EXPECT_EQ(list.revisions[0].backupTimeStamp, "20270103030405");
  EXPECT_EQ(list.revisions[1].backupTimeStamp, "");
  EXPECT_EQ(list.revisions[1].backupCount, 0);
}

TEST(HttpCloudService, AnswersAfterItIsGoneAreDropped) {
  FakeHttpClient http;
  http.SetRequestHandler([](const HttpRequest&) { return FakeHttpClient::Ok(R"({"userId":"u"})", 201); });
  int calls = 0;
  {
    // The inner scope destroys the service while its request is still waiting in the client, which
    // outlives it. The poll afterwards must finish the request without running the callback.
    HttpCloudService cloud(http, "https://cloud.test");
    cloud.SignUp("a@example.com", "abc123", [&](const CloudResult&) { ++calls; });
  }
  http.Poll();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(http.Pending(), 0);
}

TEST(FakeCloudService, HoldsCallsLikeAServiceThatDoesNotAnswerAndScriptsFailures) {
  FakeCloudService fake;
  const std::string id = fake.AddAccount("p@example.com", "abc123");
  fake.SetPollsToComplete(0);
  bool done = false;
  fake.SignIn("p@example.com", "abc123", "", [&](const CloudResult&) { done = true; });
  for (int i = 0; i < 50; ++i) fake.Poll();
  EXPECT_FALSE(done);
  EXPECT_EQ(fake.Pending(), 1);
  fake.Release();
  fake.Poll();
  EXPECT_TRUE(done);
  EXPECT_EQ(fake.userId(), id);

  fake.SetPollsToComplete(1);
  fake.FailNext(CloudError::kServiceError);
  CloudResult got;
  fake.WriteRecord("{\"a\":1}", RecordPrecondition::NoRecord(), [&](const CloudResult& r) { got = r; });
  fake.Poll();
  EXPECT_EQ(got.error, CloudError::kServiceError);
  EXPECT_EQ(fake.Record(id), "");  // a failed call changes nothing
  fake.WriteRecord("{\"a\":1}", RecordPrecondition::NoRecord(), [&](const CloudResult& r) { got = r; });
  fake.Poll();
  EXPECT_TRUE(got.ok());
  EXPECT_EQ(fake.Record(id), "{\"a\":1}");
  EXPECT_EQ(fake.calls(), (std::vector<std::string>{"SignIn", "WriteRecord", "WriteRecord"}));
}

}  // namespace
}  // namespace orb::platform
