// A saved game that could not be read is set aside by the store; the first
// screen that stays tells the player once, in the player's language.
#include <gtest/gtest.h>

#include "data/lang.h"
#include "scenes/startup_notice.h"
#include "support/game_fixture.h"

namespace orb {
namespace {

using testing::GameFixture;

TEST(StartupNotice, ShownOnceOnTheFirstScreenThatStays) {
  struct Case {
    bool firstPlay;
    const char* locale;
    const char* scene;
    const char* wording;
  } cases[] = {
      // A fresh store means a first start: the play screen hands over to the tutorial at once.
      {true, "en_US", "TutorialScene", "could not be read"},
      {false, "ja_JP", "GameScene", "保存データを読み込めなかった"},
      {false, "zh_CN", "GameScene", "无法读取存档"},
  };
  for (const Case& c : cases) {
    GameFixture g;
    g.device.locale = c.locale;
    g.SetNetworkTime(1704034800);
    if (!c.firstPlay) g.SeedPlayedGame();
    Services(*g.app).setAsideSaveFile = "/data/prefs.sqlite3.corrupt-20240102-030405";
    g.Start();
    g.Frames(2);
    ASSERT_EQ(g.app->ActiveSceneName(), c.scene);
    engine::Node* notice = g.Find("CanvasNotice");
    ASSERT_NE(notice, nullptr) << c.locale;
    // Words for the player; the raw file name only in the path box, whole, and copyable.
    const std::string text = g.Text("CanvasNotice/TextNotice");
    EXPECT_NE(text.find(c.wording), std::string::npos) << text;
    EXPECT_EQ(text.find("prefs.sqlite3"), std::string::npos) << text;
    EXPECT_EQ(g.Text("CanvasNotice/TextPath"), "/data/prefs.sqlite3.corrupt-20240102-030405");
    g.Press("ButtonCopyPath");
    EXPECT_EQ(g.device.clipboard, "/data/prefs.sqlite3.corrupt-20240102-030405");
    EXPECT_EQ(g.Text("ButtonCopyPath/Text"), StartupNotice::MesPathCopied(g.app->Shared<LangState>().language));
    g.Press("ButtonNoticeOk");
    EXPECT_EQ(g.Find("CanvasNotice"), nullptr);
    // Told once: the next scene load does not show it again.
    g.app->LoadScene(c.scene);
    g.Frames(2);
    EXPECT_EQ(g.Find("CanvasNotice"), nullptr) << c.locale;
  }
}

TEST(StartupNotice, NothingToTellShowsNothing) {
  GameFixture g;
  g.SeedPlayedGame();
  g.Start();
  EXPECT_EQ(g.Find("CanvasNotice"), nullptr);
}

}  // namespace
}  // namespace orb
