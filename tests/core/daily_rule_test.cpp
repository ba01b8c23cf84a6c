// The one rule behind every daily reset, played through sequences of clocks,
// time answers and zones: how many days each pays, whatever a zone hop or a
// wrong answer tries.
#include "core/daily_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/prefs.h"

namespace orb {
namespace {

constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
// 2024-01-10 11:00 UTC: 20:00 in Tokyo, 01:00 in Hawaii, 01:00 on the 11th at UTC+14.
constexpr int64_t kT = 1704884400;
constexpr int64_t k2095 = 3944332800;  // 2095-01-01 UTC

struct Step {
  int64_t real;                  // true seconds since kT
  int zoneHours;                 // the player's zone
  std::optional<int64_t> answer; // a fetch round lands with this UTC answer; nothing: the clock runs on
  bool paid;                     // a new day was open to the use at this step
};

// The true time answered by a new round (a start, a resume).
Step At(int64_t real, int zoneHours, bool paid) { return Step{real, zoneHours, kT + real, paid}; }
// A wrong answer.
Step Answered(int64_t real, int zoneHours, int64_t answer, bool paid) { return Step{real, zoneHours, answer, paid}; }
// No new round: the clock runs on the last answer.
Step RunsOn(int64_t real, int zoneHours, bool paid) { return Step{real, zoneHours, std::nullopt, paid}; }

struct Sequence {
  const char* what;
  DayStamp start;  // the stored stamp before the first step
  std::vector<Step> steps;
  // Where a purchase at every step pays otherwise than a claim: a purchase
  // on a day already open spends the date it was made on too.
  std::vector<bool> bought = {};
};

const DayStamp kNever{"19000101", std::nullopt, std::nullopt};

const Sequence kSequences[] = {
    {"+14, -12, +14, -12, +14 within minutes: one day",
     kNever,
     {At(0, 14, true), At(60, -12, false), At(120, 14, false), At(180, -12, false), At(240, 14, false)}},
    {"-12, +14, -12, +14 within minutes: one day",
     kNever,
     {At(0, -12, true), At(60, 14, false), At(120, -12, false), At(180, 14, false)}},
    {"a zone 26 hours east and back, a day apart: two days",
     kNever,
     {At(0, -12, true), At(60, 14, false), At(kDay, 14, true), At(kDay + 60, -12, false)}},
    {"one zone, three days", kNever, {At(0, 9, true), At(kDay, 9, true), At(2 * kDay, 9, true)}},
    {"one zone, a minute before and after midnight",
     kNever,
     {At(4 * kHour - 60, 9, true), At(4 * kHour + 60, 9, true)}},
    {"one zone, the clock running over midnight without a new answer",
     kNever,
     {At(0, 9, true), RunsOn(3 * kHour, 9, false), RunsOn(4 * kHour + 1, 9, true)}},
    {"two rounds, then hours of play: the game's own stamps are never from the future",
     kNever,
     {At(0, 9, true), At(60, 9, false), RunsOn(4 * kHour + 60, 9, true), RunsOn(6 * kHour, 9, false)}},
    // Tokyo 20:00 on the 10th, then Hawaii (UTC-10) still on the 10th, then past it there.
    {"flown west: the date spent stays spent until it has passed there too",
     kNever,
     {At(0, 9, true), At(10 * kHour, -10, false), At(23 * kHour, -10, true)}},
    // Hawaii 01:00 on the 10th, then Tokyo on the 10th and the 11th before Hawaii's 10th has ended.
    {"flown east: the day spent in the west must end there first",
     kNever,
     {At(0, -10, true), At(4 * kHour, 9, false), At(15 * kHour, 9, false), At(23 * kHour, 9, true),
      At(28 * kHour, 9, true)},
     {true, false, false, false, true}},
    {"sold out, one answer a week back, then the true time: no new day",
     kNever,
     {At(0, 9, true), Answered(60, 9, kT - 7 * kDay, false), At(120, 9, false), At(3 * kHour, 9, false)}},
    {"one answer a week back, then the true time the next day: a new day",
     kNever,
     {At(0, 9, true), Answered(60, 9, kT - 7 * kDay, false), At(kDay, 9, true)}},
    {"one answer a week back, the time asked again, then a day of play: one day each",
     kNever,
     {At(0, 9, true), Answered(60, 9, kT - 7 * kDay, false), At(61, 9, false), RunsOn(kDay, 9, true),
      At(kDay + 180, 9, false)}},
    {"two answers a week back in a row: taken as the time (the limit of one wrong answer)",
     kNever,
     {At(0, 9, true), Answered(60, 9, kT - 7 * kDay, false), Answered(61, 9, kT - 7 * kDay + 1, false),
      Answered(kDay, 9, kT - 6 * kDay, true)}},
    {"a far-future answer, then the true time, asked again: free from the next midnight",
     kNever,
     {Answered(0, 9, k2095, true), At(60, 9, false), At(61, 9, false), At(4 * kHour - 60, 9, false),
      At(4 * kHour + 60, 9, true)}},
    {"a far-future answer, the true time a day later, asked again: free from that day's midnight",
     kNever,
     {Answered(0, 9, k2095, true), At(kDay, 9, false), At(kDay + 1, 9, false), At(kDay + 4 * kHour + 60, 9, true)}},
    {"an answer two hours fast, then the true time: the day it stamped was truly today",
     kNever,
     {Answered(0, 9, kT + 3 * kHour + 30 * 60, true), At(60, 9, false), At(61, 9, false),
      At(4 * kHour + 60, 9, true)}},
    // Dates restored or imported carry no instant.
    {"a date without its instant, a day ahead where the player is: possible, held until it passes",
     DayStamp{"20240111", std::nullopt, std::nullopt},
     {At(0, -10, false), At(kHour, -10, false), At(kDay - kHour, -10, false), At(kDay + 23 * kHour, -10, true)}},
    {"a date without its instant from 2095: mended on the second round, free from the next midnight",
     DayStamp{"20951229", std::nullopt, std::nullopt},
     {At(0, 9, false), At(1, 9, false), At(4 * kHour - 60, 9, false), At(4 * kHour + 60, 9, true)}},
    {"a date without its instant, yesterday: a new day", DayStamp{"20240109", std::nullopt, std::nullopt},
     {At(0, 9, true), At(60, 9, false)}},
    {"a date that is no date: long ago", DayStamp{"garbage", std::nullopt, std::nullopt}, {At(0, 9, true)}},
};

// Plays a sequence; `writeEveryUse`: a use on a day already open writes its
// stamp as well (a purchase), or only a use that pays does (a claim).
std::vector<bool> Play(const Sequence& s, bool writeEveryUse, DayStamp* last = nullptr) {
  DayStamp stamp = s.start;
  std::string answers;
  int64_t latest = 0, realAtLatest = 0;
  std::vector<bool> paid;
  for (const Step& step : s.steps) {
    if (step.answer) {
      answers = WithAnswer(answers, *step.answer, true);
      latest = *step.answer;
      realAtLatest = step.real;
    }
    DailyClock c;
    c.now = latest + (step.real - realAtLatest);
    c.zone = step.zoneHours * static_cast<int32_t>(kHour);
    platform::MemoryPrefs p;
    p.SetString("NET_TIME_ANSWERS", answers);
    ReadAnswers(p, c);
    const SettledDay day = Settle(stamp, c);
    stamp = day.stamp;
    paid.push_back(day.newDay);
    if (day.newDay || writeEveryUse) stamp = AfterUse(stamp, c);
  }
  if (last) *last = stamp;
  return paid;
}

class DailySequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(DailySequence, PaysEachDayOnceWhateverTheClockAndTheZone) {
  const Sequence& s = GetParam();
  std::vector<bool> want;
  for (const Step& step : s.steps) want.push_back(step.paid);
  EXPECT_EQ(Play(s, false), want) << "a claim";
  EXPECT_EQ(Play(s, true), s.bought.empty() ? want : s.bought) << "a purchase";
}

INSTANTIATE_TEST_SUITE_P(Sequences, DailySequence, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<Sequence>& i) { return "case" + std::to_string(i.index); });

TEST(DailyRule, AWrongAnswerFromThePastNeverMovesAStoredDateBack) {
  DayStamp last;
  Play(kSequences[9], true, &last);
  ASSERT_STREQ(kSequences[9].what, "sold out, one answer a week back, then the true time: no new day");
  EXPECT_EQ(last.date, "20240110");
  ASSERT_TRUE(last.timed());
  EXPECT_EQ(*last.at, kT);
}

TEST(DailyRule, OneAnswerThatFindsAStampFromTheFutureAsksForAnother) {
  const DayStamp spent{"20240110", kT, 9 * 3600};
  DailyClock c;
  c.zone = 9 * 3600;
  c.now = c.latestAnswer.emplace(kT - 7 * kDay);
  c.answerBefore = kT;
  SettledDay d = Settle(spent, c);
  EXPECT_TRUE(d.askAgain);
  EXPECT_FALSE(d.mended);
  EXPECT_EQ(d.stamp, spent);
  // Within the slack of a clock that differs a little: nothing to ask.
  c.now = c.latestAnswer.emplace(kT - kClockSlackSeconds);
  EXPECT_FALSE(Settle(spent, c).askAgain);
  // Confirmed by the round before: mended, nothing more to ask.
  c.now = c.latestAnswer.emplace(kT - 7 * kDay);
  c.answerBefore = kT - 7 * kDay - 60;
  d = Settle(spent, c);
  EXPECT_TRUE(d.mended);
  EXPECT_FALSE(d.askAgain);
  EXPECT_EQ(d.stamp, (DayStamp{"20240103", kT - 7 * kDay - 60, 9 * 3600}));
}

TEST(DailyRule, AStampCountsOnlyWithTheDateItBelongsTo) {
  // 2024-01-10 11:00 UTC is the 10th in Tokyo and the 11th at UTC+14.
  const std::string tokyo = std::to_string(kT) + ",32400";
  EXPECT_TRUE(StampOf("20240110", tokyo).timed());
  EXPECT_FALSE(StampOf("20240111", tokyo).timed()) << "left from another game";
  EXPECT_TRUE(StampOf("20240111", std::to_string(kT) + ",50400").timed());
  for (const char* bad : {"", "x,1", "1704884400", "1704884400,99999999", "1704884400,32400,1"})
    EXPECT_FALSE(StampOf("20240110", bad).timed()) << bad;
  EXPECT_EQ(StampText(StampOf("20240110", tokyo)), tokyo);
}

TEST(DailyRule, EachRoundIsOneAnswer) {
  std::string a = WithAnswer("", 100, true);
  EXPECT_EQ(a, "100");
  a = WithAnswer(a, 200, true);
  EXPECT_EQ(a, "200,100");
  a = WithAnswer(a, 250, false);  // the other endpoint of the same round
  EXPECT_EQ(a, "250,100");
  a = WithAnswer(a, 300, true);
  EXPECT_EQ(a, "300,250");
  EXPECT_EQ(WithAnswer("garbage", 5, true), "5");
}

TEST(DailyRule, EachCharactersClaimKeepsItsOwnInstant) {
  const std::vector<std::string> claims = {"", "VELKA", "20240110", "KAPPA", "20240109"};
  std::string stamps = WithClaimStamp("", "VELKA", DayStamp{"20240110", kT, 9 * 3600});
  stamps = WithClaimStamp(stamps, "KAPPA", DayStamp{"20240109", kT - kDay, -10 * 3600});
  EXPECT_EQ(ClaimStampOf(claims, stamps, "VELKA"), (DayStamp{"20240110", kT, 9 * 3600}));
  EXPECT_EQ(ClaimStampOf(claims, stamps, "KAPPA"), (DayStamp{"20240109", kT - kDay, -10 * 3600}));
  EXPECT_EQ(ClaimStampOf(claims, stamps, "PONTA"), (DayStamp{"19000101", std::nullopt, std::nullopt}));
  // A new claim replaces that character's entry only.
  stamps = WithClaimStamp(stamps, "VELKA", DayStamp{"20240111", kT + kDay, 9 * 3600});
  EXPECT_EQ(stamps, ",KAPPA," + std::to_string(kT - kDay) + ",-36000,VELKA," + std::to_string(kT + kDay) + ",32400");
}

}  // namespace
}  // namespace orb
