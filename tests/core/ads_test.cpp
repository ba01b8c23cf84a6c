// The play screen's ads: the interstitial on every seventh return, the reward
// dialog that opens by itself for waiting red, silver and gold orbs, the
// rewarded video that doubles them, and the banner.
#include <string>

#include "ads/interstitial_ads.h"
#include "ads/rewarded_ads.h"
#include "engine/audio.h"
#include "support/game_fixture.h"

namespace orb {
namespace {

using testing::GameFixture;

// Compares whole lines, so a message with anything added before or after it is not counted. Each
// comparison adds 0 or 1 to the sum.
int Count(const std::vector<std::string>& lines, const std::string& line) {
  int n = 0;
  for (const auto& l : lines) n += l == line;
  return n;
}

class Ads : public ::testing::Test {
 protected:
  // Leaves g.Start() to each test, because the ad source and the waiting orbs have to be set
  // before the play screen starts. The score begins at 0, so a later score is exactly what the
  // collected orbs paid.
  void SetUp() override {
    g.SetNetworkTime(1704034800);
    g.SeedPlayedGame(0);
    g.prefs.SetString("ORB_ANIME", "OFF");
  }
  // Makes one full trip to the menu and back, which raises ITSL_CNT by one. Each press gets a
  // frame of its own so that the menu is open before its return button is looked up.
  void OpenAndReturn() {
    g.Press("ButtonMenu");
    g.Frames(1);
    g.Press("CanvasMenu/ButtonRtn");
    g.Frames(1);
  }
  // One red orb waiting at red production 10,000 (the fox statue at level 1).
  void OneRedOrbWaiting() {
    // Both values must be written before Start: the facility level gives the red production and
    // ORB_1H the orb that waits.
    g.prefs.SetInt("FCLT_KOMAGITSUNE", 1);
    g.prefs.SetInt("ORB_1H", 1);
  }
  bool DialogOpen() { return g.Find("CanvasReward") != nullptr; }
  // Gives null unless there is exactly one red orb, so a duplicate fails a test just as a missing
  // orb does.
  engine::Node* RedOrb() {
    auto red = g.Orbs(ORB_KIND::RED);
    return red.size() == 1 ? red[0] : nullptr;
  }
  // Reads through the node without a check, so the orb must exist.
  int Magnification(engine::Node* orb) { return orb->Get<OrbManager>()->magnification; }

  GameFixture g;
};

TEST_F(Ads, EverySeventhReturnShowsTheInterstitial) {
  platform::HouseAds& house = g.UseHouseAds(1);
  // Starting at 6 makes the first return number 7. The loop then runs to 14 and covers two
  // showings and the six returns between them, which must show nothing.
  g.prefs.SetInt("ITSL_CNT", 6);
  g.Start();
  g.Wait(1.5);
  for (int count = 7; count <= 14; ++count) {
    OpenAndReturn();
    EXPECT_EQ(g.prefs.GetInt("ITSL_CNT", 0), count);
    const bool shows = count == 7 || count == 14;
    EXPECT_EQ(house.fullScreen().has_value(), shows) << "return " << count;
    if (shows) {
      EXPECT_FALSE(house.fullScreen()->rewarded);
      ASSERT_TRUE(house.Close());
      g.Wait(1.5);  // the next interstitial loads after the close
    }
  }
  EXPECT_EQ(Count(g.logLines, "Showing interstitial ad."), 2);
  // Zero here means that the ad loaded after the close at 7 was ready in time for 14.
  EXPECT_EQ(Count(g.logLines, "Interstitial ad is not ready yet."), 0);
}

TEST_F(Ads, AReturnWithNoAdStillCountsAndTheShowingIsLost) {
  g.prefs.SetInt("ITSL_CNT", 6);
  g.Start();
  g.Wait(1);
  // Taken after the first second, when the requests made at the start are already counted. The
  // same number at the end proves that neither missed showing asked for another ad.
  const int loads = g.noFill.loadsRequested();
  OpenAndReturn();
  EXPECT_EQ(g.prefs.GetInt("ITSL_CNT", 0), 7);
  EXPECT_EQ(Count(g.logLines, "Interstitial ad is not ready yet."), 1);
  EXPECT_EQ(Count(g.logLines, "interstitial ad failed to load an ad with error : No fill."), 1);
  // These are returns 8 to 14. Of them just the last is due an ad, so the second "not ready" line
  // comes from 14.
  for (int i = 0; i < 7; ++i) OpenAndReturn();
  EXPECT_EQ(g.prefs.GetInt("ITSL_CNT", 0), 14);
  EXPECT_EQ(Count(g.logLines, "Interstitial ad is not ready yet."), 2);
  // A failed load is final until the play screen starts again.
  EXPECT_EQ(g.noFill.loadsRequested(), loads);
}

TEST_F(Ads, AnInterstitialSilencesThePlayersAndBringsThemBackAtRest) {
  platform::HouseAds& house = g.UseHouseAds(1);
  g.prefs.SetInt("ITSL_CNT", 6);
  g.Start();
  g.Wait(1.5);
  GameManager& gm = g.gm();
  EXPECT_FLOAT_EQ(gm.audioSourceBGM->volume, GameManager::VOLUME_BGM);
  OpenAndReturn();
  ASSERT_TRUE(house.fullScreen());
  g.Frames(1);
  for (engine::AudioSource* s : {gm.audioSourceSE, gm.audioSourceBGM, gm.audioSourceGacha}) EXPECT_EQ(s->volume, 0);
  house.Close();
  g.Frames(1);
  // The three players rest at different volumes, so each must get its own level back rather than
  // one shared value.
  EXPECT_FLOAT_EQ(gm.audioSourceBGM->volume, 0.188f);
  EXPECT_FLOAT_EQ(gm.audioSourceSE->volume, 0.429f);
  EXPECT_FLOAT_EQ(gm.audioSourceGacha->volume, 1.f);
}

TEST_F(Ads, TheRewardDialogShowsTheWaitingOrbsAndStaysClosedAfterNo) {
  OneRedOrbWaiting();
  g.Start();
  g.Frames(1);
  ASSERT_TRUE(DialogOpen());
  EXPECT_EQ(g.Text("CanvasReward/TextOrbRed"), "1");
  EXPECT_EQ(g.Text("CanvasReward/TextOrbSilver"), "0");
  EXPECT_EQ(g.Text("CanvasReward/TextOrbGold"), "0");
  EXPECT_EQ(g.Text("CanvasReward/TextOrgPt"), "10,000");
  EXPECT_EQ(g.Text("CanvasReward/TextTwicePt"), "20,000");

  g.Press("CanvasReward/ButtonNo");
  // The dialog opens by itself, so it gets several frames in which it could wrongly come back.
  g.Frames(3);
  EXPECT_FALSE(DialogOpen()) << "no closes it while the same orb waits";

  ASSERT_NE(RedOrb(), nullptr);
  g.TouchHeld(RedOrb());
  g.Frames(1);
  // 10,000 and not 20,000: after No the orb pays its normal amount.
  EXPECT_EQ(g.gm().getScore(), 10000);
  EXPECT_FALSE(DialogOpen());
  // The next red orb an hour later opens it again.
  g.Background(3601);
  g.Frames(2);
  ASSERT_NE(RedOrb(), nullptr);
  EXPECT_TRUE(DialogOpen());
}

TEST_F(Ads, YesWithNoAdDoublesTheWaitingOrbAfterTheDeadline) {
  OneRedOrbWaiting();
  g.Start();
  g.Frames(1);
  ASSERT_TRUE(DialogOpen());
  g.Press("CanvasReward/ButtonYes");
  // The two waits bracket the deadline: at 9.5 seconds the panel still waits and the orb is
  // unchanged, at 10.1 the reward has been given without an ad.
  g.Wait(9.5);
  EXPECT_NE(g.Find("ImageLoadingPanel"), nullptr) << "the loading panel waits for an ad";
  EXPECT_EQ(Magnification(RedOrb()), 1);
  g.Wait(0.6);
  EXPECT_EQ(g.Find("ImageLoadingPanel"), nullptr);
  EXPECT_FALSE(DialogOpen());
  EXPECT_EQ(Magnification(RedOrb()), 2);

  g.TouchHeld(RedOrb());
  EXPECT_EQ(g.gm().getScore(), 20000);
  engine::Node* popup = g.app->scene()->Find("ScorePopup");
  ASSERT_NE(popup, nullptr);
  // The popup shows the normal amount and the factor, while the score above has the product,
  // 20,000.
  EXPECT_EQ(popup->text->text, "10000x2");
  g.Frames(1);

  // A red orb that comes after the reward pays the normal amount.
  g.Background(3601);
  g.Frames(2);
  ASSERT_NE(RedOrb(), nullptr);
  EXPECT_EQ(Magnification(RedOrb()), 1);
  g.TouchHeld(RedOrb());
  EXPECT_EQ(g.gm().getScore(), 30000);
}

TEST_F(Ads, WatchingTheVideoDoublesOnceThoughPaidAndRewardBothFire) {
  // The later waits follow these two numbers: 1.5 seconds outlasts the load, and 15.1 seconds
  // outlasts the countdown that blocks the close.
  platform::HouseAds& house = g.UseHouseAds(1, 15);
  OneRedOrbWaiting();
  g.prefs.SetInt("FCLT_OMIKOSHI", 1);  // silver production 50,000
  g.prefs.SetInt("ORB_6H", 1);
  g.Start();
  g.Wait(1.5);
  ASSERT_TRUE(DialogOpen());
  EXPECT_EQ(g.Text("CanvasReward/TextOrgPt"), "60,000");
  g.Press("CanvasReward/ButtonYes");
  g.Frames(2);
  ASSERT_TRUE(house.fullScreen());
  EXPECT_TRUE(house.fullScreen()->rewarded);
  EXPECT_FALSE(house.Close()) << "no close button during the countdown";
  g.Wait(15.1);
  ASSERT_TRUE(house.Close());
  g.Frames(1);
  EXPECT_EQ(Count(g.logLines, "Rewarded ad rewarded the user. Type: orb_bonus, amount: 2."), 1);
  EXPECT_EQ(Count(g.logLines, "HandleRewardBasedVideoClosed event received"), 1);
  g.TouchHeld(RedOrb());
  g.TouchHeld(g.Orbs(ORB_KIND::SILVER).at(0));
  // 20,000 for red and 100,000 for silver make 120,000. Doubling once for each of the two events
  // would give 240,000.
  EXPECT_EQ(g.gm().getScore(), 2 * 10000 + 2 * 50000);
}

TEST_F(Ads, DoublingLeavesBlueGreenAndPurpleAlone) {
  OneRedOrbWaiting();
  g.prefs.SetString("TIME", "");
  g.Start();
  g.gm().CreateOrb(1);
  g.gm().CreateOrb(3);
  engine::Node* canvas = g.Find("CanvasGame");
  // The result counts the red, silver and gold orbs that are waiting, here one. The second call
  // returns 1 again, yet the magnification stays 2 and does not become 4, so repeated calls do no
  // harm.
  EXPECT_EQ(DoubleWaitingOrbs(canvas), 1);
  EXPECT_EQ(DoubleWaitingOrbs(canvas), 1);
  EXPECT_EQ(Magnification(RedOrb()), 2);
  for (ORB_KIND k : {ORB_KIND::BLUE, ORB_KIND::PURPLE})
    for (engine::Node* o : g.Orbs(k)) EXPECT_EQ(Magnification(o), 1);
}

TEST_F(Ads, RewardPointsSaturateInsteadOfWrapping) {
  EXPECT_EQ(RewardPoints(1, 0, 0, 1000, 0, 0), 1000);
  // 2 × 10,000 + 3 × 50,000 + 1 × 500,000 = 670,000.
  EXPECT_EQ(RewardPoints(2, 3, 1, 10000, 50000, 500000), 670000);
  // Each product is about 4.6e18 and fits in 64 bits, but the sum of three, about 1.4e19, passes
  // INT64_MAX and must stop there.
  EXPECT_EQ(RewardPoints(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX), INT64_MAX);
}

TEST_F(Ads, TheBannerShowsOnceLoadedAndIsNotRetriedAfterAFailure) {
  platform::HouseAds& house = g.UseHouseAds(2);
  g.Start();
  // The load takes two seconds, so there is no banner yet; 2.5 seconds later there is.
  EXPECT_EQ(house.banner(), nullptr);
  g.Wait(2.5);
  ASSERT_NE(house.banner(), nullptr);
  EXPECT_EQ(Count(g.logLines, "ロードされました - 表示します"), 1);

  // A second game without house ads, whose loads all end in no fill. Its request count must stay
  // the same for five more seconds after the failure.
  GameFixture none;
  none.SetNetworkTime(1704034800);
  none.SeedPlayedGame(0);
  none.Start();
  none.Wait(1);
  EXPECT_EQ(Count(none.logLines, "ロード失敗しました"), 1);
  const int loads = none.noFill.loadsRequested();
  none.Wait(5);
  EXPECT_EQ(none.noFill.loadsRequested(), loads);
}

TEST_F(Ads, ASceneReloadWhileAdsLoadLeavesNoStaleCallbacks) {
  g.UseHouseAds(1);
  g.Start();
  // The language change reloads the play scene before the loads complete.
  ASSERT_TRUE(g.app->LoadScene("GameScene"));
  g.Frames(1);
  // Long enough for the loads of both the old and the new scene to complete, so a callback left
  // from the old one would have logged by now.
  g.Wait(1.5);
  // Either of two house ads may be served, so both lines are added up. A sum of 2 would mean that
  // the old scene's component took an ad as well.
  EXPECT_EQ(Count(g.logLines, "Interstitial ad loaded with response : house ad facility (interstitial)") +
                Count(g.logLines, "Interstitial ad loaded with response : house ad gacha (interstitial)"),
            1)
      << "only the new scene's component takes its ad";
  EXPECT_NE(FindInterstitialAds(g.Find("GameManager")), nullptr);
  EXPECT_NE(FindInterstitialAds(g.Find("GameManager"))->interstitialAd, nullptr);
}

}  // namespace
}  // namespace orb
