// "While you were away": the orbs the tiers made for the time away, counted
// once, shown only after a real absence and never in the tutorial.
#include "core/away_summary.h"

#include <gtest/gtest.h>

#include "backup/backup_record.h"
#include "core/encodings.h"
#include "core/keys.h"
#include "core/network_time.h"
#include "data/facility.h"
#include "support/game_fixture.h"

namespace orb {
namespace {

using testing::GameFixture;

constexpr double kSt = 1704034800;  // 2023-12-31 15:00:00 UTC

struct AwayGame : GameFixture {
  AwayGame() {
    device.locale = "en_US";
    SeedPlayedGame();
    prefs.SetInt("FCLT_OMIKUJI", 1);      // green
    prefs.SetInt("FCLT_KOMAGITSUNE", 1);  // red
    SetNetworkTime(kSt);
  }
  // A first visit long enough for a blue orb: every tier's reference time is stored with it.
  void FirstVisit() {
    Start();
    Wait(4);
  }
  // The player closes the game, stays away, and opens it again.
  void ComeBackAfter(double seconds) {
    elapsed += seconds;
    NewApp();
    Start();
    Frames(2);
  }
  AwaySummary& summary() { return *app->scene()->Find("AwaySummary")->Get<AwaySummary>(); }
  bool Shown() {
    engine::Node* n = app->scene()->Find("CanvasAway");
    return n && n->ActiveInHierarchy();
  }
  std::array<int, 6> Counts() { return gm().currentOrb; }
};

TEST(AwaySummary, AnHourAwayShowsWhatEachTierMadeOnce) {
  AwayGame g;
  g.FirstVisit();
  const std::array<int, 6> before = g.Counts();
  ASSERT_EQ(before, (std::array<int, 6>{1, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(g.Shown());

  g.ComeBackAfter(3600);
  ASSERT_TRUE(g.Shown());
  // Blue fills its eleven places, green its five, red its one; purple, silver
  // and gold have no facility.
  const std::array<int, 6> after = g.Counts();
  EXPECT_EQ(after, (std::array<int, 6>{11, 5, 0, 1, 0, 0}));
  std::array<int64_t, 6> made{};
  for (int k = 0; k < 6; ++k) made[k] = after[k] - before[k];
  EXPECT_EQ(g.summary().shownCounts(), made);
  EXPECT_EQ(g.Orbs(ORB_KIND::BLUE).size(), 11u);  // on screen, as the rules put them
  EXPECT_EQ(g.Text("CanvasAway/TextDuration"), "You were away for 1 hour.");
  const char* cells[] = {"CellBlue", "CellGreen", "CellPurple", "CellRed", "CellSilver", "CellGold"};
  int64_t total = 0;
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(cells[k]);
    engine::Node* cell = g.app->scene()->Find(cells[k]);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->activeSelf(), made[k] > 0);
    const int64_t worth = made[k] * CmnFacility::getProdOrb(g.prefs, static_cast<ORB_KIND>(k));
    total += worth;
    if (made[k] > 0) {
      EXPECT_EQ(g.Text(std::string(cells[k]) + "/TextCount"), "× " + std::to_string(made[k]));
      EXPECT_EQ(g.Text(std::string(cells[k]) + "/TextWorth"), "P：" + FormatN0(worth));
    }
  }
  EXPECT_EQ(g.Text("CanvasAway/TextTotal"), "Worth P：" + FormatN0(total) + " in all");
  // The panel pays nothing: the score is what it was.
  EXPECT_EQ(g.gm().getScore(), 100);

  g.Press("ButtonAwayOk");
  EXPECT_FALSE(g.Shown());
  // A restart right after counts nothing again.
  g.ComeBackAfter(5);
  EXPECT_FALSE(g.Shown());
}

TEST(AwaySummary, OnlyARealAbsenceWithOrbsToShowOpensIt) {
  struct Case {
    const char* what;
    double away;
    bool resume;  // the app came back from the background rather than a new start
    bool shown;
  };
  const Case cases[] = {
      {"a minute away", 60, false, false},
      {"a minute in the background", 60, true, false},
      {"ten minutes away", 600, false, true},
      {"an hour in the background", 3600, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AwayGame g;
    g.FirstVisit();
    if (c.resume) {
      g.Background(c.away);
      g.Frames(2);
    } else {
      g.ComeBackAfter(c.away);
    }
    EXPECT_EQ(g.Shown(), c.shown);
  }
  // Away for hours, but every tier was full when the player left: nothing came back.
  AwayGame full;
  full.FirstVisit();
  full.ComeBackAfter(3600);
  full.Press("ButtonAwayOk");
  full.ComeBackAfter(6 * 3600);
  EXPECT_FALSE(full.Shown());
}

TEST(AwaySummary, TheSettingSaysHowLongCountsAsAway) {
  for (const auto& [minutes, shown] : {std::pair{30, false}, std::pair{8, true}}) {
    SCOPED_TRACE(minutes);
    AwayGame g;
    g.settings.ApplyJson("{\"away_summary_minutes\": " + std::to_string(minutes) + "}", "test");
    g.FirstVisit();
    g.ComeBackAfter(600);
    EXPECT_EQ(g.Shown(), shown);
  }
}

TEST(AwaySummary, TimePlayedWithoutNetworkIsNoTimeAway) {
  AwayGame g;
  g.FirstVisit();
  g.FailNetwork();
  g.Background(7200);  // two hours away
  g.Frames(1);
  // Then twenty minutes of play on the real-time clock, with no network time:
  // the tiers run on the time last fetched, and blue and green fill up.
  g.app->AdvanceClock(1200);
  g.elapsed += 1200;
  g.Frames(1);
  EXPECT_FALSE(g.Shown());
  g.SetNetworkTime(kSt);
  g.Wait(61);  // the next retry brings the time
  ASSERT_TRUE(g.gm().timeFresh());
  ASSERT_TRUE(g.Shown());
  EXPECT_NEAR(g.summary().shownSeconds(), 7200, 2);
  // Only the red orb was made when the time came; blue and green came during play.
  EXPECT_EQ(g.summary().shownCounts(), (std::array<int64_t, 6>{0, 0, 0, 1, 0, 0}));
}

TEST(AwaySummary, NeverInTheTutorial) {
  AwayGame g;
  g.FirstVisit();
  const std::string seen = g.prefs.GetString(keys::AwaySummaryKeys::KEY_AWAY_LAST_SEEN, "");
  ASSERT_FALSE(seen.empty());
  // An hour later the player opens the tutorial.
  g.elapsed += 3600;
  g.NewApp();
  g.Start("TutorialScene");
  g.Wait(5);
  EXPECT_EQ(g.app->scene()->Find("CanvasAway"), nullptr);
  EXPECT_EQ(g.prefs.GetString(keys::AwaySummaryKeys::KEY_AWAY_LAST_SEEN, ""), seen);

  // Ten minutes in the tutorial from the play screen: on the way back that
  // was play, not time away.
  AwayGame t;
  t.FirstVisit();
  ASSERT_TRUE(t.app->LoadScene("TutorialScene"));
  t.Wait(600);
  ASSERT_TRUE(t.app->LoadScene("GameScene"));
  t.Frames(3);
  ASSERT_EQ(t.app->ActiveSceneName(), "GameScene");
  EXPECT_FALSE(t.Shown());
}

TEST(AwaySummary, ANewGameGoingToTheTutorialShowsNothing) {
  GameFixture g;
  g.SetNetworkTime(kSt);
  g.prefs.SetString(keys::AwaySummaryKeys::KEY_AWAY_LAST_SEEN, EncodePackedTime(UnixTimeToDateTime(kSt - 86400)));
  g.Start();
  g.Frames(3);
  EXPECT_EQ(g.app->ActiveSceneName(), "TutorialScene");
  EXPECT_EQ(g.app->scene()->Find("CanvasAway"), nullptr);
}

TEST(AwaySummary, TheTimeOfTheLastVisitStaysOutOfTheCloudRecord) {
  AwayGame g;
  g.FirstVisit();
  ASSERT_TRUE(g.prefs.HasKey(keys::AwaySummaryKeys::KEY_AWAY_LAST_SEEN));
  std::string why;
  const std::string record = backup_record::Build(g.prefs, "20240101120000", why).value_or("");
  EXPECT_EQ(record.find(keys::AwaySummaryKeys::KEY_AWAY_LAST_SEEN), std::string::npos) << record;
  EXPECT_NE(record.find("\"SCORE\""), std::string::npos);
}

TEST(AwaySummary, DurationsInEachLanguage) {
  struct Case {
    int64_t seconds;
    const char* en;
    const char* jp;
    const char* cs;
  };
  const Case cases[] = {
      {59, "0 minutes", "0分", "0分钟"},
      {60, "1 minute", "1分", "1分钟"},
      {3600 + 5 * 60, "1 hour 5 minutes", "1時間5分", "1小时5分钟"},
      {2 * 3600, "2 hours", "2時間", "2小时"},
      {86400 + 3 * 3600 + 59, "1 day 3 hours", "1日3時間", "1天3小时"},
      {40 * 86400, "40 days", "40日", "40天"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AwayDurationText(c.seconds, Language::en), c.en);
    EXPECT_EQ(AwayDurationText(c.seconds, Language::jp), c.jp);
    EXPECT_EQ(AwayDurationText(c.seconds, Language::cs), c.cs);
  }
}

}  // namespace
}  // namespace orb
