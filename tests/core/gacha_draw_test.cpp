// Gacha draws in the play scene: what a press changes, all of it at once and
// in one commit, and what the play screen learns from it.
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "characters/chara_list.h"
#include "share/sns_ctrl.h"
#include "data/facility.h"
#include "gacha_support.h"

namespace orb {
namespace {

using testing::GachaScene;
using testing::RecordingPrefs;

class Draws : public GachaScene {
 protected:
  // Nothing is started here: each test first seeds the store it needs and then starts the game
  // itself.
  void SetUp() override {}
  // Everything is stored before the game starts, so the game comes up with it. `levels` takes any
  // integer key, such as FCLT_AKSIC, and is written after SeedGame so that its values win.
  void OpenWith(int64_t score, int tickets, const std::map<std::string, int>& levels = {}) {
    SeedGame(score, tickets);
    for (const auto& [key, level] : levels) store.SetInt(key, level);
    StartGame();
    Open();
  }
  // Every roster character at `level`.
  void AllAt(int level) {
    for (size_t r = 0; r < CmnChara::tableChara().rowCount(); ++r)
      store.SetInt("LEVEL_" + CmnChara::tableChara().Cell(r, "ID"), level);
  }
  void DrawOne() { g.Press("CanvasDialogGacha/ButtonYes"); }
  void DrawTen() { g.Press("CanvasDialogGacha/ButtonYes10"); }
  // The payout is asked of the game's own code, so the tests hold for whatever it is at the stored
  // FCLT_AKSIC.
  int64_t GoldOrb() { return CmnFacility::getProdOrbGold(store); }
};

TEST_F(Draws, TooFewTicketsDrawNothing) {
  // 9 is one short of a ten-draw. A negative count must be refused as well, and left in the store
  // as it is.
  struct Case {
    int tickets;
    bool ten;
  } cases[] = {{0, false}, {9, true}, {-2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tickets) + (c.ten ? " tickets, ten-draw" : " tickets, one draw"));
    store = RecordingPrefs();
    g.NewApp();
    // Each case has a new app, which must be given the store before StartGame. Assigning a fresh
    // RecordingPrefs empties `store` but keeps its address.
    Services(*g.app).prefs = &store;
    SeedGame(100);
    store.SetInt("TICKET_CNT", c.tickets);
    StartGame();
    Open();
    g.Frames(1);
    EXPECT_FALSE(Enabled(c.ten ? "CanvasDialogGacha/ButtonYes10" : "CanvasDialogGacha/ButtonYes"));
    // Even a press that gets past the disabled button.
    if (c.ten) Ten().onButtonYes10();
    else One().onButtonYes();
    EXPECT_FALSE(One().presenting() || Ten().presenting());
    EXPECT_EQ(store.GetInt("TICKET_CNT", 0), c.tickets);
    EXPECT_EQ(Count("GachaBack"), 0);
    EXPECT_EQ(Sounds("Sounds/gacha"), 0);
  }
}

TEST_F(Draws, OneDrawRaisesOneLevelAndTakesOneTicket) {
  OpenWith(100, 3, {{"LEVEL_TENGU", 41}});
  SeedOneDraw(Row("TENGU"));
  DrawOne();
  // Store and ticket count are read before a frame has run: the press itself makes the change, and
  // the frame is needed just for what is shown.
  EXPECT_EQ(store.GetInt("LEVEL_TENGU", 0), 42);
  EXPECT_EQ(store.GetInt("TICKET_CNT", 0), 2);
  EXPECT_EQ(Held(), "2");
  g.Frames(1);
  EXPECT_EQ(ShownText("GachaLevelDisp", "Text"), "Lv.42");
  EXPECT_EQ(ShownText("GachaCapsule", "TextName"), CmnChara::GetLongName("ID", "TENGU", Language::jp));
  EXPECT_EQ(Shown("GachaCapsule")->FindDescendant("ImageChara")->image->path, "Images/sd_tengu");
  EXPECT_EQ(Count("GachaAbilityDisp"), 0) << "42 is no threshold of the tengu";
  EXPECT_EQ(Sounds("Sounds/gacha_jingle"), 1);
  EXPECT_EQ(Sounds("Sounds/gacha"), 1);
}

TEST_F(Draws, FirstAcquisitionSaysNewAndShowsItsFirstAbility) {
  OpenWith(100, 1);
  // Taken after the game has started, so that the +1 below measures this draw alone.
  const int before = g.gm().maxOrb[0];
  SeedOneDraw(Row("TENGU"));
  DrawOne();
  g.Frames(1);
  EXPECT_EQ(store.GetInt("LEVEL_TENGU", 0), 1);
  EXPECT_EQ(ShownText("GachaLevelDisp", "Text"), "New !");
  ASSERT_EQ(Count("GachaAbilityDisp"), 1) << "the tengu's first threshold is level 1";
  EXPECT_EQ(ShownText("GachaAbilityDisp", "TextBadge"), "能力解放！");
  EXPECT_EQ(ShownText("GachaAbilityDisp", "Text"), "最大数 +1");
  EXPECT_EQ(Shown("GachaAbilityDisp")->FindDescendant("ImageOrb")->image->path, "Images/orb_blue");
  // The capacity it unlocks counts on the play screen at once.
  EXPECT_EQ(g.gm().maxOrb[0], before + 1);
}

TEST_F(Draws, AtTheCapTheDrawPaysAGoldOrb) {
  // What counts is the level after the draw: 999 reaches 1000 and pays, 1000 stays and pays, and
  // 4000 is brought down to 1000 and pays. A negative level counts as 0, so -7 becomes 1.
  struct Case {
    int stored;
    int after;
    bool paid;
  } cases[] = {{998, 999, false}, {999, 1000, true}, {1000, 1000, true}, {4000, 1000, true}, {-7, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("stored level " + std::to_string(c.stored));
    store = RecordingPrefs();
    g.NewApp();
    Services(*g.app).prefs = &store;
    SeedGame(500, 1);
    store.SetInt("FCLT_AKSIC", 2);  // the gold orb pays something
    AllAt(c.stored);
    StartGame();
    Open();
    const int64_t gold = GoldOrb();
    // With a payout of 0 the paid and unpaid cases would have the same score.
    ASSERT_GT(gold, 0);
    SeedOneDraw(Row("KAPPA"));
    DrawOne();
    g.Frames(1);
    EXPECT_EQ(store.GetInt("LEVEL_KAPPA", 0), c.after);
    const int64_t score = 500 + (c.paid ? gold : 0);
    EXPECT_EQ(g.gm().getScore(), score);
    EXPECT_EQ(store.GetString("SCORE", ""), std::to_string(score));
    EXPECT_EQ(g.Text("CanvasGame/TextScore"), "P：" + FormatN0(score));
    EXPECT_EQ(ShownText("GachaLevelDisp", "Text"), c.after == 1 ? "New !" : "Lv." + std::to_string(c.after));
    engine::Node* marker = Shown("GachaAbilityDisp");
    // The same marker announces abilities, so its being there proves nothing; the gold picture
    // tells a payment apart.
    EXPECT_EQ(marker != nullptr && marker->image && marker->image->path == "Images/orb_gold", c.paid);
    if (c.paid) {
      EXPECT_EQ(marker->size.x, 100);
      EXPECT_EQ(ShownText("GachaAbilityDisp", "Text"), "+" + FormatN0(gold) + " P");
    }
  }
}

TEST_F(Draws, TheGoldBonusNeverWrapsTheScore) {
  const int64_t nearTop = INT64_MAX - 10;
  SeedGame(nearTop, 10);
  store.SetInt("FCLT_AKSIC", 1);
  // With every character at the cap, each of the ten draws pays, whichever characters come up.
  AllAt(1000);
  StartGame();
  Open();
  DrawTen();
  EXPECT_EQ(g.gm().getScore(), INT64_MAX);
  EXPECT_EQ(store.GetString("SCORE", ""), "9223372036854775807");
}

TEST_F(Draws, ADrawIsOneCommit) {
  // Twelve tickets leave "2" after the draw, a count that picks out the flushes made after it from
  // those made before.
  OpenWith(500, 12, {{"FCLT_AKSIC", 1}});
  // Written after the game has started: the press has to take the levels from the store, not from
  // a copy made at the start.
  AllAt(999);
  // Drops the flushes made while the game was starting, so the search below sees those from the
  // draw on.
  store.flushed.clear();
  DrawTen();
  // Ten characters at the cap, ten tickets and ten gold orbs, all on disk
  // after the same flush, or none of it.
  const int64_t score = 500 + 10 * GoldOrb();
  const RecordingPrefs::Snapshot* first = nullptr;
  // The first flush with the tickets spent has to hold the new score and levels already; a later
  // flush completing them would mean two commits.
  for (const auto& s : store.flushed)
    if (RecordingPrefs::At(s, "TICKET_CNT") == "2") {
      first = &s;
      break;
    }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(RecordingPrefs::At(*first, "SCORE"), std::to_string(score));
  int capped = 0;
  for (const auto& [key, v] : *first) capped += key.rfind("LEVEL_", 0) == 0 && platform::PrefValueToText(v) == "1000";
  // Checked both ways in each flush: no new score without spent tickets, and no spent tickets
  // without the new score.
  for (const auto& s : store.flushed) {
    const bool spent = RecordingPrefs::At(s, "TICKET_CNT") == "2";
    EXPECT_EQ(RecordingPrefs::At(s, "SCORE") == std::to_string(score), spent);
  }
  // At least one rather than ten, because the ten draws may meet the same character more than
  // once.
  EXPECT_GE(capped, 1);
  EXPECT_EQ(store.GetString("SCORE", ""), std::to_string(score));
  EXPECT_EQ(g.gm().getScore(), score);
}

TEST_F(Draws, ACharacterDrawnTwiceRisesTwice) {
  OpenWith(100, 10);
  // The dialog is already open, so both the stored mode and the switch on screen are set. Fast
  // mode ends in the panel of ten results that is read below.
  store.SetInt("TOGGLE_FAST_GACHA", 1);
  engine::App::SetToggle(*g.Find("CanvasDialogGacha/ToggleFastGacha"), true);
  const int rows = static_cast<int>(CmnChara::tableChara().rowCount());
  // A press whose ten draws meet one character twice.
  SeedSoThat([&](std::mt19937_64& r) {
    // Makes the same ten choices as the press, with the bonus on row 0, and accepts the seed at
    // the first repeat.
    std::map<int, int> seen;
    for (int i = 0; i < kTenDraws; ++i)
      if (++seen[ChooseGachaRow(r, rows, kTenDrawBonus, 0)] == 2) return true;
    return false;
  });
  // The levels have to be noted before the press, because afterwards the store holds just the
  // final ones.
  std::map<std::string, int> before;
  for (size_t r = 0; r < CmnChara::tableChara().rowCount(); ++r) {
    const std::string key = CmnChara::tableChara().Cell(r, "ID");
    before[key] = store.GetInt("LEVEL_" + key, 0);
  }
  DrawTen();
  // The panel of a fast ten-draw comes about 3 s after the press.
  g.Wait(3.2);
  engine::Node* panel = Shown("Gacha10Panel");
  ASSERT_NE(panel, nullptr);
  // Each result shows the level its own draw reached; the store holds the last.
  std::map<std::string, int> times;
  bool twice = false;
  for (int i = 1; i <= 10; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "ImageChara%02d", i);
    engine::Node* slot = panel->FindDescendant(name);
    const std::string pic = slot->image->path;
    // A slot shows a picture but no ID, so the character is looked up by its ImgName.
    std::string key;
    for (size_t r = 0; r < CmnChara::tableChara().rowCount(); ++r)
      if (CmnChara::tableChara().Cell(r, "ImgName") == pic) key = CmnChara::tableChara().Cell(r, "ID");
    ASSERT_FALSE(key.empty()) << pic;
    // n counts this character's results so far. One stored at level 4 and drawn twice must show
    // Lv.5, then Lv.6, and be stored at 6.
    const int n = ++times[key];
    twice = twice || n == 2;
    const int level = before[key] + n;
    EXPECT_EQ(slot->FindDescendant("TextLevel")->text->text, level == 1 ? "New !" : "Lv." + std::to_string(level))
        << key << " result " << i;
  }
  // Guards the test itself: without a repeat, the checks above would say nothing about drawing a
  // character twice.
  EXPECT_TRUE(twice);
  for (const auto& [key, n] : times) EXPECT_EQ(store.GetInt("LEVEL_" + key, 0), before[key] + n) << key;
  EXPECT_EQ(store.GetInt("TICKET_CNT", -1), 0);
}

TEST_F(Draws, ReachingLevelHundredOpensTheLevelHundredScreen) {
  OpenWith(100, 2, {{"LEVEL_KAPPA", 99}});
  // Closed at level 99, so the button found open below was opened by this draw.
  ASSERT_FALSE(Enabled("CanvasGame/ButtonLv100"));
  SeedOneDraw(Row("KAPPA"));
  DrawOne();
  EXPECT_EQ(store.GetInt("LEVEL_KAPPA", 0), 100);
  EXPECT_TRUE(Enabled("CanvasGame/ButtonLv100")) << "usable at once";
}

TEST_F(Draws, TheBonusGoesToTheMainCharacter) {
  OpenWith(100, 1);
  store.SetString("main_chara", "KAPPA");
  const int rows = static_cast<int>(CmnChara::tableChara().rowCount());
  // A draw in the extra chances: with the default main character it would
  // have given the default character.
  SeedSoThat([&](std::mt19937_64& r) {
    // The first choice moves the generator on, so a copy is taken beforehand. Both choices then
    // start from the same state and differ only in the row that has the bonus.
    std::mt19937_64 same = r;
    return ChooseGachaRow(r, rows, kOneDrawBonus, Row("KAPPA")) == Row("KAPPA") &&
           ChooseGachaRow(same, rows, kOneDrawBonus, 0) == 0;
  });
  DrawOne();
  EXPECT_EQ(store.GetInt("LEVEL_KAPPA", 0), 1);
  // The default character keeps the level 1 it had; the bonus going to it would have made this 2.
  EXPECT_EQ(store.GetInt("LEVEL_VELKA", 0), 1);
}

TEST_F(Draws, AnUnknownMainCharacterGivesTheBonusToTheDefaultOne) {
  OpenWith(100, 1);
  store.SetString("main_chara", "NOBODY");
  const int rows = static_cast<int>(CmnChara::tableChara().rowCount());
  SeedSoThat([&](std::mt19937_64& r) {
    std::mt19937_64 same = r;
    // The second condition shows that the draw falls in the extra chances: with the bonus on row 1
    // the same state gives row 1. So getting row 0 means that row 0 had the bonus.
    return ChooseGachaRow(r, rows, kOneDrawBonus, 0) == 0 && ChooseGachaRow(same, rows, kOneDrawBonus, 1) == 1;
  });
  DrawOne();
  EXPECT_EQ(store.GetInt("LEVEL_VELKA", 0), 2);
  EXPECT_FALSE(store.HasKey("LEVEL_NOBODY"));
}

TEST_F(Draws, ClosingPushesRespawnTimesAndCountsAReturn) {
  // Six returns are stored before the game starts, so that closing the dialog here makes the
  // seventh.
  store.SetInt("ITSL_CNT", 6);
  OpenWith(100, 1);
  const int redBefore = g.gm().timeOrb[3];
  SeedOneDraw(Row("PONTA"));  // level 1: red orbs 90 s sooner
  DrawOne();
  EXPECT_EQ(g.gm().timeOrb[3], redBefore) << "respawn times change when the dialog closes";
  // The touch area comes 4 s after the press. It has to be touched away before the dialog can be
  // closed by its own button.
  g.Wait(4.1);
  g.Press("CanvasDialogGacha/GachaScreen");
  g.Frames(1);
  Close();
  EXPECT_EQ(g.gm().timeOrb[3], redBefore - 90);
  EXPECT_EQ(store.GetInt("ITSL_CNT", 0), 7);
  int asked = 0;
  // No ad is ready in the test, so the request is recognised by the line it logs.
  for (const auto& l : g.logLines) asked += l == "Interstitial ad is not ready yet.";
  EXPECT_EQ(asked, 1) << "the seventh return asks for an interstitial";
  EXPECT_EQ(g.Find("CanvasDialogGacha"), nullptr);
  EXPECT_EQ(g.app->audio().mixer.currentState(), "gameSoundShot");
}

TEST_F(Draws, DrawVolumeFollowsTheMusic) {
  // The draw's level is the music's plus 8, held to at most 20: -30 gives -22, while 18 would give
  // 26 and is cut to 20.
  struct Case {
    float volBgm;
    float gachaVol;
  } cases[] = {{0, 8}, {-30, -22}, {12, 20}, {18, 20}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(DrawGachaVol(c.volBgm), c.gachaVol) << c.volBgm;
  store.SetFloat("VOL_BGM", -30);
  // A different level for the effects: taking this one by mistake would give 13 instead of -22.
  store.SetFloat("VOL_SE", 5);
  OpenWith(100, 1);
  DrawOne();
  EXPECT_FLOAT_EQ(g.app->audio().mixer.GetFloat("GachaVol", -99), -22) << "the music's level, not the effects'";
}

TEST_F(Draws, AStoredVolumeOutsideTheSlidersIsTakenAsTheSlidersShowIt) {
  // A database tool can store any float: the purchase and the draw raise the
  // level the settings show (within -80..0 dB), not what is stored.
  struct Case {
    const char* what;
    float stored;
    float gachaVol;
  } cases[] = {
      {"not a number", std::numeric_limits<float>::quiet_NaN(), 8},
      {"above the top of the slider", 50, 8},
      {"infinitely loud", std::numeric_limits<float>::infinity(), 8},
      {"infinitely quiet", -std::numeric_limits<float>::infinity(), -72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The two presses read different keys, VOL_SE for buying a ticket and VOL_BGM for drawing, so
    // each bad value is tried on both.
    for (const bool draw : {false, true}) {
      SCOPED_TRACE(draw ? "draw, the music's level" : "purchase, the effects' level");
      store = RecordingPrefs();
      g.NewApp();
      Services(*g.app).prefs = &store;
      store.SetFloat(draw ? "VOL_BGM" : "VOL_SE", c.stored);
      OpenWith(1000, 1);
      if (draw) DrawOne();
      else g.Press("CanvasDialogGacha/ButtonTicket");
      EXPECT_FLOAT_EQ(g.app->audio().mixer.GetFloat("GachaVol", -99), c.gachaVol);
    }
  }
}

TEST_F(Draws, TheCharacterListShowsTheNewLevelsOnceBuilt) {
  OpenWith(100, 2, {{"LEVEL_TENGU", 5}});
  // Looks the entry up afresh at each call, because the list is built halfway through the test.
  // Null means there is no list yet or no such entry in it.
  auto entry = [&]() -> engine::Node* {
    ScrollControllerChara* list = ScrollControllerChara::Of(g.app->scene()->Find("CanvasChara"));
    if (list)
      for (ButtonSd* b : list->buttonsSd)
        if (b->charaId() == "TENGU") return b->textLv;
    return nullptr;
  };
  SeedOneDraw(Row("TENGU"));
  DrawOne();
  EXPECT_EQ(entry(), nullptr) << "a list not built yet builds from the store when it opens";
  g.Wait(4.1);
  g.Press("CanvasDialogGacha/GachaScreen");
  Close();
  g.Press("ButtonChara");
  g.Frames(2);
  ASSERT_NE(entry(), nullptr);
  EXPECT_EQ(entry()->text->text, "Lv.6");
  g.Press("CanvasChara/ButtonRtn");
  g.Frames(1);
  Open();
  SeedOneDraw(Row("TENGU"));
  DrawOne();
  // No frame runs between the press and this check, so the draw itself has to update the entry.
  EXPECT_EQ(entry()->text->text, "Lv.7") << "the built list shows the draw at once";
}

TEST_F(Draws, ThePresentationTakesEveryTouchUntilItsTouchArea) {
  OpenWith(100, 1);
  DrawOne();
  g.Frames(2);
  for (const char* beneath : {"CanvasDialogGacha/ButtonNo", "CanvasDialogGacha/ButtonTicket",
                              "CanvasDialogGacha/ToggleFastGacha"}) {
    // Touches are tried at the centre of each control. The hit must be the backdrop lying over it,
    // not the control.
    const engine::Vec2 c = g.Find(beneath)->WorldRect().Center();
    engine::Node* hit = g.app->HitTest(c);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->name, "GachaBack") << beneath;
  }
  g.Wait(4.1);
  const engine::Vec2 c = g.Find("CanvasDialogGacha/ButtonNo")->WorldRect().Center();
  EXPECT_EQ(g.app->HitTest(c)->name, "GachaScreen");
  g.Press("CanvasDialogGacha/GachaScreen");
  g.Frames(1);
  EXPECT_EQ(g.app->HitTest(c)->name, "ButtonNo");
}

TEST_F(Draws, TheShareButtonSharesTheResult) {
  g.device.dataDir = "/tmp/orb-gacha-share-test";
  OpenWith(100, 2);
  // Fetched once, while the button is still hidden, and used to the end: the same node has to be
  // shown and hidden again, not built anew for each result.
  engine::Node* b = g.app->scene()->FindPath("CanvasDialogGacha/ButtonTweet", true).nodes.at(0);
  DrawOne();
  // The two waits lie on either side of the 4 s at which the touch area comes.
  g.Wait(3.9);
  EXPECT_FALSE(b->activeSelf()) << "it comes with the touch area";
  g.Wait(0.2);
  ASSERT_TRUE(b->activeSelf());
  // Bottom-right corner, 80 in and 250 up, over the touch area.
  EXPECT_EQ(b->anchor.x, 1);
  EXPECT_EQ(b->anchor.y, 0);
  EXPECT_EQ(b->position.x, -80);
  EXPECT_EQ(b->position.y, 250);
  EXPECT_EQ(g.app->HitTest(b->WorldRect().Center()), b);
  g.Press("CanvasDialogGacha/ButtonTweet");
  // The picture is taken at the press itself, while the share call is looked for only after a
  // further 1.1 s.
  EXPECT_EQ(g.capture.paths.size(), 1u) << "the result as it shows";
  g.Wait(1.1);
  ASSERT_EQ(g.shares.calls.size(), 1u);
  EXPECT_EQ(g.shares.calls[0].text, GachaShareText(Language::jp, HashtagLine(g.settings, Language::jp)));
  EXPECT_TRUE(One().presenting()) << "sharing leaves the result up";
  g.Press("CanvasDialogGacha/GachaScreen");
  g.Frames(1);
  EXPECT_FALSE(b->activeSelf());
  // The next result brings it back over its own touch area.
  DrawOne();
  g.Wait(4.1);
  EXPECT_TRUE(b->activeSelf());
  // A higher sibling index lies on top. The second draw makes a new touch area, and the button has
  // to be above that one too.
  EXPECT_GT(b->SiblingIndex(), Shown("GachaScreen")->SiblingIndex());
}

}  // namespace
}  // namespace orb
