// The facility screen and the return button in the tutorial scene. The
// tutorial's own controller and script are stood in for by small fakes: the
// controller runs the practice model and the tutorial's cues; the scene is the
// play scene's layout with the fake controller on "GameManager" and a script
// copy on the play screen's touch area.
#include <nlohmann/json.hpp>

#include <string>

#include "core/practice_model.h"
#include "engine/scene_loader.h"
#include "tutorial/tutorial_hooks.h"
#include "tutorial/tutorial_cues.h"
#include "platform/embedded.h"
#include "support/game_fixture.h"

namespace orb {
namespace {

using nlohmann::json;
using testing::GameFixture;

class FakeTutorialController : public engine::Behaviour, public PlayController {
 public:
  void Configure(engine::Fields&) override {
    model_ = std::make_unique<PracticeGameModel>(*Services(app()).prefs);
    model_->tiers().maxOrb[0] = 7;
  }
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
  int64_t score() const { return model_->Score(); }
  void setScore(int64_t s) { model_->Commit(ModelChange().SetScore(s)); }

  std::unique_ptr<PracticeGameModel> model_;
  int refreshes = 0;
};

class FakeTutorialScript : public engine::Behaviour, public TutorialScriptHooks {
 public:
  void touchScreen() override { ++steps; }
  int steps = 0;
};

engine::LoadResult BuildPracticeScene(engine::Scene& s) {
  engine::LoadResult r = engine::LoadTemplatesFromJson(s, *assets::Find("scenes/templates.json"), "templates.json");
  json doc = json::parse(*assets::Find("scenes/GameScene.json"));
  for (json& o : doc["objects"]) {
    if (o["name"] == "GameManager") o["behaviours"] = json::array({{{"type", "FakeTutorialController"}}});
    if (o["name"] == "CanvasGame")
      o["children"].push_back({{"name", "ImageTouchScreen"}, {"active", false}, {"stretch", true},
                               {"behaviours", json::array({"FakeTutorialScript"})}});
  }
  engine::LoadResult sr = engine::LoadSceneFromJson(s, doc.dump(), "TutorialScene.json");
  r.errors.insert(r.errors.end(), sr.errors.begin(), sr.errors.end());
  return r;
}

class TutorialMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    g.app->registry().Register<FakeTutorialController>("FakeTutorialController");
    g.app->registry().Register<FakeTutorialScript>("FakeTutorialScript");
    g.app->AddScene("TutorialScene", BuildPracticeScene);
    g.SetNetworkTime(1704034800);
    g.prefs.SetInt("FIRST_PLAY", 1);
    g.prefs.SetString("SCORE", "5000");
    g.prefs.SetInt("ITSL_CNT", 6);
    g.Start("TutorialScene");
    ASSERT_EQ(g.app->ActiveSceneName(), "TutorialScene");
    tutorial = g.Find("GameManager")->Get<FakeTutorialController>();
  }
  static std::string Row(int i, const std::string& part) {
    return "CanvasMenu/Content/*[" + std::to_string(i) + "]/" + part;
  }
  bool Enabled(int i) {
    engine::Node* b = g.Find(Row(i, "Button"));
    return b && b->button && b->button->interactable;
  }
  void Open() {
    g.Press("ButtonMenu");
    g.Frames(1);
  }

  GameFixture g;
  FakeTutorialController* tutorial = nullptr;
};

TEST_F(TutorialMenus, EveryRowStartsAtLevelZeroAndOnlyTheLanternCanBeBought) {
  tutorial->setScore(0);  // enabled whatever the score
  Open();
  EXPECT_EQ(g.Text("CanvasMenu/TextScore"), "P：0");
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(g.Text(Row(i, "txtLv")), "Lv.-") << i;
    EXPECT_EQ(g.Text(Row(i, "txtCost")), "+0") << i;
    EXPECT_EQ(Enabled(i), i == 0) << i;
  }
  EXPECT_EQ(g.Text(Row(0, "Button/Text")), "100");
  EXPECT_EQ(g.Text(Row(0, "TextAddProd")), "P:+10");
  const char* labels[][2] = {{"Blue", ":0 / 3秒"}, {"Green", ":0 / 30秒"}, {"Purple", ":0 / 5分"},
                             {"Red", ":0 / 1時間"}, {"Silver", ":0 / 6時間"}, {"Gold", ":0 / 12時間"}};
  for (const auto& [kind, text] : labels) {
    EXPECT_EQ(g.Text(std::string("CanvasMenu/TextProdOrb") + kind), text);
    EXPECT_EQ(g.Text(std::string("CanvasMenu/ImageOrb") + kind + "/Text"), "0");
  }
  // A second opening keeps the rule.
  g.Press("CanvasMenu/ButtonRtn");
  g.Frames(1);
  Open();
  EXPECT_TRUE(Enabled(0));
  EXPECT_FALSE(Enabled(1));
}

TEST_F(TutorialMenus, BuyingTheLanternUsesThePracticeScoreAndStoresNothing) {
  Open();
  g.Press(Row(0, "Button"));
  EXPECT_EQ(tutorial->score(), 0);
  EXPECT_GE(tutorial->refreshes, 1);
  EXPECT_EQ(g.Text(Row(0, "txtLv")), "Lv.1");
  EXPECT_EQ(g.Text(Row(0, "txtCost")), "+10");
  EXPECT_EQ(g.Text(Row(0, "Button/Text")), "120");
  EXPECT_EQ(g.Text(Row(0, "TextAddProd")), "P:+10");
  for (int i = 0; i < 12; ++i) EXPECT_FALSE(Enabled(i)) << i;
  EXPECT_EQ(g.Text("CanvasMenu/TextProdOrbBlue"), ":10 / 3秒");
  EXPECT_EQ(g.Text("CanvasMenu/TextProdOrbGreen"), ":0 / 30秒");
  EXPECT_EQ(g.Text("CanvasMenu/ImageOrbBlue/Text"), "7");
  EXPECT_EQ(g.Text("CanvasMenu/TextScore"), "P：0");
  EXPECT_NE(g.Find("CanvasMenu/ImageTutorialMsgBox"), nullptr);
  EXPECT_NE(g.Find("CanvasMenu/ImageTouchScreen"), nullptr);
  EXPECT_FALSE(g.prefs.HasKey("FCLT_TORO"));
  EXPECT_EQ(g.prefs.GetString("SCORE", ""), "5000");
}

TEST_F(TutorialMenus, ReturnAdvancesTheTutorialAndNeverCounts) {
  Open();
  g.Press("CanvasMenu/ButtonRtn");
  g.Frames(1);
  auto* script = g.Find("CanvasGame/ImageTouchScreen")->Get<FakeTutorialScript>();
  EXPECT_EQ(script->steps, 1);
  EXPECT_NE(g.Find("CanvasGame/ImageFcltToro1"), nullptr);
  EXPECT_EQ(g.Find("CanvasMenu"), nullptr);
  EXPECT_EQ(g.prefs.GetInt("ITSL_CNT", 0), 6) << "returns in the tutorial do not count";
  EXPECT_EQ(g.app->audio().mixer.currentState(), "gameSoundShot");
  Open();
  g.Press("CanvasMenu/ButtonRtn");
  EXPECT_EQ(script->steps, 2);
  EXPECT_EQ(g.prefs.GetInt("ITSL_CNT", 0), 6);
}

}  // namespace
}  // namespace orb
