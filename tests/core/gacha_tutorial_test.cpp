// The gacha dialog in the tutorial: the practice purchase and one-draw that
// store nothing, the cues that move the script on, and the ten-draw, which
// spends the stored game's tickets in every scene. The tutorial's controller
// and script are small fakes on the play scene's layout.
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "core/practice_model.h"
#include "data/facility.h"
#include "engine/scene_loader.h"
#include "tutorial/tutorial_hooks.h"
#include "gacha_support.h"
#include "platform/embedded.h"
#include "tutorial/tutorial_cues.h"

namespace orb {
namespace {

using nlohmann::json;
using testing::GachaScene;
using testing::RecordingPrefs;

class PracticeController : public engine::Behaviour, public PlayController {
 public:
  void Configure(engine::Fields&) override { model_ = std::make_unique<PracticeGameModel>(*Services(app()).prefs); }
  GameModel& model() override { return *model_; }
  void RefreshScoreText() override { ++refreshes; }
  std::optional<std::string> GetLocalDate() const override { return std::nullopt; }
  engine::AudioSource* SourceSE() override { return nullptr; }
  engine::AudioSource* SourceBGM() override { return nullptr; }
  engine::AudioSource* SourceGacha() override { return nullptr; }
  std::string MainMusic() const override { return {}; }
  std::string OrbSound(ORB_KIND) const override { return {}; }
  void GetOrb(ORB_KIND, int, int) override {}
  void Cue(TutorialCue cue, engine::Node* screen) override { PlayTutorialCue(scene(), cue, screen); }

  std::unique_ptr<PracticeGameModel> model_;
  int refreshes = 0;
};

class ScriptCopy : public engine::Behaviour, public TutorialScriptHooks {
 public:
  void touchScreen() override { ++steps; }
  int steps = 0;
};

engine::LoadResult BuildPracticeScene(engine::Scene& s) {
  engine::LoadResult r = engine::LoadTemplatesFromJson(s, *assets::Find("scenes/templates.json"), "templates.json");
  json doc = json::parse(*assets::Find("scenes/GameScene.json"));
  for (json& o : doc["objects"]) {
    if (o["name"] == "GameManager") o["behaviours"] = json::array({{{"type", "PracticeController"}}});
    if (o["name"] == "CanvasGame")
      o["children"].push_back({{"name", "ImageTouchScreen"}, {"active", false}, {"stretch", true},
                               {"behaviours", json::array({"ScriptCopy"})}});
    if (o["name"] == "CanvasDialogGacha")
      for (json& c : o["children"])
        if (c["name"] == "ImageTouchScreen") c["behaviours"] = json::array({"ScriptCopy"});
  }
  engine::LoadResult sr = engine::LoadSceneFromJson(s, doc.dump(), "TutorialScene.json");
  r.errors.insert(r.errors.end(), sr.errors.begin(), sr.errors.end());
  return r;
}

class TutorialGacha : public GachaScene {
 protected:
  void SetUp() override {
    g.app->registry().Register<PracticeController>("PracticeController");
    g.app->registry().Register<ScriptCopy>("ScriptCopy");
    g.app->AddScene("TutorialScene", BuildPracticeScene);
    g.SetNetworkTime(kNewYear);
    // A player who comes back to the tutorial: a stored game of their own.
    SeedGame(5000, 3);
    store.SetInt("ITSL_CNT", 6);
    store.SetInt("LEVEL_KAPPA", 40);
    g.Start("TutorialScene");
    ASSERT_EQ(g.app->ActiveSceneName(), "TutorialScene");
    tutorial = g.Find("GameManager")->Get<PracticeController>();
    before = store.values();
  }
  int DialogSteps() {
    return g.app->scene()->FindPath("CanvasDialogGacha/ImageTouchScreen", true).nodes.at(0)->Get<ScriptCopy>()->steps;
  }
  int GameSteps() {
    return g.app->scene()->FindPath("CanvasGame/ImageTouchScreen", true).nodes.at(0)->Get<ScriptCopy>()->steps;
  }

  PracticeController* tutorial = nullptr;
  RecordingPrefs::Snapshot before;
};

TEST_F(TutorialGacha, TheDialogOpensOnThePracticeValues) {
  g.Press("ButtonGacha");
  EXPECT_EQ(Held(), "x0");
  g.Frames(1);
  EXPECT_EQ(Held(), "0");
  EXPECT_EQ(Desc(), "チケット１枚／100 P");
  EXPECT_TRUE(BuyEnabled());
  EXPECT_FALSE(Enabled("CanvasDialogGacha/ButtonYes"));
  EXPECT_FALSE(Enabled("CanvasDialogGacha/ButtonYes10")) << "three stored tickets make no ten-draw";
  EXPECT_FALSE(Enabled("CanvasDialogGacha/ButtonNo")) << "the tutorial keeps the dialog open";
  EXPECT_EQ(store.values(), before);
}

TEST_F(TutorialGacha, ThePracticePurchaseAlwaysGoesThroughAndStoresNothing) {
  tutorial->model().Commit(ModelChange().SetScore(0));  // the lantern took the practice points
  Open();
  g.Press("CanvasDialogGacha/ButtonTicket");
  EXPECT_EQ(tutorial->model().Score(), 0);
  EXPECT_GE(tutorial->refreshes, 1);
  EXPECT_EQ(Desc(), "チケット１枚／500 P");
  EXPECT_EQ(Held(), "1");
  EXPECT_TRUE(Enabled("CanvasDialogGacha/ButtonYes"));
  EXPECT_FALSE(BuyEnabled());
  EXPECT_EQ(DialogSteps(), 1);
  EXPECT_EQ(Sounds("Sounds/ticket"), 1);
  EXPECT_EQ(store.values(), before) << "no stored value changes";
}

TEST_F(TutorialGacha, ThePracticeDrawMeetsTheDefaultCharacter) {
  Open();
  g.Press("CanvasDialogGacha/ButtonTicket");
  SeedOneDraw(Row("KAPPA"));  // whatever comes up
  g.Press("CanvasDialogGacha/ButtonYes");
  g.Frames(1);
  EXPECT_EQ(Shown("GachaCapsule")->FindDescendant("ImageChara")->image->path, "Images/sd_velka");
  EXPECT_EQ(ShownText("GachaLevelDisp", "Text"), "New !");
  EXPECT_EQ(ShownText("GachaAbilityDisp", "Text"), "最大数 +1");
  EXPECT_EQ(Held(), "0");
  EXPECT_EQ(store.values(), before);
  g.Wait(4.1);
  EXPECT_EQ(Count("ButtonTweet"), 0) << "nothing to share from the practice";
  g.Press("CanvasDialogGacha/GachaScreen");
  g.Frames(1);
  EXPECT_EQ(Count("GachaCapsule"), 0);
  EXPECT_FALSE(Enabled("CanvasDialogGacha/ButtonYes"));
  EXPECT_EQ(DialogSteps(), 2) << "bought, then drawn";
  EXPECT_EQ(store.values(), before);
}

TEST_F(TutorialGacha, ClosingHandsTheScriptBackToThePlayScreen) {
  Open();
  One().onButtonNo();
  EXPECT_EQ(GameSteps(), 1);
  EXPECT_NE(g.Find("CanvasGame/ImageTouchScreen"), nullptr);
  EXPECT_EQ(g.Find("CanvasDialogGacha"), nullptr);
  EXPECT_EQ(store.GetInt("ITSL_CNT", 0), 6) << "the tutorial's returns do not count";
  EXPECT_EQ(g.app->audio().mixer.currentState(), "gameSoundShot");
}

TEST_F(TutorialGacha, TheTenDrawSpendsStoredTickets) {
  store.SetInt("TICKET_CNT", 12);
  store.SetInt("FCLT_AKSIC", 1);
  for (size_t r = 0; r < CmnChara::tableChara().rowCount(); ++r)
    store.SetInt("LEVEL_" + CmnChara::tableChara().Cell(r, "ID"), 1000);
  const int64_t gold = CmnFacility::getProdOrbGold(store);
  Open();
  g.Frames(1);
  ASSERT_TRUE(Enabled("CanvasDialogGacha/ButtonYes10"));
  g.Press("CanvasDialogGacha/ButtonYes10");
  EXPECT_EQ(store.GetInt("TICKET_CNT", 0), 2);
  EXPECT_EQ(Held(), "2");
  EXPECT_EQ(store.GetString("SCORE", ""), std::to_string(5000 + 10 * gold)) << "the bonus goes to the stored score";
  EXPECT_EQ(tutorial->model().Score(), PracticeGameModel::kStartScore) << "not to the practice's";
}

}  // namespace
}  // namespace orb
