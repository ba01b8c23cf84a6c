/*
 * Drives the request bookkeeping of AsyncHttpClient without a network. Get and Send check a
 * request and pass a good one to Start, which RecordingClient overrides to store it. The test then
 * settles it through Complete, and Poll runs the callback, which the fixture appends to results. A
 * refused request skips Start and Complete but still waits for Poll, so callbacks run only there.
 */
#include "platform/async_http.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orb::platform {
namespace {

// A transport that only records what it was asked to send; the test plays
// the network by calling Complete() when it likes.
class RecordingClient : public AsyncHttpClient {
 public:
  using AsyncHttpClient::AsyncHttpClient;
  // What Start received, after the client turned seconds into milliseconds and added its body cap.
  struct Sent {
    int id;
    HttpRequest request;
    long timeoutMs;
    size_t maxBodyBytes;
  };
  std::vector<Sent> sent;

 protected:
  void Start(int id, const HttpRequest& request, long timeoutMs, size_t maxBodyBytes) override {
    sent.push_back({id, request, timeoutMs, maxBodyBytes});
  }
};

class AsyncHttpTest : public ::testing::Test {
 protected:
  // The callback writes to the fixture's own results, in the order Poll delivers them.
  HttpClient::Callback Record() {
    return [this](const HttpResult& r) { results.push_back(r); };
  }
  // The cap is 64 bytes, small enough for the tests to reach it exactly and to exceed it by one.
  RecordingClient http{64};
  std::vector<HttpResult> results;
};

// A request counts as pending until its callback has run, not until the transport settles it:
// Pending stays 1 after Complete and drops to 0 in the next Poll. The timeout of 2.5 seconds
// reaches the transport as 2500 ms.
TEST_F(AsyncHttpTest, AnAnswerWaitsForPollWhenEverTheTransportSettles) {
  http.Get("https://time.example/php/getTime.php", 2.5, Record());
  ASSERT_EQ(http.sent.size(), 1u);
  EXPECT_EQ(http.sent[0].request.method, "GET");
  EXPECT_EQ(http.sent[0].request.url, "https://time.example/php/getTime.php");
  EXPECT_EQ(http.sent[0].timeoutMs, 2500);
  EXPECT_EQ(http.sent[0].maxBodyBytes, 64u);
  EXPECT_EQ(http.Pending(), 1);

  http.Poll();  // nothing has settled yet
  EXPECT_TRUE(results.empty());
  http.Complete(http.sent[0].id, 200, "{\"st\": 1}", "");
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(http.Pending(), 1);
  http.Poll();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].ok);
  EXPECT_EQ(results[0].body, "{\"st\": 1}");
  EXPECT_EQ(http.Pending(), 0);
}

// A 409 makes ok false, but the body and headers are still handed on, so the caller can read why
// the server refused.
TEST_F(AsyncHttpTest, ASentRequestReachesTheTransportWholeAndItsAnswerKeepsItsHeaders) {
  HttpRequest r;
  r.method = "POST";
  r.url = "http://127.0.0.1:8787/api/backup";
  r.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer t"}};
  r.body = "{\"score\": 1}";
  r.timeoutSeconds = 4;
  http.Send(r, Record());
  ASSERT_EQ(http.sent.size(), 1u);
  EXPECT_EQ(http.sent[0].request.method, "POST");
  EXPECT_EQ(http.sent[0].request.headers, r.headers);
  EXPECT_EQ(http.sent[0].request.body, r.body);
  EXPECT_EQ(http.sent[0].timeoutMs, 4000);
  http.Complete(http.sent[0].id, 409, "{\"error\": \"stale\"}", "", {{"content-type", "application/json"}});
  http.Poll();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].ok);
  EXPECT_EQ(results[0].body, "{\"error\": \"stale\"}");
  EXPECT_EQ(results[0].headers.at("content-type"), "application/json");
}

TEST_F(AsyncHttpTest, OutcomesOfTheTransport) {
  struct Case {
    const char* what;
    long status;
    std::string body, error;
    bool ok;
    std::string wantBody, wantError;
  };
  // Status 0 stands for no answer at all, with a general reason filled in when the transport gives
  // none. The cap is inclusive: 64 bytes pass, while 65 lose the body and turn a 200 into a
  // failure that keeps its status.
  const Case cases[] = {
      {"an answer", 200, "{}", "", true, "{}", ""},
      {"an empty success", 204, "", "", true, "", ""},
      {"a refusal keeps its body", 503, "busy", "", false, "busy", "HTTP status 503"},
      {"no answer, with the reason", 0, "", "no answer within 5 ms", false, "", "no answer within 5 ms"},
      {"no answer, no reason", 0, "", "", false, "", "no answer"},
      {"an answer over the cap", 200, std::string(65, 'x'), "", false, "", "answer larger than 64 bytes"},
      {"an answer at the cap", 200, std::string(64, 'x'), "", true, std::string(64, 'x'), ""},
  };
  // The results are cleared for each case but the sent list keeps growing, so the current request
  // is its last entry.
  for (const Case& c : cases) {
    results.clear();
    http.Get("http://127.0.0.1:8787/x", 1, Record());
    http.Complete(http.sent.back().id, c.status, c.body, c.error);
    http.Poll();
    ASSERT_EQ(results.size(), 1u) << c.what;
    EXPECT_EQ(results[0].ok, c.ok) << c.what;
    EXPECT_EQ(results[0].status, c.status) << c.what;
    EXPECT_EQ(results[0].body, c.wantBody) << c.what;
    EXPECT_EQ(results[0].error, c.wantError) << c.what;
  }
}

TEST_F(AsyncHttpTest, WhatTheGameMustNotSendNeverReachesTheTransport) {
  // NaN needs its own case because every ordered comparison with it is false, so a plain test for
  // zero or less would let it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* url;
    double timeout;
    const char* error;
  } cases[] = {
      {"file:///etc/passwd", 1, "not an http:// or https:// address"},
      {"javascript:alert(1)", 1, "not an http:// or https:// address"},
      {"", 1, "not an http:// or https:// address"},
      {"http://a/x", 0, "invalid timeout"},
      {"http://a/x", -1, "invalid timeout"},
      {"http://a/x", nan, "invalid timeout"},
  };
  for (const auto& c : cases) http.Get(c.url, c.timeout, Record());
  HttpRequest trace;
  trace.method = "TRACE";
  trace.url = "http://a/x";
  http.Send(trace, Record());
  HttpRequest smuggled;
  smuggled.url = "http://a/x";
  // A line break inside a value would start a second header line on the wire, so the request is
  // refused whole.
  smuggled.headers = {{"X-Token", "t\r\nHost: elsewhere"}};
  http.Send(smuggled, Record());
  EXPECT_TRUE(http.sent.empty());
  // Six addresses and timeouts plus the two hand-built requests make eight; refused requests count
  // as pending until Poll reports them, in the order they were made.
  EXPECT_EQ(http.Pending(), 8);
  EXPECT_TRUE(results.empty());  // failures too arrive only at Poll
  http.Poll();
  ASSERT_EQ(results.size(), 8u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_FALSE(results[i].ok);
    EXPECT_NE(results[i].error.find(cases[i].error), std::string::npos) << results[i].error;
  }
  EXPECT_EQ(results[6].error, "unsupported method TRACE");
  EXPECT_EQ(results[7].error, "a request header holds a line break");
}

// 0.0001 seconds is 0.1 ms, which would be 0 in whole milliseconds, so the client raises it to 1.
TEST_F(AsyncHttpTest, AShortTimeoutStillGivesTheTransportAMillisecond) {
  http.Get("http://a/x", 0.0001, Record());
  ASSERT_EQ(http.sent.size(), 1u);
  EXPECT_EQ(http.sent[0].timeoutMs, 1);
}

// The first completion wins even when both arrive before the Poll, and an id that was never handed
// out changes nothing.
TEST_F(AsyncHttpTest, ASecondOrUnknownCompletionIsDropped) {
  http.Get("http://a/x", 1, Record());
  const int id = http.sent[0].id;
  http.Complete(id, 200, "first", "");
  http.Complete(id, 500, "second", "");  // a timeout racing the answer
  http.Complete(id + 100, 200, "stray", "");
  http.Poll();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].body, "first");
  EXPECT_EQ(http.Pending(), 0);
}

TEST_F(AsyncHttpTest, RequestsStartedByACallbackCompleteInALaterPoll) {
  http.Get("http://a/1", 1, [this](const HttpResult& r) {
    results.push_back(r);
    http.Get("ftp://refused", 1, Record());  // fails without the transport
    http.Get("http://a/2", 1, Record());
  });
  http.Complete(http.sent[0].id, 200, "1", "");
  http.Poll();
  EXPECT_EQ(results.size(), 1u);
  ASSERT_EQ(http.sent.size(), 2u);
  http.Complete(http.sent[1].id, 200, "2", "");
  http.Poll();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_FALSE(results[1].ok);
  EXPECT_EQ(results[2].body, "2");
}

}  // namespace
}  // namespace orb::platform
