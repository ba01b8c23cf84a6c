#include "characters/main_chara.h"

#include <algorithm>
#include <random>

#include "characters/chara_list.h"
#include "characters/chara_rules.h"
#include "core/game_model.h"
#include "core/services.h"
#include "data/chara.h"
#include "engine/app.h"
#include "engine/audio.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/scene_loader.h"
#include "platform/log.h"

namespace orb {

using engine::Node;

namespace {

constexpr float kHeartEffectLife = 1.0f;
constexpr float kPopupLife = 0.5f;
// The popup stands on the character's picture, above its middle.
const engine::Vec3 kPopupPosition{0, 100, 0};
// Pink for a tap, gold for a doubled one, as the hearts behind them.
const engine::Color kPopupColor{1, 0.44f, 0.57f, 1};
const engine::Color kCriticalPopupColor{1, 0.84f, 0.25f, 1};

void SetActive(Node* n, bool on) {
  if (n) n->SetActive(on);
}

}  // namespace

// ---------------------------------------------------------------- ToggleMainChara

void ToggleMainChara::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasChara", canvasChara);
  f.Ref("toggle", toggle);
  f.Ref("textCharaId", textCharaId);
  f.Ref("imageBonz", imageBonz);
  f.ChildOf(canvasChara, kCharaListPath, listContent);
}

void ToggleMainChara::Handlers(engine::TypeRegistration<ToggleMainChara>& on) {
  on.On("changeToggle", &ToggleMainChara::changeToggle);
}

void ToggleMainChara::changeToggle() {
  if (!toggle || !toggle->toggle) return;
  // The character is the one whose row holds this toggle (the row's id label).
  const std::string key = textCharaId && textCharaId->text ? textCharaId->text->text : std::string();
  // Off: the player may choose this character again.
  if (!toggle->toggle->isOn) {
    toggle->toggle->interactable = true;
    return;
  }
  // On: only an owned roster character can be chosen (the dialog opens for no other).
  PlayController* ctl = FindPlayController(gameManager);
  if (!ctl || CmnChara::GetId(CmnChara::COL_ID, key).empty()) return;
  GameModel& m = ctl->model();
  if (m.MainChara() != key) m.Commit(ModelChange().SetString(KEY_MAIN_CHARA, key));
  if (imageBonz) imageBonz->Image().path = CmnChara::GetImgName(CmnChara::COL_ID, key);
  // Turning it off cannot undo a choice; choosing another character does.
  toggle->toggle->interactable = false;
  if (ScrollControllerChara* list = ScrollControllerChara::On(listContent)) list->ShowMainFrame(key);
}

// ---------------------------------------------------------------- CharaManager

void CharaManager::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasGame", canvasGame);
  // The tutorial's play screen may come without the character list.
  f.Ref("canvasChara", canvasChara, false);
  f.ChildOf(canvasChara, kCharaListPath, listContent);
  f.Tmpl("heartEffect", heartEffect);
  f.Tmpl("largeHeartEffect", largeHeartEffect);
  f.Tmpl("scorePopup", scorePopup);
  f.Ref("imageBonz", imageBonz);
  f.Ref("imageGauge", imageGauge);
  f.Ref("imageHeart", imageHeart);
  f.Ref("imageHeartMax", imageHeartMax);
  f.Ref("imageBaseGauge", imageBaseGauge);
  f.Ref("imageLoveGauge", imageLoveGauge);
  f.Value("touchCharaSE", touchCharaSE);
  f.Value("speed", speed);
}

void CharaManager::Handlers(engine::TypeRegistration<CharaManager>& on) {
  on.On("tapChara", &CharaManager::tapChara);
}

void CharaManager::tapChara() {
  PlayController* ctl = FindPlayController(gameManager);
  if (!ctl) {
    Services(app()).log->Error("main character: no play controller");
    return;
  }
  GameModel& m = ctl->model();
  const bool practice = m.practice();
  // Points from the level, the chance of a doubled tap from the affection.
  const std::string key = practice ? std::string(CmnChara::DEFAULT_CHARA) : chara::ValidMainChara(m.MainChara());
  const int level = practice ? 1 : m.CharaLevel(key);
  const int64_t affection = m.Affection(key);
  bool critical = false;
  if (!practice) {
    const double u = std::uniform_real_distribution<double>(0.0, 1.0)(app().rng());
    critical = chara::IsCriticalTap(u, affection);
  }
  const int64_t points = chara::TapPoints(level, critical);
  // The tap shows at once: a larger heart and a doubled popup for a doubled tap.
  ShowHeartEffect(critical);
  ShowPopup(points, critical);
  // Score and affection as one change. A burst of taps costs no more
  // disk syncs than frames: the front end commits a frame's flushes once.
  const int64_t loved = SaturatingAdd(affection, 1);
  ModelChange change;
  change.AddScore(points).SetAffection(key, loved);
  if (practice) change.Stored();  // the tutorial's taps count for the real character
  m.Commit(change);
  // Heard on the shared effects player, whose volume is the effects slider.
  if (engine::AudioSource* se = ctl->SourceSE()) se->PlayOneShot(touchCharaSE);
  // The tutorial's lesson ends once its score reaches its mark.
  ctl->Cue(TutorialCue::MainCharaTapped, canvasGame);
  // The gauge last, from the affection just committed.
  ShowGauge(loved, key);
}

void CharaManager::ShowHeartEffect(bool critical) {
  const engine::Template* t = critical ? largeHeartEffect : heartEffect;
  if (!t || !canvasGame) return;
  Node* self = &node();
  Node* fx = scene().Instantiate(*t, canvasGame);
  if (!fx) return;
  // Just behind the character in the drawing order, where it stands.
  if (self->parent() == canvasGame) {
    fx->SetSiblingIndex(self->SiblingIndex());
    fx->position = self->position;
  }
  scene().Destroy(fx, kHeartEffectLife);
}

void CharaManager::ShowPopup(int64_t points, bool critical) {
  Node* parent = imageBonz ? imageBonz : &node();
  if (!scorePopup) return;
  Node* popup = scene().Instantiate(*scorePopup, parent);
  if (!popup) return;
  if (Node* text = popup->text ? popup : nullptr) {
    text->Text().text = std::to_string(points);
    text->Text().fontSize = critical ? kCriticalPopupSize : kPopupSize;
    text->Text().color = critical ? kCriticalPopupColor : kPopupColor;
  }
  popup->position = kPopupPosition;
  scene().Destroy(popup, kPopupLife);
}

void CharaManager::ShowGauge(int64_t affection, const std::string& key) {
  // A tap while the gauge sinks raises it again from where it is.
  isFadeIn = true;
  const float fill = chara::GaugeFill(affection);
  if (imageLoveGauge) imageLoveGauge->Image().fillAmount = fill;
  if (fill < 1) {
    SetActive(imageHeartMax, false);
    return;
  }
  SetActive(imageHeartMax, true);
  if (ScrollControllerChara* list = ScrollControllerChara::On(listContent); list && list->built()) list->RefreshEntry(key);
}

void CharaManager::SetGaugeAlpha(float a) {
  for (Node* n : {imageHeart, imageHeartMax, imageBaseGauge, imageLoveGauge})
    if (n) n->Image().color.a = std::clamp(a, 0.f, 1.f);
}

void CharaManager::FixedUpdate() {
  if (isFadeIn) {
    SetGaugeAlpha(alfa);
    alfa += speed;
    if (alfa >= kFadeTop) {
      isFadeIn = false;
      isFadeOut = true;
    }
  } else if (isFadeOut) {
    SetGaugeAlpha(alfa);
    alfa -= speed;
    if (alfa <= 0) isFadeOut = false;
  }
}

}  // namespace orb
