#include "tutorial/tutorial_game_manager.h"

#include <algorithm>

#include "core/game_manager.h"
#include "core/orb_manager.h"
#include "core/practice_model.h"
#include "core/services.h"
#include "data/facility.h"
#include "engine/app.h"
#include "engine/audio.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/scene_loader.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "tutorial/tutorial_cues.h"
#include "tutorial/tutorial_hooks.h"

namespace orb {

using engine::Color;
using engine::Node;

namespace {

constexpr const char* kSuffixU[] = {"3S", "30S", "5M", "1H", "6H", "12H"};
constexpr const char* kSuffixL[] = {"3s", "30s", "5m", "1h", "6h", "12h"};
// The countdowns stand still in the tutorial; they keep the play screen's colours.
const std::array<Color, Tutorial_GameManager::kTiers> kCountdownColor = {{
    {0, 1, 1, 1},
    {0, 1, 1, 1},
    {1, 0.92f, 0.016f, 1},
    {1, 1, 1, 1},
    {1, 1, 1, 1},
    {1, 1, 1, 1},
}};
// Every blue orb of the practice pays this, whatever the lantern's level.
constexpr int64_t kBluePoints = 10;
constexpr float kPopupLife = 0.5f;

}  // namespace

Tutorial_GameManager::Tutorial_GameManager() = default;
Tutorial_GameManager::~Tutorial_GameManager() = default;

void Tutorial_GameManager::Configure(engine::Fields& f) {
  f.Ref("canvasError", canvasError);
  f.Ref("canvasGame", canvasGame);
  f.Ref("textScore", textScore);
  for (int i = 0; i < kTiers; ++i) {
    f.Ref(("textRemTime_" + std::string(kSuffixU[i])).c_str(), textRemTime[static_cast<size_t>(i)]);
    f.Value(("getScoreSE_" + std::string(kSuffixL[i])).c_str(), getScoreSE[static_cast<size_t>(i)]);
  }
  f.Ref("imageMokugyo", imageMokugyo);
  f.Tmpl("orbTemplate", orbTemplate);
  f.Ref("orbLayerTop", orbLayerTop, false);
  f.Tmpl("scorePopup", scorePopup);
  f.ChildOf(canvasGame, "ImageFcltToro1", imageFcltToro1);
  f.RefList("scripts", scripts);
  for (Node* n : scripts)
    if (n && !n->Get<TutorialScriptHooks>()) f.Error(n->Path() + " carries no tutorial script");
  if (scripts.empty()) f.Error("scripts: no screen carries the tutorial script");
  GameServices& sv = Services(app());
  if (sv.prefs) {
    model_ = std::make_unique<PracticeGameModel>(*sv.prefs);
    model_->onScoreChanged = [this] { ShowScore(); };
  }
}

GameModel& Tutorial_GameManager::model() { return *model_; }

int64_t Tutorial_GameManager::getScore() const { return model_ ? model_->Score() : 0; }

void Tutorial_GameManager::setScore(int64_t s) {
  if (model_) model_->Commit(ModelChange().SetScore(s));
}

void Tutorial_GameManager::Start() {
  GameServices& sv = Services(app());
  // The practice score and the tiers' fixed values come with the model; the
  // controller has its own three players: effects, music, gacha.
  engine::AudioSystem& audio = app().audio();
  audioSourceSE = &audio.Source("TutorialSE", "SE");
  audioSourceBGM = &audio.Source("TutorialBGM", "BGM");
  audioSourceGacha = &audio.Source("TutorialGacha", "Gacha");
  // Volumes, as the play screen sets them.
  audio.mixer.SetFloat("BGMVol", sv.prefs->GetFloat(Prefs::KEY_VOL_BGM, Prefs::DEF_VOL_BGM));
  audio.mixer.SetFloat("SEVol", sv.prefs->GetFloat(Prefs::KEY_VOL_SE, Prefs::DEF_VOL_SE));
  // No network time here, so no network error either.
  if (canvasError) canvasError->SetActive(false);
  // The practice score on the label from the first frame.
  RefreshScoreText();
}

void Tutorial_GameManager::Update() {
  for (size_t i = 0; i < textRemTime.size(); ++i)
    if (textRemTime[i]) textRemTime[i]->Text().color = kCountdownColor[i];
}

void Tutorial_GameManager::CreateOrb(int respawnTime) {
  if (!orbTemplate || !canvasGame || respawnTime < 1 || respawnTime > kTiers) return;
  // Over the tutorial's touch area, so the player can collect it while the
  // script waits for the score, and under the guide's box, which stays
  // readable (the script moves it clear of the orbs while they are out).
  const Node* below = orbLayerTop && orbLayerTop->parent() == canvasGame ? orbLayerTop : nullptr;
  Node* orb = scene().Instantiate(*orbTemplate, canvasGame, below);
  if (!orb) return;
  const float x = app().Range(-300, 300), y = app().Range(-400, -140);
  orb->position = {x, y, 0};
  if (auto* om = orb->Get<OrbManager>()) {
    om->gameManager = &node();
    om->SetKind(KindOfTier(respawnTime));
  }
  ++model_->tiers().currentOrb[static_cast<size_t>(respawnTime - 1)];
}

std::string Tutorial_GameManager::OrbSound(ORB_KIND kind) const {
  const int k = static_cast<int>(kind);
  return k >= 0 && k < kTiers ? getScoreSE[static_cast<size_t>(k)] : std::string();
}

void Tutorial_GameManager::GetOrb(ORB_KIND orbKind, int, int) {
  const int k = static_cast<int>(orbKind);
  if (k < 0 || k >= kTiers || !model_) return;
  // The striking instrument and the popup, as on the play screen.
  PlayGetMotion(imageMokugyo);
  Node* popup = scorePopup && canvasGame ? scene().Instantiate(*scorePopup, canvasGame) : nullptr;
  Node* popupText = popup ? (popup->text ? popup : popup->FindDescendant("Text")) : nullptr;
  // Sound, points, waiting count, colour, as on the play screen.
  if (audioSourceSE) audioSourceSE->PlayOneShot(getScoreSE[static_cast<size_t>(k)]);
  const int64_t points = orbKind == ORB_KIND::BLUE ? kBluePoints : CmnFacility::getProdOrb(model_->view(), orbKind);
  int& waiting = model_->tiers().currentOrb[static_cast<size_t>(k)];
  waiting = std::max(0, waiting - 1);
  if (popupText) {
    popupText->Text().color = ScorePopupColor(orbKind);
    popupText->Text().text = std::to_string(points);
  }
  // The practice score, kept in memory only.
  model_->Pay(points);
  RefreshScoreText();
  // The popup rises from the middle of the game canvas for half a second.
  if (popup) {
    popup->position = {0, 100, 0};
    scene().Destroy(popup, kPopupLife);
  }
}

void Tutorial_GameManager::ShowScore() {
  if (textScore) textScore->Text().text = "P：" + FormatN0(getScore());
}

void Tutorial_GameManager::RefreshScoreText() { ShowScore(); }

std::vector<TutorialScriptHooks*> Tutorial_GameManager::Scripts() const {
  std::vector<TutorialScriptHooks*> out;
  for (Node* n : scripts)
    if (auto* s = n ? n->Get<TutorialScriptHooks>() : nullptr) out.push_back(s);
  return out;
}

void Tutorial_GameManager::Cue(TutorialCue cue, Node* screen) {
  TutorialCueTargets t;
  t.canvasGame = canvasGame;
  t.lantern = imageFcltToro1;
  t.scripts = Scripts();
  t.score = getScore();
  PlayTutorialCue(t, cue, screen);
}

}  // namespace orb
