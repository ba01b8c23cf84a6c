#pragma once
// The gacha dialog "CanvasDialogGacha": tickets are spent on draws, one or
// ten at a time, and the results are presented with timed effects.
//   DialogGacha          on "ButtonYes" (one draw) and on "ButtonYes10" (ten
//                        draws); each instance manages the button it sits on
//                        and the presentation it starts. "ButtonNo" closes.
//   ToggleFastGacha      the fast-presentation switch, stored at once.
//   InvisibleGachaTouch  the touch area that ends a presentation.
//
// Everything a draw changes (levels, tickets, the gold bonus) is committed at
// the press, as one change, before anything is shown; the presentation only
// shows it. While it runs, its full-screen backdrop takes every touch, so
// nothing beneath can be pressed until the touch area ends it. In the play
// scene the share button comes up over the touch area with it.
//
// Timelines (seconds after the press):
//   one draw    result at 0, touch area at 4.
//   ten, normal result i at 3i (each but the last removed 4 s later; in
//               its last second it fades under the next one),
//               cymbals at 6, 9 ... 30, touch area at 32.
//   ten, fast   a fading capsule per result at 0.3i (each for 2 s), the
//               ten-result panel at 3, touch area at 6.
// In the tutorial the one-draw always gives the default character at level 1
// and stores nothing; the ten-draw works on the stored game in every scene.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "characters/gacha_draw.h"
#include "core/keys.h"
#include "data/lang.h"
#include "engine/behaviour.h"

namespace orb::engine {
class AudioMixer;
class AudioSource;
class Node;
struct Template;
}  // namespace orb::engine

namespace orb {

class GameModel;
class PlayController;

class DialogGacha : public engine::Behaviour {
 public:
  static constexpr float kOneTouchAfter = 4;
  static constexpr float kTenStep = 3;
  static constexpr float kTenShownFor = 4;
  static constexpr float kTenTouchAfter = 32;
  static constexpr float kFastStep = 0.3f;
  static constexpr float kFastShownFor = 2;
  static constexpr float kFastPanelAt = 3;
  static constexpr float kFastTouchAfter = 6;

  DialogGacha();
  ~DialogGacha() override;

  void Configure(engine::Fields& f) override;
  void Start() override;

  static void Handlers(engine::TypeRegistration<DialogGacha>& on);
  void onButtonYes();
  void onButtonYes10();
  void onButtonNo();
  void finishGacha();
  void finishGacha10();
  // Shows result `seq` of a ten-draw in normal mode.
  void showChara(int seq, const GachaResult& result);

  // A presentation of this instance is on screen.
  bool presenting() const;

  engine::Node* gameManager = nullptr;
  engine::Node* canvasGame = nullptr;
  engine::Node* canvasChara = nullptr;
  engine::Node* canvasDialogGacha = nullptr;
  engine::Node* toggle = nullptr;
  engine::Node* buttonYes = nullptr;
  engine::Node* buttonYes10 = nullptr;
  engine::Node* buttonNo = nullptr;
  engine::Node* textTicket = nullptr;
  engine::Node* textTicketDesc = nullptr;
  engine::Node* buttonLv100 = nullptr;
  // The share button of a result (play scene only), shown with the touch area.
  engine::Node* buttonTweet = nullptr;

  // The presentation's templates.
  const engine::Template* effectTemplate = nullptr;       // draw effect
  const engine::Template* whiteOutTemplate = nullptr;     // white flash
  const engine::Template* backTemplate = nullptr;         // backdrop
  const engine::Template* capsuleTemplate = nullptr;      // result capsule
  const engine::Template* capsuleFadeTemplate = nullptr;  // fast mode's fading capsule
  const engine::Template* logoGetTemplate = nullptr;
  const engine::Template* levelDispTemplate = nullptr;
  const engine::Template* abilityDispTemplate = nullptr;
  const engine::Template* panel10Template = nullptr;      // fast mode's ten results
  const engine::Template* screenTemplate = nullptr;       // touch area

  std::string jingleGachaSE = "Sounds/gacha_jingle";
  std::string gachaSE = "Sounds/gacha";
  std::string cymbalsSE = "Sounds/cymbals";
  std::string gameSoundShot = "gameSoundShot";
  std::string optionSoundShot = "optionSoundShot";

  engine::AudioSource* audioSourceGacha = nullptr;
  engine::AudioSource* audioSourceSE = nullptr;
  engine::AudioSource* audioSourceBGM = nullptr;
  engine::AudioMixer* audioMixer = nullptr;

  // An object of the running presentation, forgotten once it is destroyed.
  class Shown {
   public:
    Shown() = default;
    explicit Shown(engine::Node* n);
    engine::Node* get() const;
    explicit operator bool() const { return get() != nullptr; }

   private:
    engine::Node* node_ = nullptr;
    std::weak_ptr<bool> alive_;
  };

  // The current one-draw result (`capsule` also holds the fast panel).
  Shown capsule, logoGet, levelDisp, abilityDisp;
  std::array<Shown, kTenDraws> capsule10, logoGet10, levelDisp10, abilityDisp10;
  Shown gachaBack, whiteOut, screen;

 private:
  PlayController* Controller() const;
  void TakeSources();
  // Sound, draw effect, white flash and backdrop of a press.
  void BeginPresentation();
  void EndPresentation();
  engine::Node* Spawn(const engine::Template* t, int layer, float life = 0);
  // One result's capsule, logo, level line and marker; `seq` >= 0 numbers a ten-draw's result.
  void ShowResult(const GachaResult& r, int seq, Shown& cap, Shown& logo, Shown& level, Shown& marker);
  void ShowPanel(const std::vector<GachaResult>& results);
  void AfterDraw(GameModel& m, const std::vector<GachaResult>& results);
  void SetDrawButtons(int tickets);
  bool FastMode() const;

  engine::Routine loop(float second);
  engine::Routine delayCymbals(float second);
  engine::Routine delayShowChara(float second, int seq, GachaResult result);
  // Fades result `seq` of a normal ten-draw out over `seconds`, as the next one comes.
  engine::Routine giveWay(int seq, float seconds);
  engine::Routine delayShowFade(float second, int seq, GachaResult result);
  engine::Routine delayShowPanel(float second, std::vector<GachaResult> results);
  void Run(engine::Routine r);

  std::vector<Shown> shown_;
  // Routines of the running presentation live as long as this does.
  std::shared_ptr<bool> running_;
};

// The parts of a presentation object that a draw fills in, declared in its
// template: the character's picture, the main line, the name, a title, the
// running number, the orb icon and the badge of a marker, and the ten-result panel's
// pictures with their level lines.
class GachaView : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;

  engine::Node* picture = nullptr;
  engine::Node* text = nullptr;
  engine::Node* name = nullptr;
  engine::Node* title = nullptr;
  engine::Node* seq = nullptr;
  engine::Node* icon = nullptr;
  engine::Node* badge = nullptr;
  std::vector<engine::Node*> pictures;
  std::vector<engine::Node*> levels;
};

class ToggleFastGacha : public engine::Behaviour, public keys::ToggleFastGachaKeys {
 public:
  void Configure(engine::Fields& f) override;
  static void Handlers(engine::TypeRegistration<ToggleFastGacha>& on);
  void changeToggle();

  engine::Node* toggle = nullptr;
};

// The dialog that made the touch area hands it the dialog and its two draw
// buttons (the area is a template of both scenes, so it names no scene object).
class InvisibleGachaTouch : public engine::Behaviour {
 public:
  static void Handlers(engine::TypeRegistration<InvisibleGachaTouch>& on);
  void finishGacha();
  void finishGacha10();

  engine::Node* canvasDialogGacha = nullptr;
  engine::Node* buttonYes = nullptr;
  engine::Node* buttonYes10 = nullptr;
};

// Texts of a result: the level line ("New !" or "Lv." + level) and the
// ability marker's line (what the unlocked slot does).
std::string GachaLevelText(int level);
std::string GachaAbilityText(const std::string& charaKey, int slot, Language lang);
std::string MesAbilityUnlocked(Language lang);
std::string MesTouchToContinue(Language lang);
// "GachaVol" for a draw: the music level raised by 8 dB, never above 20 dB.
float DrawGachaVol(float volBgm);

}  // namespace orb
