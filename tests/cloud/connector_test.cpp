// The game's cloud interface: one story played against the real service over
// loopback (HttpCloudService on CurlHttpClient, polled like the frame loop)
// and against the test double, which must agree; then the real one's reading
// of every kind of answer, over a scripted HTTP client.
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
  // For "fake" only cloud is set: the other pointers stay null and port stays 0. For the real
  // service the order matters, since the store supplies the folder for log and data, and Port()
  // blocks until the address the client needs is known. A failed start leaves port at 0, which the
  // test has to check before it uses cloud.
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
  // The double has no HTTP client, so http may be null here and the double advances in its own
  // Poll().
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
    // A call may only complete from a later poll, so callers can rely on their own code after the
    // call running before the callback.
    EXPECT_FALSE(done) << "completed inside the call";
    // The deadline turns a lost completion into a failed expectation instead of a run that hangs.
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!done && Clock::now() < end) {
      PollOnce();
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(done) << "no completion";
    return result;
  }
  // Adapts ReadRecord's two-argument callback to the single result Wait() expects. The text is
  // assigned whatever the result, so a failed read replaces what the caller had in it.
  CloudResult Read(std::string* text) {
    return Wait([&](CloudService::Done d) {
      cloud->ReadRecord([d, text](const CloudResult& r, const std::string& t) {
        *text = t;
        d(r);
      });
    });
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

// The steps build on each other: accounts, session and stored record carry over from one
// expectation to the next, so moving one changes what the later ones should see.
TEST_P(CloudInterface, AnAccountFromSignUpToSignOut) {
  Rig rig(GetParam());
  if (GetParam() == "real") {
    // Checked here because a fatal assertion returns from its function and cannot be used in Rig's
    // constructor.
    ASSERT_GT(rig.port, 0) << rig.server->Log();
  }
  CloudService& c = *rig.cloud;
  using E = CloudError;
  auto signUp = [&](const char* e, const char* p) { return rig.Wait([&](auto d) { c.SignUp(e, p, d); }).error; };
  auto signIn = [&](const char* e, const char* p) { return rig.Wait([&](auto d) { c.SignIn(e, p, d); }).error; };

  // No account exists yet, and the answer is the same one a wrong password gets further down, when
  // the account does exist.
  EXPECT_EQ(signIn("player@example.com", "abc123"), E::kWrongCredentials);
  EXPECT_EQ(signUp("Player@example.com", "abc123"), E::kNone);
  // The case differs on both sides of the @ from the address just registered, and it still counts
  // as the same account.
  EXPECT_EQ(signUp("player@EXAMPLE.com", "xyz789"), E::kAccountExists);
  EXPECT_EQ(signUp("other@example.com", "abc"), E::kInvalidInput);
  EXPECT_EQ(signUp("not an address", "abc123"), E::kInvalidInput);
  // Signing up does not open a session; that takes a separate SignIn.
  EXPECT_FALSE(c.signedIn());

  std::string text = "untouched";
  EXPECT_EQ(rig.Read(&text).error, E::kNotSignedIn);
  EXPECT_EQ(text, "");
  EXPECT_EQ(rig.Wait([&](auto d) { c.WriteRecord("{}", d); }).error, E::kNotSignedIn);

  EXPECT_EQ(signIn("player@example.com", "wrong1"), E::kWrongCredentials);
  EXPECT_EQ(signIn("player@example.com", "abc123"), E::kNone);
  EXPECT_TRUE(c.signedIn());
  EXPECT_FALSE(c.userId().empty());
  EXPECT_EQ(rig.Read(&text).error, E::kNoRecord);
  // A patch changes a record that is there and does not create one.
  EXPECT_EQ(rig.Wait([&](auto d) { c.PatchRecord("{\"backupCount\":1}", d); }).error, E::kNoRecord);

  const std::string record = GameLikeRecord();
  EXPECT_EQ(rig.Wait([&](auto d) { c.WriteRecord(record, d); }).error, E::kNone);
  EXPECT_EQ(rig.Read(&text).error, E::kNone);
  EXPECT_EQ(text, record);
  EXPECT_EQ(rig.Wait([&](auto d) { c.PatchRecord("{\"backupCount\":1}", d); }).error, E::kNone);
  EXPECT_EQ(rig.Read(&text).error, E::kNone);
  // ordered_json keeps the keys in their original order, so the comparison demands that
  // backupCount goes from 2 to 1 in place and that the rest stays the same byte for byte.
  auto expected = nlohmann::ordered_json::parse(record);
  expected["backupCount"] = 1;
  EXPECT_EQ(text, expected.dump());
  // Valid JSON, but not an object. The read after it shows that the refused write left the patched
  // record alone.
  EXPECT_EQ(rig.Wait([&](auto d) { c.WriteRecord("[1,2]", d); }).error, E::kInvalidInput);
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
    r = rig.Wait([&](auto d) { c.SignIn("slow@example.com", "wrong1", d); });
  EXPECT_EQ(r.error, CloudError::kSlowedDown);
  EXPECT_GE(r.retryAfterSeconds, 1);
  EXPECT_EQ(r.httpStatus, 429);

  // No service there at all.
  CurlHttpClient http;
  // Nothing is expected to listen on port 1, so the connection is refused and there is no HTTP
  // status to report.
  HttpCloudService gone(http, "http://127.0.0.1:1");
  bool done = false;
  gone.SignIn("slow@example.com", "right1", [&](const CloudResult& res) {
    done = true;
    r = res;
  });
  // Up to 2000 rounds of 2 ms give the refusal about four seconds to arrive. Polling the client
  // alone is enough to deliver the callback.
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
  // One scripted answer and the errors it must turn into. Status 0 stands for no answer at all,
  // and an empty retryAfter leaves the header out. The two expectations differ where the call
  // gives the answer its meaning: 401 is wrong credentials for a sign-in but a lost session for a
  // read, and 404 means "no record" only for a read.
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
    // A new client and service for each row, so no session or recorded call carries over.
    FakeHttpClient http;
    bool failSignIn = true;
    // While failSignIn is set, every request gets the row's answer. Once it is cleared, sign-ins
    // get a good session and the record request still gets the row's answer, which lets one row
    // test both calls.
    http.SetRequestHandler([&](const HttpRequest& req) {
      if (req.url.find("/v1/sessions") != std::string::npos && !failSignIn) return FakeHttpClient::Ok(session);
      if (c.status == 0) return FakeHttpClient::Fail("Connection refused");
      HttpResult r = FakeHttpClient::Ok(c.body, c.status);
      if (!c.retryAfter.empty()) r.headers["retry-after"] = c.retryAfter;
      return r;
    });
    HttpCloudService cloud(http, "https://cloud.test");
    CloudResult got;
    cloud.SignIn("a@example.com", "pw1234", [&](const CloudResult& r) { got = r; });
    http.Poll();
    EXPECT_EQ(got.error, c.signIn);
    // Holds for the 200 rows too: a success status without a usable token must not open a session.
    EXPECT_FALSE(cloud.signedIn());
    if (c.signIn == CloudError::kSlowedDown) {
      // The header's 37 comes through as it is; without a header the wait is 1 second, not 0.
      EXPECT_EQ(got.retryAfterSeconds, c.retryAfter.empty() ? 1 : 37);
    }

    failSignIn = false;
    cloud.SignIn("a@example.com", "pw1234", [&](const CloudResult& r) { got = r; });
    http.Poll();
    // The read below needs a session, or it would not test the row's answer.
    ASSERT_TRUE(got.ok());
    ASSERT_TRUE(cloud.signedIn());
    std::string text = "x";
    cloud.ReadRecord([&](const CloudResult& r, const std::string& t) {
      got = r;
      text = t;
    });
    http.Poll();
    EXPECT_EQ(got.error, c.read);
    // A good read hands over the body unchanged, and a failed one replaces the "x" with an empty
    // text.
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
  // With 0, polls alone do not complete a call; it stays pending until Release(), and the next
  // poll then finishes it.
  fake.SetPollsToComplete(0);
  bool done = false;
  fake.SignIn("p@example.com", "abc123", [&](const CloudResult&) { done = true; });
  for (int i = 0; i < 50; ++i) fake.Poll();
  EXPECT_FALSE(done);
  EXPECT_EQ(fake.Pending(), 1);
  fake.Release();
  fake.Poll();
  EXPECT_TRUE(done);
  EXPECT_EQ(fake.userId(), id);

  fake.SetPollsToComplete(1);
  // Applies to one call only: the same write succeeds when it is repeated below.
  fake.FailNext(CloudError::kServiceError);
  CloudResult got;
  fake.WriteRecord("{\"a\":1}", [&](const CloudResult& r) { got = r; });
  fake.Poll();
  EXPECT_EQ(got.error, CloudError::kServiceError);
  EXPECT_EQ(fake.Record(id), "");  // a failed call changes nothing
  fake.WriteRecord("{\"a\":1}", [&](const CloudResult& r) { got = r; });
  fake.Poll();
  EXPECT_TRUE(got.ok());
  EXPECT_EQ(fake.Record(id), "{\"a\":1}");
  // The failed write is recorded like the good one, while AddAccount leaves no entry.
  EXPECT_EQ(fake.calls(), (std::vector<std::string>{"SignIn", "WriteRecord", "WriteRecord"}));
}

}  // namespace
}  // namespace orb::platform
