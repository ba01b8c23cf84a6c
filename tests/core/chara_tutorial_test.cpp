// The character screens and the main-character taps in the tutorial scene.
// The tutorial's controller and script are stood in for by small fakes: the
// controller runs the practice model and the tutorial's cues; the scene is
// the play scene's layout with the fake controller on "GameManager" and a
// script copy on the touch areas of the play screen and the character list.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

#include "core/practice_model.h"
#include "engine/audio.h"
#include "engine/scene_loader.h"
#include "tutorial/tutorial_hooks.h"
#include "platform/embedded.h"
#include "support/game_fixture.h"
#include "tutorial/tutorial_cues.h"

namespace orb {
namespace {

using nlohmann::json;
using testing::GameFixture;

class FakeTutorial : public engine::Behaviour, public PlayController {
 public:
  void Configure(engine::Fields&) override { model_ = std::make_unique<PracticeGameModel>(*Services(app()).prefs); }
  GameModel& model() override { return *model_; }
  void RefreshScoreText() override {}
  std::optional<std::string> GetLocalDate() const override { return std::nullopt; }
  engine::AudioSource* SourceSE() override { return &app().audio().Source("TutorialSE", "SE"); }
  engine::AudioSource* SourceBGM() override { return nullptr; }
  engine::AudioSource* SourceGacha() override { return nullptr; }
  std::string MainMusic() const override { return {}; }
  std::string OrbSound(ORB_KIND) const override { return {}; }
  void GetOrb(ORB_KIND, int, int) override {}
  void Cue(TutorialCue cue, engine::Node* screen) override { PlayTutorialCue(scene(), cue, screen); }

  std::unique_ptr<PracticeGameModel> model_;
};

class FakeScript : public engine::Behaviour, public TutorialScriptHooks {
 public:
  void touchScreen() override { ++steps; }
  int steps = 0;
};

void AddScript(json& node) { node["behaviours"] = json::array({"FakeScript"}); }

engine::LoadResult BuildPracticeScene(engine::Scene& s) {
  engine::LoadResult r = engine::LoadTemplatesFromJson(s, *assets::Find("scenes/templates.json"), "templates.json");
  json doc = json::parse(*assets::Find("scenes/GameScene.json"));
  for (json& o : doc["objects"]) {
    if (o["name"] == "GameManager") o["behaviours"] = json::array({{{"type", "FakeTutorial"}}});
    if (o["name"] == "CanvasGame") {
      json touch = {{"name", "ImageTouchScreen"}, {"active", false}, {"stretch", true}};
      AddScript(touch);
      o["children"].push_back(touch);
    }
    if (o["name"] == "CanvasChara")
      for (json& c : o["children"])
        if (c["name"] == "ImageTouchScreen") AddScript(c);
  }
  engine::LoadResult sr = engine::LoadSceneFromJson(s, doc.dump(), "TutorialScene.json");
  r.errors.insert(r.errors.end(), sr.errors.begin(), sr.errors.end());
  return r;
}

class TutorialChara : public ::testing::Test {
 protected:
  void SetUp() override {
    g.app->registry().Register<FakeTutorial>("FakeTutorial");
    g.app->registry().Register<FakeScript>("FakeScript");
    g.app->AddScene("TutorialScene", BuildPracticeScene);
    // A player who restarted the tutorial from a well-advanced game.
    g.prefs.SetInt("FIRST_PLAY", 1);
    g.prefs.SetString("SCORE", "5000");
    g.prefs.SetInt("LEVEL_VELKA", 300);
    g.prefs.SetInt("LEVEL_KAPPA", 50);
    g.prefs.SetString("main_chara", "KAPPA");
    g.prefs.SetString("chara_order", "OrderLevel");
    g.prefs.SetString("LOVE_VELKA", "1000000");
    g.Start("TutorialScene");
    ASSERT_EQ(g.app->ActiveSceneName(), "TutorialScene");
    tutorial = g.Find("GameManager")->Get<FakeTutorial>();
  }
  engine::Node* Any(const std::string& path) {
    engine::PathMatch m = g.app->scene()->FindPath(path, true);
    return m.nodes.size() == 1 ? m.nodes[0] : nullptr;
  }
  std::string AnyText(const std::string& path) {
    engine::Node* n = Any(path);
    return n && n->text ? n->text->text : "<none>";
  }
  static std::string Slot(int pos, const std::string& part = "") {
    const std::string s = "CanvasChara/Content/*[" + std::to_string(pos / 4) + "]/ButtonSd" + std::to_string(pos % 4 + 1);
    return part.empty() ? s : s + "/" + part;
  }
  FakeScript* ScriptOn(const std::string& screen) {
    return Any(screen + "/ImageTouchScreen")->Get<FakeScript>();
  }
  void Open() {
    g.Press("ButtonChara");
    g.Frames(1);
  }

  GameFixture g;
  FakeTutorial* tutorial = nullptr;
};

TEST_F(TutorialChara, TheListShowsOnlyTheDefaultCharacterInRosterOrderWithTheOrderButtonInert) {
  Open();
  EXPECT_EQ(AnyText(Slot(0, "Text")), "VELKA");
  EXPECT_EQ(AnyText(Slot(0, "TextLv")), "Lv.1");
  EXPECT_EQ(Any(Slot(0))->image->path, "Images/sd_velka");
  const int kappa = 4;  // its roster row
  EXPECT_EQ(AnyText(Slot(kappa, "Text")), "KAPPA");
  EXPECT_EQ(AnyText(Slot(kappa, "TextLv")), "");
  EXPECT_EQ(Any(Slot(kappa))->image->path, "Images/sd_kappa_null");
  engine::Node* order = Any("CanvasChara/ButtonOrder");
  EXPECT_FALSE(order->button->interactable);
  EXPECT_EQ(order->image->path, "Images/btn_order_level");
  EXPECT_EQ(AnyText("CanvasChara/TextOrder"), "標準");
  // Pressed anyway (the automation could), it changes nothing.
  order->button->onClick();
  EXPECT_EQ(AnyText(Slot(0, "Text")), "VELKA");
  EXPECT_EQ(g.prefs.GetString("chara_order", ""), "OrderLevel");
}

TEST_F(TutorialChara, AnEntryOpensAtLevelOneWithTheToggleOffAndOkMovesTheScriptOn) {
  Open();
  for (int pos : {0, 4}) {  // the default character, and one the tutorial does not own
    SCOPED_TRACE(pos);
    g.Press(Slot(pos));
    ASSERT_TRUE(Any("CanvasDialog")->activeSelf());
    EXPECT_EQ(AnyText("CanvasDialog/ImageMsgBox/TextLv"), "Lv.1");
    EXPECT_FALSE(Any("CanvasDialog/ImageFlag1")->activeSelf());
    EXPECT_FALSE(Any("CanvasDialog/ToggleMainChara")->toggle->isOn);
    g.Press("CanvasDialog/ButtonNo");
  }
  EXPECT_EQ(ScriptOn("CanvasChara")->steps, 0) << "closing with the cross is not the tutorial's OK";
  g.Press(Slot(0));
  g.Press("CanvasDialog/ButtonYes");
  EXPECT_FALSE(Any("CanvasDialog")->activeSelf());
  EXPECT_TRUE(Any("CanvasChara/ImageTouchScreen")->activeSelf());
  EXPECT_EQ(ScriptOn("CanvasChara")->steps, 1);
  // Nothing of the practice reached the stored game.
  EXPECT_EQ(g.prefs.GetString("main_chara", ""), "KAPPA");
}

TEST_F(TutorialChara, TapsPayTenNeverDoubleAndCountForTheRealCharacter) {
  tutorial->model().Commit(ModelChange().SetScore(70));
  g.app->audio().ClearHistory();
  FakeScript* play = ScriptOn("CanvasGame");
  // The stored affection would double every other tap in the play scene.
  for (int i = 1; i <= 20; ++i) {
    g.Press("ImageBonz");
    EXPECT_EQ(tutorial->model().Score(), 70 + 10 * i) << i;
    // 80 and 90 are below the lesson's mark; from 100 on every tap moves the script.
    EXPECT_EQ(play->steps, std::max(0, i - 2)) << i;
    g.Frames(1);
  }
  EXPECT_EQ(g.Text("TextScore"), "P：0") << "the fake controller draws no score";
  EXPECT_EQ(Any("ImageBonz")->children().back()->text->fontSize, 32);
  int sounds = 0;
  for (const auto& e : g.app->audio().history()) sounds += e.source == "TutorialSE" && e.clip == "Sounds/tap";
  EXPECT_EQ(sounds, 20);
  // The default character's affection is the stored one, and it is kept.
  const int flushes = g.prefs.flushCount();
  g.Wait(1.1);
  EXPECT_EQ(g.prefs.flushCount(), flushes + 1);
  EXPECT_EQ(g.prefs.GetString("LOVE_VELKA", ""), "1000020");
  EXPECT_EQ(g.prefs.GetString("SCORE", ""), "5000");
  EXPECT_FALSE(g.prefs.HasKey("LOVE_KAPPA")) << "the stored main character is not the tutorial's";
}

}  // namespace
}  // namespace orb
