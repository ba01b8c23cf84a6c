// Sharing: the texts in each language, the affection percentage, the
// screenshot taken at once and handed to the share sheet a second later.
#include <string>

#include "share/sns_ctrl.h"
#include "support/case_name.h"
#include "support/game_fixture.h"

namespace orb {
namespace {

using testing::GameFixture;

// LoveGaugeTenths drops what is below a tenth of a percent and clamps to 0..1000: 12345 becomes
// 123, 99999 stays at 999 instead of rounding up to 100%, and -40 becomes 0. FormatLoveGauge then
// omits a zero tenth, so 500 reads "50" while 1 reads "0.1".
TEST(ShareTexts, AffectionIsTruncatedToTenthsOfAPercent) {
  struct Case {
    int64_t affection;
    int tenths;
    const char* shown;
  } cases[] = {
      {12345, 123, "12.3"}, {12300, 123, "12.3"},  // single precision would say 12.2
      {250000, 1000, "100"}, {100000, 1000, "100"}, {99999, 999, "99.9"}, {50000, 500, "50"},
      {100, 1, "0.1"},       {99, 0, "0"},          {0, 0, "0"},          {-40, 0, "0"},
      {INT64_MAX, 1000, "100"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoveGaugeTenths(c.affection), c.tenths) << c.affection;
    EXPECT_EQ(FormatLoveGauge(LoveGaugeTenths(c.affection)), c.shown) << c.affection;
  }
}

// The affection is text because the saved game stores it as a string, so each case also goes
// through parsing it.
struct ShareCase {
  const char* locale;
  const char* affection;
  const char* text;
};

class ShareButton : public ::testing::TestWithParam<ShareCase> {
 protected:
  // Start is left to the test body, since the locale and affection of each case have to be in
  // place before the game starts.
  void SetUp() override {
    g.SetNetworkTime(1704034800);
    g.SeedPlayedGame(100);
    g.prefs.SetInt("LEVEL_VELKA", 37);
    // The expected screenshot path is this directory plus the picture's file name.
    g.device.dataDir = "/tmp/orb-share-test";
  }
  GameFixture g;
};

TEST_P(ShareButton, SharesTheMainCharacterWithItsScreenshotASecondLater) {
  const ShareCase& c = GetParam();
  g.device.locale = c.locale;
  g.prefs.SetString("LOVE_VELKA", c.affection);
  g.Start();
  g.Press("ButtonShare");
  const std::string shot = "/tmp/orb-share-test/KD_ScreenShot.png";
  ASSERT_EQ(g.capture.paths, std::vector<std::string>{shot}) << "captured at once";
  // The two waits bracket the one-second delay: nothing may be shared at 0.9 s, and exactly one
  // share must be there by 1.1 s.
  g.Wait(0.9);
  EXPECT_TRUE(g.shares.calls.empty()) << "the share waits a second";
  g.Wait(0.2);
  ASSERT_EQ(g.shares.calls.size(), 1u);
  EXPECT_EQ(g.shares.calls[0].text, c.text);
  // The store links travel apart from the text and are the same in every language.
  EXPECT_EQ(g.shares.calls[0].links,
            "\n【Android】https://orbshrine.example/store/android\n【iPhone】https://orbshrine.example/store/ios");
  EXPECT_EQ(g.shares.calls[0].imagePath, shot);
}

INSTANTIATE_TEST_SUITE_P(
    EachLanguage, ShareButton,
    ::testing::Values(ShareCase{"en_US", "12345", "Velka Lv.37 Affection 12.3%\n#OrbShrine #IdleGame"},
                      ShareCase{"en_US", "250000", "Velka Lv.37 Affection 100%\n#OrbShrine #IdleGame"},
                      ShareCase{"en_US", "0", "Velka Lv.37 Affection 0%\n#OrbShrine #IdleGame"},
                      ShareCase{"ja_JP", "12345", "ベルカ Lv.37 愛情12.3%\n#オーブ神社 #放置ゲーム"},
                      ShareCase{"ja_JP", "250000", "ベルカ Lv.37 愛情100%\n#オーブ神社 #放置ゲーム"},
                      ShareCase{"ja_JP", "0", "ベルカ Lv.37 愛情0%\n#オーブ神社 #放置ゲーム"},
                      ShareCase{"zh_CN", "12345", "贝尔卡 Lv.37 爱情12.3%\n#宝珠神社 #放置游戏"},
                      ShareCase{"zh_CN", "250000", "贝尔卡 Lv.37 爱情100%\n#宝珠神社 #放置游戏"},
                      ShareCase{"zh_CN", "0", "贝尔卡 Lv.37 爱情0%\n#宝珠神社 #放置游戏"},
                      // Traditional Chinese takes the simplified texts.
                      ShareCase{"zh_TW", "12345", "贝尔卡 Lv.37 爱情12.3%\n#宝珠神社 #放置游戏"}),
    [](const ::testing::TestParamInfo<ShareCase>& i) {
      // GoogleTest needs a unique name for each case; the locale alone repeats, but locale and
      // affection together do not.
      return testing::CaseName(std::string(i.param.locale) + " " + i.param.affection);
    });

class Share : public ::testing::Test {
 protected:
  // Leaves the game unstarted so that each test can first write its own saved values.
  void SetUp() override {
    g.SetNetworkTime(1704034800);
    g.SeedPlayedGame(100);
    g.device.locale = "en_US";
  }
  // Waits past the one-second delay, then returns the newest share. After an earlier share, one
  // that never went out would return the older text, so consecutive shares in a test need
  // different expected texts.
  std::string SharedText() {
    g.Wait(1.1);
    return g.shares.calls.empty() ? "<nothing shared>" : g.shares.calls.back().text;
  }
  GameFixture g;
};

TEST(ShareMainCharacter, AMissingOrUnknownOneSharesTheDefaultCharacter) {
  for (const char* stored : {"", "NOBODY"}) {
    GameFixture f;
    f.SetNetworkTime(1704034800);
    f.device.locale = "en_US";
    f.prefs.SetInt("FIRST_PLAY", 1);
    f.prefs.SetInt("LEVEL_VELKA", 1);
    // The key is written only for a non-empty entry, so the missing case is a store without
    // main_chara, not one holding an empty text.
    if (*stored) f.prefs.SetString("main_chara", stored);
    f.Start();
    f.Press("ButtonShare");
    f.Wait(1.1);
    ASSERT_EQ(f.shares.calls.size(), 1u);
    EXPECT_EQ(f.shares.calls[0].text, "Velka Lv.1 Affection 0%\n#OrbShrine #IdleGame") << "main_chara \"" << stored << "\"";
  }
}

TEST_F(Share, AnotherMainCharacterIsSharedWithItsOwnLevelAndAffection) {
  g.prefs.SetString("main_chara", "KITSUNEBI");
  g.prefs.SetInt("LEVEL_KITSUNEBI", 250);
  // 57700 is 577 tenths, shown as 57.7%.
  g.prefs.SetString("LOVE_KITSUNEBI", "57700");
  g.Start();
  g.Press("ButtonShare");
  EXPECT_EQ(SharedText(), "Foxfire Lv.250 Affection 57.7%\n#OrbShrine #IdleGame");
}

TEST_F(Share, TheDialogButtonSharesTheCharacterBesideItAndTheGachaItsResult) {
  g.prefs.SetInt("LEVEL_TENGU", 3);
  g.Start();
  // A character dialog as the character screens lay it out: the hidden key beside the button.
  engine::Node* dialog = g.Find("CanvasGame")->AddChild("CanvasDialog");
  // TweetCharaDialog takes the character from this text, so Tengu is shared although it was never
  // made the main character.
  dialog->AddChild("TextCharaId")->Text().text = "TENGU";
  auto* sns = dialog->AddChild("ButtonShare")->Add<SNSCtrl>();
  sns->gameManager = g.Find("GameManager");
  g.Frames(1);
  sns->TweetCharaDialog();
  EXPECT_EQ(SharedText(), "Tengu Lv.3 Affection 0%\n#OrbShrine #IdleGame");
  // SharedText has already waited out the dialog's share, so this one does not start while another
  // is under way.
  sns->TweetGacha();
  EXPECT_EQ(SharedText(), "Gacha result!\n#OrbShrine #IdleGame");
}

// The dialog as the scene lays it out: its button shares the character it
// shows, whoever the main character is; the practice's copy of the dialog
// has nothing to share.
TEST_F(Share, TheCharacterDialogsButtonSharesTheCharacterShownInThePlaySceneOnly) {
  g.prefs.SetInt("LEVEL_PONTA", 37);
  g.prefs.SetString("LOVE_PONTA", "57700");
  g.Start();
  g.Press("ButtonChara");
  g.Frames(1);
  g.Press("CanvasChara/Content/*[0]/ButtonSd3");  // roster row 2
  g.Frames(1);
  // Makes sure the dialog shows the level 37 character before its button is pressed.
  ASSERT_EQ(g.Text("CanvasDialog/ImageMsgBox/TextLv"), "Lv.37");
  g.Press("CanvasDialog/ButtonShare");
  EXPECT_EQ(SharedText(), "Ponta Lv.37 Affection 57.7%\n#OrbShrine #IdleGame");

  // The practice runs in a game of its own, with separate saved values and recorded shares.
  GameFixture tutorial;
  tutorial.SetNetworkTime(1704034800);
  tutorial.Start("TutorialScene");
  engine::Node* dialog = tutorial.app->scene()->Find("CanvasDialog");
  // Without the dialog, the missing button below would prove nothing.
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->FindDescendant("ButtonShare"), nullptr);
}

TEST_F(Share, ATapWhileAShareIsUnderWayIsIgnored) {
  g.Start();
  g.Press("ButtonShare");
  g.Frames(5);
  g.Press("ButtonShare");
  // Long enough for a queued second share to show up as well. The single capture also proves that
  // the ignored tap took no new screenshot.
  g.Wait(2.5);
  EXPECT_EQ(g.shares.calls.size(), 1u);
  EXPECT_EQ(g.capture.paths.size(), 1u);
  g.Press("ButtonShare");
  g.Wait(1.1);
  EXPECT_EQ(g.shares.calls.size(), 2u) << "the next share after the first one ended";
}

TEST_F(Share, AnEditedAffectionThatIsNotANumberSharesZero) {
  // Affection is stored as text, so a saved value need not be a number; it then counts as 0 and
  // the share still goes out.
  g.prefs.SetString("LOVE_VELKA", "lots");
  g.Start();
  g.Press("ButtonShare");
  EXPECT_EQ(SharedText(), "Velka Lv.1 Affection 0%\n#OrbShrine #IdleGame");
}

}  // namespace
}  // namespace orb
