// The level-100 reward screen on the whole game in memory: the pyramid as
// it opens, claims across a day, the totals, the help, the claim list's
// repair, and a claim as one durable change.
#include <string>

#include "core/keys.h"
#include "lv100/lv100_screen.h"
#include "support/game_fixture.h"

namespace orb {
namespace {

using testing::GameFixture;

// 2024-01-01 00:00 in Tokyo, the fixture's zone.
constexpr double kNewYear = 1704034800;
constexpr double kDay = 86400;

class Lv100Screen : public ::testing::Test {
 protected:
  void Play(double now, const std::map<std::string, int>& levels) {
    g.SeedPlayedGame(1000);
    for (const auto& [key, lv] : levels) g.prefs.SetInt("LEVEL_" + key, lv);
    Reopen(now);
  }
  // The player closes the game and opens it again at `now`.
  void Reopen(double now) {
    g.NewApp();
    g.elapsed = 0;
    g.SetNetworkTime(now);
    g.Start();
    g.Frames(2);
  }
  void Open() {
    g.Press("CanvasGame/ButtonLv100");
    g.Frames(1);
  }
  void Close() {
    g.Press("CanvasLv100/ButtonRtn");
    g.Frames(1);
  }
  std::string SlotPath(int lv, int i, const std::string& part = "") {
    return "CanvasLv100/ImageLv" + std::to_string(lv) + "_Panel/Button" + std::to_string(i) +
           (part.empty() ? "" : "/" + part);
  }
  bool Enabled(int lv, int i) {
    engine::Node* b = g.Find(SlotPath(lv, i));
    return b && b->button && b->button->interactable;
  }
  // The key is kept in a hidden label.
  std::string Key(int lv, int i) {
    engine::PathMatch m = g.app->scene()->FindPath(SlotPath(lv, i, "TextId"), true);
    return m.nodes.size() == 1 && m.nodes[0]->text ? m.nodes[0]->text->text : "<no key>";
  }
  void Claim(int lv, int i) {
    g.Press(SlotPath(lv, i));
    g.Frames(1);
  }

  GameFixture g;
};

TEST_F(Lv100Screen, OneCharacterAt100SitsOnTheFirstSlotAlone) {
  Play(kNewYear, {{"PONTA", 100}});
  ASSERT_TRUE(g.Find("CanvasGame/ButtonLv100")->button->interactable);
  Open();
  EXPECT_EQ(Key(100, 1), "PONTA");
  EXPECT_EQ(g.Text(SlotPath(100, 1, "TextLevel")), "Lv.100");
  EXPECT_TRUE(Enabled(100, 1));
  EXPECT_NE(g.Find(SlotPath(100, 1, "ImageChara"))->animator(), nullptr) << "a waiting reward animates";
  for (const auto& band : CmnLv100::kPanels)
    for (int i = 1; i <= band.slots; ++i) {
      if (band.lv == 100 && i == 1) continue;
      EXPECT_FALSE(Enabled(band.lv, i)) << band.lv << "/" << i;
      EXPECT_EQ(Key(band.lv, i), "") << band.lv << "/" << i;
    }
}

TEST_F(Lv100Screen, AClaimPaysOnceADayAndIsOneCommit) {
  g.prefs.SetInt("FCLT_AKSIC", 1);  // gold orbs are worth something
  Play(kNewYear, {{"PONTA", 100}});
  g.prefs.SetInt("TICKET_CNT", 2);
  Open();
  const int64_t scoreBefore = g.gm().getScore();
  const int flushesBefore = g.prefs.flushCount();
  Claim(100, 1);
  EXPECT_EQ(g.prefs.flushCount() - flushesBefore, 1) << "claim list, tickets, score and totals in one flush";
  EXPECT_EQ(g.prefs.GetString("LV100_BUTTON_DATE", ""), ",PONTA,20240101");
  const int tickets = g.prefs.GetInt("LV100_TICKET_CNT", 0);
  EXPECT_GE(tickets, 1);
  EXPECT_EQ(g.prefs.GetInt("TICKET_CNT", 0), 2 + tickets);
  EXPECT_EQ(g.prefs.GetInt("LV100_GOLD_CNT", 0), 1);
  EXPECT_GT(g.gm().getScore(), scoreBefore);
  EXPECT_EQ(g.prefs.GetString("SCORE", ""), std::to_string(g.gm().getScore()));
  EXPECT_EQ(g.Text("CanvasLv100/TextGoldCnt"), "1");
  EXPECT_FALSE(Enabled(100, 1));
  EXPECT_EQ(g.Find(SlotPath(100, 1, "ImageChara"))->animator(), nullptr);
  // Closed and opened again the same day: still claimed.
  Close();
  Open();
  EXPECT_FALSE(Enabled(100, 1));
  // The next day: available again, and today's totals start from 0.
  Reopen(kNewYear + kDay);
  Open();
  EXPECT_TRUE(Enabled(100, 1));
  EXPECT_EQ(g.Text("CanvasLv100/TextTicketCnt"), "0");
  EXPECT_EQ(g.Text("CanvasLv100/TextGoldCnt"), "0");
  EXPECT_EQ(g.prefs.GetString("LV100_REWARD_DATE", ""), "20240102");
}

TEST_F(Lv100Screen, AHiddenCharacterThatClaimedTodayHoldsBackTheLowestShownOne) {
  // PONTA claimed today while it was among the six; a seventh, higher one
  // has since pushed it out of the slots.
  Play(kNewYear, {{"PONTA", 100}, {"KITSUNEBI", 110}, {"TENGU", 120}, {"KAPPA", 130}, {"AKAONI", 140},
                  {"AOONI", 150}, {"INARI", 160}});
  g.prefs.SetString("LV100_BUTTON_DATE", ",PONTA,20240101");
  Open();
  EXPECT_EQ(Key(100, 1), "KITSUNEBI");
  EXPECT_FALSE(Enabled(100, 1)) << "held back by PONTA's claim";
  for (int i = 2; i <= 6; ++i) EXPECT_TRUE(Enabled(100, i)) << i;
}

TEST_F(Lv100Screen, TheHelpShowsASecondAfterTheFirstVisitOnly) {
  Play(kNewYear, {{"PONTA", 100}});
  Open();
  EXPECT_EQ(g.Find("CanvasLv100/ImageHelp"), nullptr);
  g.Wait(1.1);
  ASSERT_NE(g.Find("CanvasLv100/ImageHelp"), nullptr);
  EXPECT_EQ(g.prefs.GetInt("FIRST_LV100", 0), 1);
  g.Press("CanvasLv100/ImageHelp");
  EXPECT_EQ(g.Find("CanvasLv100/ImageHelp"), nullptr);
  Close();
  Open();
  g.Wait(1.5);
  EXPECT_EQ(g.Find("CanvasLv100/ImageHelp"), nullptr);
}

TEST_F(Lv100Screen, TheScreenHasItsOwnMusicAndTheReturnBringsTheMainOneBack) {
  Play(kNewYear, {{"PONTA", 100}});
  Open();
  EXPECT_EQ(g.gm().audioSourceBGM->clip(), "Sounds/bgm_lv100");
  Close();
  EXPECT_EQ(g.gm().audioSourceBGM->clip(), "Sounds/bgm_main");
}

TEST_F(Lv100Screen, AMalformedClaimListIsCutBackBeforeItsFirstDoubleComma) {
  Play(kNewYear, {{"PONTA", 100}, {"TENGU", 100}});
  g.prefs.SetString("LV100_BUTTON_DATE", ",PONTA,20240101,,TENGU,20240101");
  Open();
  EXPECT_EQ(g.prefs.GetString("LV100_BUTTON_DATE", ""), ",PONTA,20240101");
  EXPECT_FALSE(Enabled(100, 1) && Key(100, 1) == "PONTA");
  // TENGU's claim was in the part cut away: it may claim again.
  for (int i = 1; i <= 2; ++i) {
    if (Key(100, i) == "TENGU") {
      EXPECT_TRUE(Enabled(100, i));
    }
  }
}

TEST_F(Lv100Screen, AClaimThatBringsTenTicketsEnablesTheTenDraw) {
  Play(kNewYear, {{"PONTA", 1000}});
  g.prefs.SetInt("TICKET_CNT", 9);
  Open();
  // The gacha dialog's draw buttons, as the screen is wired to them.
  auto* screen = g.Find("CanvasLv100")->Get<CanvasLv100>();
  engine::Node* draw10 = g.app->scene()->root().AddChild("Draw10");
  draw10->Button().interactable = false;
  screen->buttonGacha10 = draw10;
  Claim(100, 1);  // a Lv1000 character alone drops to the bottom shelf: 1 to 3 tickets
  EXPECT_GE(g.prefs.GetInt("TICKET_CNT", 0), 10);
  EXPECT_TRUE(draw10->button->interactable);
}

TEST_F(Lv100Screen, AClockThatGoesBackADayWhileTheScreenIsOpenPaysNoSecondClaim) {
  // PONTA claimed on the 1st; the screen opens on the 2nd, then the network
  // answers the 1st again (the app was in the background a moment).
  g.prefs.SetString("LV100_BUTTON_DATE", ",PONTA,20240101");
  Play(kNewYear + kDay + 3600, {{"PONTA", 100}});
  g.prefs.SetInt("TICKET_CNT", 2);
  Open();
  ASSERT_TRUE(Enabled(100, 1));
  g.netTime = kNewYear + 3600 - g.elapsed;
  g.Background(1);
  g.Frames(2);
  ASSERT_EQ(g.gm().GetLocalDate().value_or(""), "20240101");
  Claim(100, 1);
  EXPECT_EQ(g.prefs.GetInt("TICKET_CNT", 0), 2) << "PONTA was paid on the 1st already";
  EXPECT_EQ(g.prefs.GetString("LV100_BUTTON_DATE", ""), ",PONTA,20240101");
  EXPECT_FALSE(Enabled(100, 1));
}

TEST_F(Lv100Screen, AClaimAfterMidnightWithTheScreenOpenCountsInTheNewDaysTotals) {
  g.prefs.SetString("LV100_REWARD_DATE", "20240101");
  g.prefs.SetInt("LV100_TICKET_CNT", 2);
  g.prefs.SetInt("LV100_RED_CNT", 4);
  // Opened a minute before midnight, claimed a minute after.
  Play(kNewYear + kDay - 60, {{"PONTA", 100}});
  g.prefs.SetInt("TICKET_CNT", 0);
  Open();
  ASSERT_EQ(g.Text("CanvasLv100/TextTicketCnt"), "2");
  g.Wait(120);
  Claim(100, 1);
  const int tickets = g.prefs.GetInt("TICKET_CNT", 0);
  const int red = g.prefs.GetInt("LV100_RED_CNT", 0);
  EXPECT_EQ(g.prefs.GetString("LV100_REWARD_DATE", ""), "20240102");
  EXPECT_EQ(g.prefs.GetInt("LV100_TICKET_CNT", 0), tickets) << "the 2nd's totals hold the 2nd's claim only";
  EXPECT_GE(red, 3);
  EXPECT_LE(red, 5);
  EXPECT_EQ(g.Text("CanvasLv100/TextTicketCnt"), std::to_string(tickets));
  // The next opening the same day keeps them.
  Close();
  Open();
  EXPECT_EQ(g.Text("CanvasLv100/TextTicketCnt"), std::to_string(tickets));
  EXPECT_EQ(g.Text("CanvasLv100/TextRedCnt"), std::to_string(red));
}

TEST_F(Lv100Screen, NothingIsResetOrClaimedWhileTheDateIsUnknown) {
  g.SeedPlayedGame(1000);
  g.prefs.SetInt("LEVEL_PONTA", 100);
  g.prefs.SetString("LV100_REWARD_DATE", "20231231");
  g.prefs.SetInt("LV100_GOLD_CNT", 4);
  g.FailNetwork();
  g.Start();
  g.Frames(2);
  Open();
  EXPECT_EQ(Key(100, 1), "PONTA");
  EXPECT_FALSE(Enabled(100, 1));
  EXPECT_EQ(g.Text("CanvasLv100/TextGoldCnt"), "4");
  EXPECT_EQ(g.prefs.GetString("LV100_REWARD_DATE", ""), "20231231");
  g.Find(SlotPath(100, 1))->Get<ButtonLv100Chara>()->OnClick();
  EXPECT_EQ(g.prefs.GetString("LV100_BUTTON_DATE", ""), "");
}

// One wrong time answer from far ahead must not lock a slot, nor freeze the
// totals, for decades: a stored date that the answers of two fetch rounds
// both put beyond any zone's date counts as the day of the earlier answer
// (spent that day, free the next). Each opening here is a new round.
TEST_F(Lv100Screen, DatesFromAWrongFutureAnswerCountAsToday) {
  struct Case {
    const char* what;
    const char* claim;   // PONTA's stored claim date
    bool freeToday;      // its slot on 2024-01-01
    bool freeTomorrow;   // and on 2024-01-02
  };
  const Case cases[] = {
      {"claimed in 2095", "20951229", false, true},
      {"claimed two days ahead", "20240103", false, true},
      // A date one day ahead can be real; it holds until it has passed.
      {"claimed a day ahead (a player who flew west)", "20240102", false, false},
      {"claimed yesterday", "20231231", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g.prefs.SetString("LV100_BUTTON_DATE", std::string(",PONTA,") + c.claim);
    g.prefs.SetString("LV100_REWARD_DATE", c.claim);
    g.prefs.SetInt("LV100_GOLD_CNT", 7);
    Play(kNewYear, {{"PONTA", 100}});
    Open();
    EXPECT_EQ(Enabled(100, 1), c.freeToday);
    Reopen(kNewYear + kDay);
    Open();
    EXPECT_EQ(Enabled(100, 1), c.freeTomorrow);
  }
  // Totals stamped with a date no fetched time allows belong to the day of
  // the earlier answer, and start again the day after.
  g.prefs.SetString("LV100_REWARD_DATE", "20951229");
  g.prefs.SetInt("LV100_GOLD_CNT", 7);
  Reopen(kNewYear);
  Open();
  EXPECT_EQ(g.Text("CanvasLv100/TextGoldCnt"), "7");
  EXPECT_EQ(g.prefs.GetString("LV100_REWARD_DATE", ""), "20240101");
  Reopen(kNewYear + kDay);
  Open();
  EXPECT_EQ(g.Text("CanvasLv100/TextGoldCnt"), "0");
  EXPECT_EQ(g.prefs.GetString("LV100_REWARD_DATE", ""), "20240102");
}

}  // namespace
}  // namespace orb
