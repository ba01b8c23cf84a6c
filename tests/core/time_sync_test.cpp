// When the play screen asks for network time: rounds at the start and on
// resume, retries on a capped back-off while both endpoints fail, never two
// open requests to one endpoint, and the send time a landed answer counts from.
#include "core/time_sync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/network_time.h"
#include "platform/device.h"
#include "platform/fake_http.h"
#include "platform/log.h"

namespace orb {
namespace {

using platform::FakeHttpClient;

constexpr const char* kUrl1 = "http://one.test/php/getTime.php";
constexpr const char* kUrl3 = "http://three.test/php/getTime.php";

class TimeSyncTest : public ::testing::Test {
 protected:
  TimeSyncTest() : log([](platform::LogLevel, const std::string&) {}) {
    endpoints.endpoint1 = "http://one.test";
    endpoints.endpoint3 = "http://three.test";
    fetcher = std::make_unique<TimeFetcher>(http, device, log, clock, flags, endpoints);
    sync = std::make_unique<TimeSync>(*fetcher, flags);
  }

  void Down() {
    http.SetAnswer(kUrl1, FakeHttpClient::Fail("Connection refused"));
    http.SetAnswer(kUrl3, FakeHttpClient::Fail("Connection refused"));
  }
  void Up(double st = 1704034800) {
    const std::string body = "{\"st\":" + std::to_string(st) + "}";
    http.SetAnswer(kUrl1, FakeHttpClient::Ok(body));
    http.SetAnswer(kUrl3, FakeHttpClient::Ok(body));
  }

  // Frames of 0.1 s from `now` up to `until`, the client polled before each
  // as the front end does. Records when each round (a request to endpoint 1) went out.
  void RunUntil(double until) {
    for (; now < until - 1e-9; now = std::round(now * 10 + 1) / 10) {
      http.Poll();
      const size_t before = http.CallCount(kUrl1);
      if (auto l = sync->Frame(now)) landings.push_back(l->sentAt);
      if (static_cast<size_t>(http.CallCount(kUrl1)) > before) rounds.push_back(now);
    }
  }

  FakeHttpClient http;
  platform::FixedDevice device;
  platform::Log log;
  NetClockState clock;
  NetworkErrorFlags flags;
  TimeEndpoints endpoints;
  std::unique_ptr<TimeFetcher> fetcher;
  std::unique_ptr<TimeSync> sync;
  double now = 0;
  std::vector<double> rounds, landings;
};

TEST(TimeSyncDelay, DoublesFromThreeSecondsToAMinute) {
  const std::pair<int, double> cases[] = {{1, 3}, {2, 6}, {3, 12}, {4, 24}, {5, 48}, {6, 60}, {7, 60}, {100000, 60}};
  for (auto [rounds, delay] : cases) EXPECT_DOUBLE_EQ(TimeSync::RetryDelay(rounds), delay) << rounds;
}

TEST_F(TimeSyncTest, RetriesOnTheBackOffWhileDownAndStopsOnceTimeLands) {
  Down();
  sync->Fetch(now);
  rounds.push_back(now);
  RunUntil(400);
  // Each failure shows one frame after its round went out; the wait runs from there.
  const double waits[] = {3, 6, 12, 24, 48, 60, 60, 60, 60, 60};
  ASSERT_EQ(rounds.size(), std::size(waits) + 1);
  for (size_t i = 0; i < std::size(waits); ++i) {
    EXPECT_GE(rounds[i + 1] - rounds[i], waits[i]) << i;
    EXPECT_LE(rounds[i + 1] - rounds[i], waits[i] + 0.21) << i;
  }
  EXPECT_EQ(http.CallCount(kUrl3), http.CallCount(kUrl1));
  EXPECT_TRUE(landings.empty());
  EXPECT_FALSE(clock.HasTime());

  // The server comes back: the round already scheduled brings the time.
  Up();
  const double scheduled = *sync->retryAt();
  RunUntil(scheduled + 1);
  ASSERT_EQ(landings.size(), 1u);
  EXPECT_DOUBLE_EQ(landings[0], rounds.back());
  EXPECT_NEAR(rounds.back(), scheduled, 0.1);
  EXPECT_TRUE(clock.HasTime());
  EXPECT_EQ(sync->failedRounds(), 0);
  const size_t after = rounds.size();
  RunUntil(2000);
  EXPECT_EQ(rounds.size(), after) << "no fetch once the time is known";
  EXPECT_FALSE(sync->retryAt().has_value());
}

TEST_F(TimeSyncTest, OneEndpointAnsweringIsEnough) {
  http.SetAnswer(kUrl1, FakeHttpClient::Fail("Connection refused"));
  http.SetAnswer(kUrl3, FakeHttpClient::Ok(R"({"st":1704034800})"));
  sync->Fetch(now);
  RunUntil(200);
  EXPECT_EQ(http.CallCount(kUrl1), 1);
  EXPECT_EQ(landings.size(), 1u);
  EXPECT_FALSE(sync->retryAt().has_value());
}

TEST_F(TimeSyncTest, NoRetryWhileARetryIsStillOpen) {
  // The first round fails; the retry at 3 s hangs. Both flags still say
  // "failed", but a round that has not come back must not be doubled.
  Down();
  sync->Fetch(now);
  RunUntil(2.95);
  http.SetPollsToComplete(0);
  RunUntil(300);
  EXPECT_EQ(http.CallCount(kUrl1), 2);
  EXPECT_EQ(http.Pending(), 2);
  EXPECT_TRUE(flags.flgNetworkError && flags.flgNetworkError3);
  EXPECT_FALSE(sync->retryAt().has_value());
}

TEST_F(TimeSyncTest, ResumesAgainstAHangingServerKeepOneRequestPerEndpoint) {
  http.SetPollsToComplete(0);  // nothing ever answers
  for (int i = 0; i < 100; ++i) {
    sync->Fetch(now);
    RunUntil(now + 1);
  }
  EXPECT_EQ(http.Pending(), 2);
  EXPECT_EQ(http.CallCount(kUrl1), 1);
  EXPECT_EQ(http.CallCount(kUrl3), 1);
  EXPECT_FALSE(sync->retryAt().has_value()) << "an open request is not a failed round";
}

// What the idle window sleeps on: the next round while both endpoints are
// down, nothing while a round is out (its end comes with the poll), at once
// only when there is something to take in.
TEST_F(TimeSyncTest, WakesForTheNextRoundOrALandingNeverForAnOpenRound) {
  constexpr double kNever = std::numeric_limits<double>::infinity();
  Down();
  http.SetPollsToComplete(0);
  sync->Fetch(now);
  RunUntil(1);
  EXPECT_EQ(sync->NextWake(now), kNever) << "the start's round is out";
  http.Release();
  http.Poll();
  EXPECT_EQ(sync->NextWake(now), now) << "its failure has landed";
  RunUntil(1.2);
  ASSERT_TRUE(sync->retryAt().has_value());
  EXPECT_NEAR(*sync->retryAt(), 4, 0.11);
  EXPECT_EQ(sync->NextWake(now), *sync->retryAt()) << "waiting for the next round";
  RunUntil(*sync->retryAt() + 0.05);
  EXPECT_EQ(http.Pending(), 2);
  EXPECT_EQ(sync->NextWake(now), kNever) << "the retry is out";
  Up();
  http.Release();
  http.Poll();
  EXPECT_EQ(sync->NextWake(now), now) << "an answer has landed";
  RunUntil(now + 0.2);
  ASSERT_EQ(landings.size(), 1u);
  EXPECT_EQ(sync->NextWake(now), kNever) << "time is known";
}

TEST_F(TimeSyncTest, ALandedTimeCountsFromWhenItsRequestWasSent) {
  struct Case {
    const char* name;
    double firstFetchAt;   // the round that will answer
    double secondFetchAt;  // a resume while it is still open
    double landAt;
  };
  const Case cases[] = {
      {"the start's own round", 0, -1, 0.5},
      {"a request sent before the app went away lands after the resume", 0, 3600, 3600.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock = {};
    flags = {};
    fetcher = std::make_unique<TimeFetcher>(http, device, log, clock, flags, endpoints);
    sync = std::make_unique<TimeSync>(*fetcher, flags);
    landings.clear();
    Up();
    http.SetPollsToComplete(0);
    now = c.firstFetchAt;
    sync->Fetch(now);
    if (c.secondFetchAt >= 0) {
      now = c.secondFetchAt;
      sync->Fetch(now);
      EXPECT_EQ(http.Pending(), 2);
    }
    now = c.landAt;
    http.Release();
    http.SetPollsToComplete(1);
    RunUntil(c.landAt + 0.05);
    ASSERT_EQ(landings.size(), 1u);
    EXPECT_DOUBLE_EQ(landings[0], c.firstFetchAt);
  }
}

TEST_F(TimeSyncTest, ARetrySentLateCountsFromItsOwnSending) {
  Down();
  sync->Fetch(now);
  RunUntil(20);  // rounds at 0, about 3 and about 9; the next one at about 21
  Up();
  RunUntil(22);
  ASSERT_EQ(landings.size(), 1u);
  ASSERT_FALSE(rounds.empty());
  EXPECT_GT(rounds.back(), 20);
  EXPECT_DOUBLE_EQ(landings[0], rounds.back());
}

}  // namespace
}  // namespace orb
