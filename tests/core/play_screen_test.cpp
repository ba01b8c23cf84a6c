// The play screen on a virtual clock: orbs come due on network time, are
// collected by touch and pay into the saved score.
#include <gtest/gtest.h>

#include "core/encodings.h"
#include "core/network_time.h"
#include "support/game_fixture.h"

namespace orb {
namespace {

using testing::GameFixture;

// Each test writes preferences and scripts the network, starts the game, then moves a virtual
// clock by frames or seconds and reads the outcome from the controller, the scene's nodes and the
// store. Due orbs follow from the network time less the tier's saved reference time, so the tests
// save a reference a known distance before kSt. The seeding has to come before the start, which
// loads it. Counts and capacities are indexed from 0 (blue 0, purple 2, red 3, gold 5), while
// CreateOrb numbers the same tiers from 1.
constexpr double kSt = 1704034800;  // 2023-12-31 15:00:00 UTC

// Packed time of a moment `secondsBefore` the network time kSt.
std::string Before(double secondsBefore) { return EncodePackedTime(UnixTimeToDateTime(kSt - secondsBefore)); }

// The GoogleTest base and the game fixture are combined so that a test body can use the fixture's
// members directly. Every TEST_F gets a fresh object, so no preference or clock state carries over
// from one test to the next.
class PlayScreen : public ::testing::Test, public GameFixture {
 protected:
  void SetUp() override {
    SeedPlayedGame();
    SetNetworkTime(kSt);
  }
  // Start, then one more frame for the time fetch to land.
  void StartAndFetch() {
    Start();
    Frames(1);
  }
};

// At one orb per 3 s, 100 s make 33 due, but only 11 fit. A full tier stops counting: its
// reference time moves up to the present, which drops the surplus, and the timer shows a dash.
// TextMaxOrb shows the room left, 11 - 11 = 0.
TEST_F(PlayScreen, BlueTierHundredSecondsBackFillsToCapacity) {
  prefs.SetString("TIME", Before(100));
  StartAndFetch();
  EXPECT_EQ(gm().maxOrb[0], 11);
  EXPECT_EQ(gm().currentOrb[0], 11);
  EXPECT_EQ(Orbs(ORB_KIND::BLUE).size(), 11u);
  EXPECT_EQ(Text("TextRemTime_3S"), "-");
  EXPECT_EQ(gm().lastDateTime[0], gm().ntpPastDateTime);
  EXPECT_EQ(Text("TextMaxOrb_3S"), "0");
  EXPECT_EQ(prefs.GetInt("ORB", -1), 11);
}

TEST_F(PlayScreen, PurpleTierTwelveAndAHalfMinutesBackLeavesTwoThirty) {
  prefs.SetInt("FCLT_KOMAINU", 1);
  // 12 min 30 s less the few frames the fetch takes to land.
  prefs.SetString("TIME_5M", Before(749.9));
  StartAndFetch();
  EXPECT_EQ(gm().maxOrb[2], 3);
  EXPECT_EQ(gm().currentOrb[2], 2);
  EXPECT_EQ(Orbs(ORB_KIND::PURPLE).size(), 2u);
  // Two whole intervals of 300 s are spent on orbs and the remainder of about 150 s stays in the
  // reference time, so a partly elapsed interval isn't lost. The tolerance covers the frames run
  // since the start.
  EXPECT_NEAR(gm().ntpPastDateTime.SecondsSince(gm().lastDateTime[2]), 150, 0.2);
  engine::Node* rem = Find("TextRemTime_5M");
  ASSERT_NE(rem, nullptr);
  EXPECT_EQ(rem->text->text, "02:30");
  EXPECT_EQ(rem->text->color, (engine::Color{1, 0.92f, 0.016f, 1}));
  EXPECT_EQ(Text("TextMaxOrb_5M"), "1");
}

// Three orbs are due after three hours, but the tier is full with one, so it ends up like the full
// blue tier, with no remainder carried over.
TEST_F(PlayScreen, RedTierThreeHoursBackGivesOneOrbAndStopsCounting) {
  prefs.SetInt("FCLT_KOMAGITSUNE", 1);
  prefs.SetString("TIME_1H", Before(3 * 3600));
  StartAndFetch();
  EXPECT_EQ(gm().currentOrb[3], 1);
  EXPECT_EQ(Orbs(ORB_KIND::RED).size(), 1u);
  EXPECT_EQ(Text("TextRemTime_1H"), "-");
  EXPECT_EQ(gm().lastDateTime[3], gm().ntpPastDateTime);
}

TEST_F(PlayScreen, OrbOneCombinesADueBatchIntoOneOrb) {
  prefs.SetString("ORB_ONE", "ON");
  prefs.SetString("TIME", Before(100));
  StartAndFetch();
  auto blue = Orbs(ORB_KIND::BLUE);
  ASSERT_EQ(blue.size(), 1u);
  // currentOrb counts orbs, not nodes: the single node stands for all 11 and has to carry that
  // number itself to pay for them later.
  EXPECT_EQ(blue[0]->Get<OrbManager>()->howManyOrb, 11);
  EXPECT_EQ(blue[0]->FindDescendant("TextCnt")->text->text, "11");
  EXPECT_EQ(blue[0]->scale, (engine::Vec3{2, 2, 1}));
  EXPECT_EQ(gm().currentOrb[0], 11);
}

TEST_F(PlayScreen, OrbOneShowsSavedCountsAsOneOrbPerTierAtStart) {
  prefs.SetString("ORB_ONE", "ON");
  prefs.SetInt("ORB", 7);
  prefs.SetInt("FCLT_KOMAGITSUNE", 1);
  prefs.SetInt("ORB_1H", 1);
  // No frame follows for the time fetch, because saved counts are shown from the store alone.
  Start();
  ASSERT_EQ(Orbs(ORB_KIND::BLUE).size(), 1u);
  EXPECT_EQ(Orbs(ORB_KIND::BLUE)[0]->Get<OrbManager>()->howManyOrb, 7);
  EXPECT_EQ(Orbs(ORB_KIND::RED).size(), 1u);
}

TEST_F(PlayScreen, WithoutNetworkTimeASavedTierWaitsUnderTheErrorOverlay) {
  FailNetwork();
  prefs.SetString("TIME", Before(100));
  Start();
  Wait(30);
  EXPECT_FALSE(gm().clock().HasTime());
  // Without network time the elapsed seconds are unknown, so nothing is credited, although 100 s
  // would fill the tier.
  EXPECT_EQ(gm().currentOrb[0], 0);
  EXPECT_TRUE(Orbs(ORB_KIND::BLUE).empty());
  EXPECT_TRUE(gm().net.flgNetworkError);
  EXPECT_TRUE(gm().net.flgNetworkError3);
  // Changed on purpose: this used to pin a hidden overlay (the scene left
  // flgNetworkError2 false), so a game without its time server looked dead.
  // The scene now sets it, and the overlay tells the player what is wrong
  // while the fetches retry on their back-off.
  EXPECT_TRUE(gm().net.flgNetworkError2);
  EXPECT_NE(Find("CanvasError"), nullptr);
}

TEST_F(PlayScreen, OfflineTimeIsCreditedOnceNetworkTimeArrives) {
  FailNetwork();
  prefs.SetString("TIME", Before(100));
  Start();
  Wait(2);
  // The wait offline must leave the saved reference time alone. Were it moved up to the present
  // here, the 100 s would be gone by the time the fetch succeeds.
  EXPECT_EQ(gm().currentOrb[0], 0);
  // The app goes to the background; on resume the fetch succeeds.
  SetNetworkTime(kSt);
  Background(5);
  Frames(2);
  EXPECT_EQ(gm().currentOrb[0], 11);
}

// The saved count isn't cut to the capacity, so the room goes below zero: 11 - 14 = -3. The tier
// counts as full and its timer stands still.
TEST_F(PlayScreen, StoredCountAboveCapacityWaitsAndShowsNegativeRoom) {
  prefs.SetInt("ORB", 14);
  StartAndFetch();
  EXPECT_EQ(gm().currentOrb[0], 14);
  EXPECT_EQ(Orbs(ORB_KIND::BLUE).size(), 14u);
  EXPECT_EQ(Text("TextMaxOrb_3S"), "-3");
  EXPECT_EQ(Text("TextRemTime_3S"), "-");
}

TEST_F(PlayScreen, NegativeStoredCountLoadsAsZero) {
  prefs.SetInt("ORB", -3);
  StartAndFetch();
  EXPECT_EQ(gm().currentOrb[0], 0);
}

TEST_F(PlayScreen, BlueOrbsComeEveryThreeSeconds) {
  StartAndFetch();
  EXPECT_EQ(gm().currentOrb[0], 0);
  // The extra 0.05 s puts the check clearly past the 3 s mark. After 6 s more the clock stands at
  // about 9.05 s, which makes three orbs.
  Wait(3.05);
  EXPECT_EQ(gm().currentOrb[0], 1);
  Wait(6);
  EXPECT_EQ(gm().currentOrb[0], 3);
  EXPECT_EQ(Orbs(ORB_KIND::BLUE).size(), 3u);
}

TEST_F(PlayScreen, PauseAndResumeReanchorAndFetchAgain) {
  StartAndFetch();
  const size_t callsBefore = http.calls().size();
  Wait(1);
  Background(3600);
  // The resume starts both fetches again.
  EXPECT_EQ(http.calls().size(), callsBefore + 2);
  Frames(2);
  // The fetched time ran on with the hour away: the full blue tier came due.
  EXPECT_EQ(gm().currentOrb[0], 11);
}

TEST_F(PlayScreen, CollectingPaysProductionAndSaves) {
  prefs.SetString("ORB_ANIME", "OFF");
  // 9.5 s give three orbs with 0.5 s left over, so the next one is 2.5 s away and can't arrive
  // during the single frame below and spoil the zero count.
  prefs.SetString("TIME", Before(9.5));
  StartAndFetch();
  ASSERT_EQ(Orbs(ORB_KIND::BLUE).size(), 3u);
  for (engine::Node* o : Orbs(ORB_KIND::BLUE)) TouchHeld(o);
  Frames(1);
  EXPECT_EQ(gm().getScore(), 100 + 3 * 10);
  EXPECT_EQ(gm().currentOrb[0], 0);
  EXPECT_EQ(prefs.GetString("SCORE", ""), "130");
  EXPECT_EQ(prefs.GetInt("ORB", -1), 0);
  EXPECT_EQ(Text("CanvasGame/TextScore"), "P：130");
  EXPECT_TRUE(Orbs(ORB_KIND::BLUE).empty());
}

// ORB_ANIME isn't switched off here, so a touch starts a flight and the payment waits for its end.
// After ten frames the score is still 100. A second touch that counted would end at 120 instead of
// 110.
TEST_F(PlayScreen, AFlyingOrbPaysWhenItLandsAndOnlyOnce) {
  prefs.SetString("TIME", Before(3.5));
  StartAndFetch();
  auto blue = Orbs(ORB_KIND::BLUE);
  ASSERT_EQ(blue.size(), 1u);
  TouchHeld(blue[0]);
  TouchHeld(blue[0]);  // a second touch during the flight
  Frames(10);
  EXPECT_EQ(gm().getScore(), 100);
  Wait(0.6);
  EXPECT_EQ(gm().getScore(), 110);
  EXPECT_TRUE(Orbs(ORB_KIND::BLUE).empty());
}

TEST_F(PlayScreen, HoveringWithoutHoldingDoesNothing) {
  prefs.SetString("ORB_ANIME", "OFF");
  prefs.SetString("TIME", Before(3.5));
  StartAndFetch();
  auto blue = Orbs(ORB_KIND::BLUE);
  ASSERT_EQ(blue.size(), 1u);
  // The pointer enters the orb with nothing held down. With the animation off, a wrongly accepted
  // touch would show in the score by the next frame.
  app->input().SetHeld(false);
  blue[0]->onPointerEnter();
  Frames(1);
  EXPECT_EQ(gm().getScore(), 100);
  EXPECT_EQ(Orbs(ORB_KIND::BLUE).size(), 1u);
}

TEST_F(PlayScreen, CombinedPurpleOrbPaysItsCountTimesProduction) {
  prefs.SetString("ORB_ANIME", "OFF");
  prefs.SetInt("FCLT_KOMAINU", 1);  // purple production 3,500
  Start();
  // CreateOrb makes the node without raising the tier's count, so the test sets the count to
  // match. Collecting then takes off the node's four orbs, and 4 - 4 = 0.
  gm().currentOrb[2] = 4;
  gm().CreateOrb(3, 4);
  auto purple = Orbs(ORB_KIND::PURPLE);
  ASSERT_EQ(purple.size(), 1u);
  TouchHeld(purple[0]);
  EXPECT_EQ(gm().getScore(), 100 + 4 * 3500);
  EXPECT_EQ(gm().currentOrb[2], 0);
  engine::Node* popup = app->scene()->Find("ScorePopup");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->text->text, "14000");
}

TEST_F(PlayScreen, DoubledGoldOrbShowsProductionTimesTwoAndTheEffect) {
  prefs.SetString("ORB_ANIME", "OFF");
  prefs.SetInt("FCLT_AKSIC", 1);  // gold production 500,000
  Start();
  gm().currentOrb[5] = 1;
  gm().CreateOrb(6);
  auto gold = Orbs(ORB_KIND::GOLD);
  ASSERT_EQ(gold.size(), 1u);
  gold[0]->Get<OrbManager>()->magnification = 2;
  TouchHeld(gold[0]);
  EXPECT_EQ(gm().getScore(), 100 + 1000000);
  // The popup shows the factors and not the product, while the score gets the full 1,000,000.
  // Doubling raises only the pay: the count still drops by one.
  EXPECT_EQ(app->scene()->Find("ScorePopup")->text->text, "500000x2");
  EXPECT_NE(app->scene()->Find("LevelUpEffect"), nullptr);
  EXPECT_EQ(gm().currentOrb[5], 0);
}

TEST_F(PlayScreen, QuickCollectionsRestartTheStrikingInstrument) {
  prefs.SetString("ORB_ANIME", "OFF");
  prefs.SetString("TIME", Before(6.5));
  StartAndFetch();
  auto blue = Orbs(ORB_KIND::BLUE);
  ASSERT_EQ(blue.size(), 2u);
  engine::AnimatorPart& anim = *Find("ImageMokugyo")->animator();
  TouchHeld(blue[0]);
  Frames(1);
  EXPECT_TRUE(anim.IsInState("Base Layer.get@ImageMokugyo"));
  const int restarts = anim.restarts();
  TouchHeld(blue[1]);
  // The state's name would be the same whether the second hit restarted the animation or was
  // ignored, so the restart counter tells them apart. The time is read before another frame can
  // move it on from 0.
  EXPECT_EQ(anim.restarts(), restarts + 1);
  EXPECT_EQ(anim.normalizedTime(), 0);
}

TEST_F(PlayScreen, CollectionPlaysTheTierSound) {
  prefs.SetString("ORB_ANIME", "OFF");
  prefs.SetString("TIME", Before(3.5));
  StartAndFetch();
  // Sounds played during the start are cleared, so an entry found afterwards comes from the touch.
  app->audio().ClearHistory();
  TouchHeld(Orbs(ORB_KIND::BLUE)[0]);
  ASSERT_FALSE(app->audio().history().empty());
  EXPECT_EQ(app->audio().history().back().clip, "Sounds/get_blue");
  EXPECT_EQ(app->audio().history().back().group, "SE");
}

TEST_F(PlayScreen, ScoreLabelGroupsDigits) {
  prefs.SetString("SCORE", "1234567890123");
  StartAndFetch();
  EXPECT_EQ(Text("CanvasGame/TextScore"), "P：1,234,567,890,123");
}

// This uses its own fixture without SeedPlayedGame, so FIRST_PLAY is absent and the start seeds a
// new game, replacing the stored 5000 points with 100. The flag is written only once the tutorial
// is left.
TEST(FirstPlay, SeedsTheGameAndAsksForTheTutorial) {
  GameFixture g;
  g.SetNetworkTime(kSt);
  g.prefs.SetString("SCORE", "5000");
  g.Start();
  EXPECT_EQ(g.prefs.GetString("SCORE", ""), "100");
  EXPECT_EQ(g.prefs.GetInt("LEVEL_VELKA", 0), 1);
  EXPECT_EQ(g.prefs.GetInt("FCLT_TORO", 0), 1);
  EXPECT_EQ(g.prefs.GetString("main_chara", ""), "VELKA");
  EXPECT_FALSE(g.prefs.HasKey("FIRST_PLAY"));
  // The rest of the start ran on the seeded values before the switch.
  g.Frames(1);
  EXPECT_EQ(g.app->ActiveSceneName(), "TutorialScene");
  g.Press("ButtonSkip");
  g.Frames(1);
  EXPECT_EQ(g.prefs.GetInt("FIRST_PLAY", 0), 1);
  EXPECT_EQ(g.app->ActiveSceneName(), "GameScene");
}

TEST(N0, GroupsThousands) {
  // 999 and 1000 sit on either side of the first separator. INT64_MIN has no positive counterpart
  // in 64 bits, so a formatter that simply negated its input would overflow.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {-1234567, "-1,234,567"},
      {INT64_MIN, "-9,223,372,036,854,775,808"}};
  for (auto [v, s] : cases) EXPECT_EQ(FormatN0(v), s) << v;
}

}  // namespace
}  // namespace orb
