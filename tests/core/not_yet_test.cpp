// A play-screen button whose screen is not in this version says so, in the
// player's language, rather than doing nothing.
#include <string>

#include "support/game_fixture.h"

namespace orb {
namespace {

using testing::GameFixture;

TEST(NotYetButtons, SayWhatIsComingInThePlayersLanguage) {
  struct Case {
    const char* locale;
    const char* start;  // how the notice begins
  };
  const Case cases[] = {{"ja_JP", "ガチャは"}, {"en_US", "The gacha opens"}, {"zh_CN", "扭蛋将"}};
  for (const Case& c : cases) {
    GameFixture g;
    g.device.locale = c.locale;
    g.NewApp();
    g.SeedPlayedGame();
    g.SetNetworkTime(1704034800);
    g.Start();
    ASSERT_EQ(g.Find("CanvasNotice"), nullptr) << c.locale;
    g.Press("CanvasGame/ButtonGacha");
    ASSERT_NE(g.Find("CanvasNotice"), nullptr) << c.locale;
    EXPECT_EQ(g.Text("CanvasNotice/TextNotice").rfind(c.start, 0), 0u) << c.locale << ": " << g.Text("CanvasNotice/TextNotice");
    g.Press("CanvasNotice/ButtonNoticeOk");
    EXPECT_EQ(g.Find("CanvasNotice"), nullptr) << c.locale;
  }
}

}  // namespace
}  // namespace orb
