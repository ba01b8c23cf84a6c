/*
 * Checks a scripted HTTP client in which Get only queues a request and Poll runs the callbacks.
 * Each test scripts answers by URL on a fresh client, polls, and then reads what the callbacks
 * left in the shared result list.
 */
#include "platform/fake_http.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orb::platform {
namespace {

class FakeHttpTest : public ::testing::Test {
 protected:
  HttpClient::Callback Record() {
    // Appends a copy, so results keeps the order of completion and stays readable after the
    // callback returns.
    return [this](const HttpResult& r) { results.push_back(r); };
  }
  FakeHttpClient http;
  std::vector<HttpResult> results;
};

TEST_F(FakeHttpTest, CompletesOnTheNextPollNeverInsideGet) {
  http.SetAnswer("http://a/x", FakeHttpClient::Ok("{}"));
  http.Get("http://a/x", 2, Record());
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(http.Pending(), 1);
  http.Poll();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].ok);
  EXPECT_EQ(results[0].status, 200);
  EXPECT_EQ(results[0].body, "{}");
  EXPECT_EQ(http.Pending(), 0);
  EXPECT_EQ(http.CallCount("http://a/x"), 1);
}

TEST_F(FakeHttpTest, WaitsTheConfiguredNumberOfPollsOrUntilReleased) {
  http.SetAnswer("http://a/x", FakeHttpClient::Ok("1"));
  http.SetPollsToComplete(3);
  http.Get("http://a/x", 1, Record());
  http.Poll();
  http.Poll();
  EXPECT_TRUE(results.empty());
  http.Poll();
  EXPECT_EQ(results.size(), 1u);

  http.SetPollsToComplete(0);  // held: an answer that never comes
  http.Get("http://a/x", 1, Record());
  for (int i = 0; i < 10; ++i) http.Poll();
  EXPECT_EQ(results.size(), 1u);
  EXPECT_EQ(http.Pending(), 1);
  http.Release();
  http.Poll();
  EXPECT_EQ(results.size(), 2u);
}

TEST_F(FakeHttpTest, AnswerSources) {
  http.SetAnswer("http://a/x", FakeHttpClient::Ok("standing"));
  http.QueueAnswer("http://a/x", FakeHttpClient::Status(500));
  http.SetHandler([](const std::string& url) { return FakeHttpClient::Ok("handled " + url); });
  for (const char* url : {"http://a/x", "http://a/x", "http://b/y"}) http.Get(url, 1, Record());
  http.Poll();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_FALSE(results[0].ok);
  EXPECT_EQ(results[0].status, 500);
  EXPECT_EQ(results[0].error, "HTTP status 500");
  EXPECT_EQ(results[1].body, "standing");
  EXPECT_EQ(results[2].body, "handled http://b/y");
}

TEST_F(FakeHttpTest, AnUnscriptedUrlFailsByName) {
  http.Get("http://nowhere/z", 1, Record());
  http.Poll();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].ok);
  // Status 0 tells a request that got no HTTP answer from one the server refused, such as the 500
  // above.
  EXPECT_EQ(results[0].status, 0);
  EXPECT_NE(results[0].error.find("http://nowhere/z"), std::string::npos);
}

TEST_F(FakeHttpTest, ARequestMadeInACallbackWaitsForTheNextPoll) {
  http.SetAnswer("http://a/x", FakeHttpClient::Fail("refused"));
  http.Get("http://a/x", 1, [&](const HttpResult& r) {
    results.push_back(r);
    // This request must stay out of the running Poll; otherwise a caller that retries on every
    // failure would never leave it. The retry uses Record(), so the chain ends at two results.
    http.Get("http://a/x", 1, Record());  // a retry
  });
  http.Poll();
  EXPECT_EQ(results.size(), 1u);
  EXPECT_EQ(http.Pending(), 1);
  http.Poll();
  EXPECT_EQ(results.size(), 2u);
}

}  // namespace
}  // namespace orb::platform
