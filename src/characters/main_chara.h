#pragma once
// The main character: chosen with the toggle of the detail dialog, shown on
// the play screen, tapped for points and affection.
//   ToggleMainChara  on the dialog's "ToggleMainChara".
//   CharaManager     on the play screen's main character ("ImageBonz"): the
//                    tap, its effects and the affection gauge's fade.
#include <string>

#include "engine/behaviour.h"

namespace orb::engine {
class Node;
struct Template;
}  // namespace orb::engine

namespace orb {

class GameModel;
class PlayController;

class ToggleMainChara : public engine::Behaviour {
 public:
  static constexpr const char* KEY_MAIN_CHARA = "main_chara";

  void Configure(engine::Fields& f) override;
  static void Handlers(engine::TypeRegistration<ToggleMainChara>& on);
  // Runs on every change of the toggle, by the player or by the dialog
  // filling itself. On: the character in "TextCharaId" becomes the main
  // one, and the toggle locks (another character's toggle changes it). Off:
  // the toggle unlocks.
  void changeToggle();

  engine::Node* gameManager = nullptr;
  engine::Node* canvasChara = nullptr;
  engine::Node* toggle = nullptr;
  engine::Node* textCharaId = nullptr;
  engine::Node* imageBonz = nullptr;
  engine::Node* listContent = nullptr;  // the character list's content object
};

class CharaManager : public engine::Behaviour {
 public:
  // The gauge fades per fixed step; over 1 the pictures are simply opaque,
  // so 1.2 holds them full for a moment before they sink.
  static constexpr float kFadeTop = 1.2f;
  static constexpr int kPopupSize = 32;
  static constexpr int kCriticalPopupSize = 60;

  void Configure(engine::Fields& f) override;
  void FixedUpdate() override;
  // While the gauge fades.
  double NextWake(double now) const override { return isFadeIn || isFadeOut ? now : kNever; }

  static void Handlers(engine::TypeRegistration<CharaManager>& on);
  void tapChara();

  engine::Node* gameManager = nullptr;
  engine::Node* canvasGame = nullptr;
  engine::Node* canvasChara = nullptr;
  engine::Node* listContent = nullptr;  // the character list's content object
  const engine::Template* heartEffect = nullptr;
  const engine::Template* largeHeartEffect = nullptr;
  const engine::Template* scorePopup = nullptr;
  engine::Node* imageBonz = nullptr;
  engine::Node* imageGauge = nullptr;
  engine::Node* imageHeart = nullptr;
  engine::Node* imageHeartMax = nullptr;
  engine::Node* imageBaseGauge = nullptr;
  engine::Node* imageLoveGauge = nullptr;
  std::string touchCharaSE = "Sounds/tap";

  bool isFadeIn = false;
  bool isFadeOut = false;
  float alfa = 0;
  float speed = 0.02f;

 private:
  void SetGaugeAlpha(float a);
  void ShowHeartEffect(bool critical);
  void ShowPopup(int64_t points, bool critical);
  void ShowGauge(int64_t affection, const std::string& key);

};

}  // namespace orb
