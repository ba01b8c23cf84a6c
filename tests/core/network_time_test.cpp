/*
 * Checks the path from a server's Unix time to the game's clock, first in its pure steps and then
 * through the fetcher that joins them. The early tests cover conversion to a wall clock nine hours
 * ahead of GMT, the calendar date at a given offset, and the parsing of a JSON answer into a value
 * or a reason. The fixture then runs TimeFetcher against a scripted HTTP client, where an answer
 * takes effect only when the test calls Poll(). Clock, error flags and log lines are shared with
 * the fetcher, so each test sends, polls, and then reads those three.
 */
#include "core/network_time.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/fake_http.h"
#include "platform/log.h"

namespace orb {
namespace {

using platform::FakeHttpClient;

// Exactly midnight in JST, so one second less already belongs to the previous date there.
constexpr double kNewYearJst = 1704034800;  // 2023-12-31 15:00:00 UTC

// The text form stops at whole seconds, so the fraction is checked separately: a quarter of a
// second is 2,500,000 sub-ticks, at ten million to the second. Unix time 0 reads 09:00, which
// shows the nine-hour shift by itself.
TEST(UnixTimeToDateTime, IsJstWallClockTaggedAsNetworkTime) {
  struct Case {
    double unixTime;
    const char* expected;
    int64_t subTicks;
  };
  const Case cases[] = {
      {kNewYearJst, "2024/01/01 00:00:00", 0},
      {0, "1970/01/01 09:00:00", 0},
      {kNewYearJst + 0.25, "2024/01/01 00:00:00", 2'500'000},
      {951750000, "2000/02/29 00:00:00", 0},  // 2000-02-28 15:00 UTC: JST crosses into the leap day
  };
  for (const Case& c : cases) {
    const DateTime t = UnixTimeToDateTime(c.unixTime);
    EXPECT_EQ(t.ToString(), c.expected) << c.unixTime;
    EXPECT_EQ(t.ToCivil().subTicks, c.subTicks) << c.unixTime;
    EXPECT_EQ(t.tag(), kNetTimeTag);
  }
}

// One SetFromUnix() call fills both times. Both carry the same tag, so the tag cannot tell the JST
// value from the GMT one.
TEST(NetClockState, GmtIsNineHoursBehind) {
  NetClockState clock;
  EXPECT_FALSE(clock.HasTime());
  clock.SetFromUnix(kNewYearJst);
  EXPECT_TRUE(clock.HasTime());
  EXPECT_EQ(clock.ntpDateTime.ToString(), "2024/01/01 00:00:00");
  EXPECT_EQ(clock.ntpDateTimeGmt.ToString(), "2023/12/31 15:00:00");
  EXPECT_EQ(clock.ntpDateTimeGmt.tag(), kNetTimeTag);
}

// Offsets are in seconds and are added to 15:00 GMT. With 9 * 3600 the sum is midnight, hence
// 20240101; one second less gives 23:59:59, still 20231231. The GMT value must be the one passed
// in, since the JST one would count nine hours twice.
TEST(GetLocalDate, AddsTheZoneOffsetToGmt) {
  NetClockState clock;
  clock.SetFromUnix(kNewYearJst);
  struct Case {
    int offset;
    const char* date;
  };
  const Case cases[] = {
      {-5 * 3600, "20231231"},  {9 * 3600, "20240101"}, {0, "20231231"},
      {9 * 3600 - 1, "20231231"}, {-12 * 3600, "20231231"}, {14 * 3600, "20240101"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetLocalDate(clock.ntpDateTimeGmt, c.offset), c.date) << c.offset;
}

TEST(GetLocalDate, NoDateBeforeTheFirstFetch) {
  // The unset clock, also after the real-time clock has run it forward for a day.
  const DateTime unset;
  // The unset clock stands at 0001/01/01 00:00:00, so the negative offset below would even reach
  // before the first date.
  EXPECT_EQ(GetLocalDate(unset, 9 * 3600), std::nullopt);
  EXPECT_EQ(GetLocalDate(unset, -5 * 3600), std::nullopt);
  EXPECT_EQ(GetLocalDate(unset.AddSeconds(86400.0 * 3), 0), std::nullopt);
}

// The lower bound is inclusive: 946684800 is 2000-01-01 00:00:00 UTC and passes, while the next
// test refuses the value a tenth of a second earlier. The upper bound, 4102444800, is itself
// refused.
TEST(ParseTimeAnswer, AcceptsANumericStInRange) {
  struct Case {
    const char* body;
    double st;
  };
  const Case cases[] = {
      {R"({"st":1704034800})", kNewYearJst},
      {R"({"st": 1704034800.125})", kNewYearJst + 0.125},
      // The public service's answer carries more fields; only "st" counts.
      {R"({"id":"ntp-a1.nict.go.jp","it":0.000,"st":1704034800.5,"leap":37,"next":1483228800,"step":1})",
       kNewYearJst + 0.5},
      {R"({"st":946684800})", 946684800},
  };
  for (const Case& c : cases) {
    const TimeAnswer a = ParseTimeAnswer(c.body);
    // Must stop the test here, because the next line dereferences the optional.
    ASSERT_TRUE(a.value.has_value()) << c.body << ": " << a.error;
    EXPECT_DOUBLE_EQ(a.value->st, c.st) << c.body;
  }
}

TEST(ParseTimeAnswer, RefusesGarbageWithAReason) {
  struct Case {
    const char* body;
    const char* reason;
  };
  const Case cases[] = {
      {"", "not JSON"},
      {"<html>503 Service Unavailable</html>", "not JSON"},
      {R"({"st":17040)", "not JSON"},
      {"1704034800", "not a JSON object"},
      {R"([{"st":1704034800}])", "not a JSON object"},
      {R"({"time":1704034800})", "no \"st\""},
      {R"({"st":"1704034800"})", "not a number"},
      {R"({"st":null})", "not a number"},
      {R"({"st":true})", "not a number"},
      {R"({"st":0})", "before 2000-01-01"},
      {R"({"st":-1704034800})", "before 2000-01-01"},
      {R"({"st":946684799.9})", "before 2000-01-01"},
      {R"({"st":4102444800})", "after 2100-01-01"},
      {R"({"st":1704034800000})", "after 2100-01-01"},  // milliseconds by mistake
      {R"({"st":1e400})", ""},                          // out of double range: refused one way or another
  };
  for (const Case& c : cases) {
    const TimeAnswer a = ParseTimeAnswer(c.body);
    EXPECT_FALSE(a.value.has_value()) << c.body;
    // The reason is matched as a substring. An empty one matches every error, so the last case
    // checks only that no value comes back.
    EXPECT_NE(a.error.find(c.reason), std::string::npos) << c.body << " -> " << a.error;
  }
}

// A fetcher over a scripted HTTP client, with the log captured line by line.
class TimeFetcherTest : public ::testing::Test {
 protected:
  static constexpr const char* kUrl1 = "http://one.test/php/getTime.php";
  static constexpr const char* kUrl3 = "https://three.test/php/getTime.php";

  // The log callback writes into this fixture's lines, so tests can compare whole messages in
  // order. With the device offset at nine hours and its clock five seconds ahead, PCTime prints as
  // 00:00:05 beside a ServerTime of 00:00:00.
  TimeFetcherTest() : log([this](platform::LogLevel, const std::string& s) { lines.push_back(s); }) {
    device.utcOffset = 9 * 3600;
    device.deviceClock = kNewYearJst + 5;
    endpoints.endpoint1 = "http://one.test";
    endpoints.endpoint3 = "https://three.test/";  // a trailing slash must not double
    endpoints.timeoutSeconds = 1.5;
    fetcher = std::make_unique<TimeFetcher>(http, device, log, clock, flags, endpoints);
  }

  // std::to_string writes a double with six decimals, so the body reads 1704034800.000000; a
  // fraction finer than that would be lost.
  static std::string Answer(double st) { return "{\"st\":" + std::to_string(st) + "}"; }

  FakeHttpClient http;
  platform::FixedDevice device;
  std::vector<std::string> lines;
  platform::Log log;
  NetClockState clock;
  NetworkErrorFlags flags;
  TimeEndpoints endpoints;
  // Declared last and therefore destroyed first, while the client, log, clock and flags it was
  // given still exist.
  std::unique_ptr<TimeFetcher> fetcher;
};

TEST_F(TimeFetcherTest, SuccessSetsTheClockBetweenFrames) {
  http.SetAnswer(kUrl1, FakeHttpClient::Ok(Answer(kNewYearJst)));
  // Raised beforehand so that the check after Poll() proves a success clears it.
  flags.flgNetworkError = true;
  fetcher->GetTime();
  ASSERT_EQ(http.calls().size(), 1u);
  EXPECT_EQ(http.calls()[0].url, kUrl1);
  EXPECT_DOUBLE_EQ(http.calls()[0].timeoutSeconds, 1.5);
  EXPECT_EQ(fetcher->InFlight(1), 1);
  EXPECT_FALSE(clock.HasTime()) << "nothing may change before the client polls";

  http.Poll();
  EXPECT_EQ(fetcher->InFlight(1), 0);
  EXPECT_FALSE(flags.flgNetworkError);
  EXPECT_EQ(clock.ntpDateTime.ToString(), "2024/01/01 00:00:00");
  EXPECT_EQ(clock.ntpDateTimeGmt.ToString(), "2023/12/31 15:00:00");
  EXPECT_EQ(lines, (std::vector<std::string>{"GetTime() Normal",
                                             "ServerTime=2024/01/01 00:00:00 / PCTime=2024/01/01 00:00:05"}));
}

// Each endpoint has its own flag, and one failing does not stop the other from setting the clock.
// The failure is logged first, while the clock is still unset, which is why its line shows year
// 0001.
TEST_F(TimeFetcherTest, EndpointOneFailsEndpointThreeSucceeds) {
  http.SetAnswer(kUrl1, FakeHttpClient::Fail("Connection refused"));
  http.SetAnswer(kUrl3, FakeHttpClient::Ok(Answer(kNewYearJst)));
  fetcher->GetTime();
  fetcher->GetTime3();
  http.Poll();
  EXPECT_TRUE(flags.flgNetworkError);
  EXPECT_FALSE(flags.flgNetworkError3);
  EXPECT_FALSE(flags.flgNetworkError2);
  EXPECT_EQ(clock.ntpDateTime.ToString(), "2024/01/01 00:00:00");
  EXPECT_EQ(lines, (std::vector<std::string>{"GetTime() Error", "GetTime() Connection refused",
                                             "NTPDateTime=0001/01/01 00:00:00", "GetTime3() Normal",
                                             "ServerTime=2024/01/01 00:00:00 / PCTime=2024/01/01 00:00:05"}));
}

// The poll count applies to requests sent after it is set, so endpoint 3 is asked first but
// answers second. Its time is a minute later and replaces the first: neither endpoint has
// priority, only the order of completion counts.
TEST_F(TimeFetcherTest, TheLaterCompletionWins) {
  http.SetAnswer(kUrl1, FakeHttpClient::Ok(Answer(kNewYearJst)));
  http.SetAnswer(kUrl3, FakeHttpClient::Ok(Answer(kNewYearJst + 60)));
  http.SetPollsToComplete(2);
  fetcher->GetTime3();
  http.SetPollsToComplete(1);
  fetcher->GetTime();
  http.Poll();  // endpoint 1 completes first
  EXPECT_EQ(clock.ntpDateTime.ToString(), "2024/01/01 00:00:00");
  http.Poll();  // then endpoint 3
  EXPECT_EQ(clock.ntpDateTime.ToString(), "2024/01/01 00:01:00");
}

TEST_F(TimeFetcherTest, ABadAnswerSetsTheFlagAndLeavesTheClock) {
  struct Case {
    const char* name;
    platform::HttpResult answer;
    const char* reason;
  };
  const Case cases[] = {
      {"transport", FakeHttpClient::Fail("Operation timed out after 1000 milliseconds"), "timed out"},
      // A 500 whose body would parse must still not move the clock.
      {"status 500", FakeHttpClient::Status(500, Answer(kNewYearJst + 3600)), "HTTP status 500"},
      {"not JSON", FakeHttpClient::Ok("<html>oops</html>"), "not JSON"},
      {"no st", FakeHttpClient::Ok(R"({"time":1704038400})"), "no \"st\""},
      {"st as text", FakeHttpClient::Ok(R"({"st":"1704038400"})"), "not a number"},
      {"before 2000", FakeHttpClient::Ok(R"({"st":12})"), "before 2000-01-01"},
      {"after 2100", FakeHttpClient::Ok(R"({"st":5000000000})"), "after 2100-01-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One fetcher serves all the cases, so clock, flags and log are reset each time; otherwise a
    // flag left by the previous case would hide a missing one.
    clock.SetFromUnix(kNewYearJst);
    const DateTime before = clock.ntpDateTime;
    flags = {};
    lines.clear();
    http.SetAnswer(kUrl3, c.answer);
    fetcher->GetTime3();
    http.Poll();
    EXPECT_TRUE(flags.flgNetworkError3);
    EXPECT_FALSE(flags.flgNetworkError);
    // Compared in ticks, since the text would miss a change of less than a second.
    EXPECT_EQ(clock.ntpDateTime.ticks(), before.ticks());
    EXPECT_EQ(clock.ntpDateTimeGmt.ToString(), "2023/12/31 15:00:00");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "GetTime3() Error");
    EXPECT_NE(lines[1].find(c.reason), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "NTPDateTime=2024/01/01 00:00:00");
  }
}

TEST_F(TimeFetcherTest, ACompletionAfterTheOwnerIsGoneIsDropped) {
  http.SetAnswer(kUrl1, FakeHttpClient::Ok(Answer(kNewYearJst)));
  fetcher->GetTime();
  // Destroys the fetcher while its request is still pending in the client. The Poll() that follows
  // must not reach the clock or the log through it.
  fetcher.reset();
  http.Poll();
  EXPECT_FALSE(clock.HasTime());
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace orb
