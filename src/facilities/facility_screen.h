#pragma once
// The facility screen "CanvasMenu", where points are spent on the shrine.
//   ButtonMenu        the play screen's menu button: opens the screen.
//   ScrollController  on "ScrollView/Content": builds the information panel
//                     and the twelve rows the first time the screen shows.
//   ButtonFclty       on each row's "Button": buys one level.
// In the tutorial the same screen runs on the practice model: every row is
// built at level 0, only the lantern can be bought, and nothing is stored.
#include <array>
#include <cstdint>
#include <string>

#include "data/facility.h"
#include "engine/behaviour.h"

namespace orb::engine {
class AudioMixer;
class AudioSource;
class Node;
struct Template;
}  // namespace orb::engine

namespace orb {

class GameModel;
class ScrollController;

// Opens the facility screen over the play screen.
class ButtonMenu : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  static void Handlers(engine::TypeRegistration<ButtonMenu>& on);
  void OnClick();

  engine::Node* gameManager = nullptr;
  engine::Node* canvasMenu = nullptr;
  std::string gameSoundShot = "gameSoundShot";
  std::string optionSoundShot = "optionSoundShot";
  // Found under canvasMenu: its score label and the list's content.
  engine::Node* menuScore = nullptr;
  engine::Node* content = nullptr;
};

// The list and the information panel. Rows are built once per scene and then
// changed only by purchases; the enabled state of every row's button is
// recomputed at each opening and after each purchase.
class ScrollController : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  void Start() override;

  // Builds row i (0..11) for facility fcltyId at level, with its list picture
  // and the price of its next level (-1: none).
  void DispNode(const std::string& fcltyId, int level, const std::string& png, int64_t nextCost, int i);

  // A row's button is usable exactly when the facility has a next level and
  // the score covers its price; the model may close rows (the tutorial opens
  // only the lantern's, and none after its purchase).
  void ApplyEnablingRule(int64_t score, bool afterPurchase = false);
  bool built() const { return buttons[0] != nullptr; }

  // Information panel: ":production / respawn time" per kind.
  void DispProdLabels();
  // Capacity badges. With fresh = false the play screen's capacities are shown
  // (0 for a kind that produces nothing); with fresh = true they are computed
  // anew from the levels and pushed into the play screen first.
  void DispMaxOrb(bool fresh);

  engine::Node* gameManager = nullptr;
  engine::Node* canvasMenu = nullptr;
  // TextProdOrbBlue, TextProdOrbGreen, TextProdOrbPurple, TextProdOrbRed,
  // TextProdOrbSilver, TextProdOrbGold.
  std::array<engine::Node*, kOrbKindCount> textProdOrb{};
  // Row buttons in list order, filled by DispNode.
  std::array<engine::Node*, kFacilityCount> buttons{};
  // Found under canvasMenu: the menu's score label and the capacity badges.
  engine::Node* menuScore = nullptr;
  std::array<engine::Node*, kOrbKindCount> badges{};
  // The first row's orb icon; the tutorial script points at it.
  engine::Node* ImageOrb = nullptr;
  const engine::Template* rowTemplate = nullptr;
  // Row pitch in the list, in canvas pixels.
  float rowHeight = 132;

 private:
  GameModel* Model() const;
  // Production of a kind as this screen shows it.
  int32_t Production(ORB_KIND kind) const;
  engine::Node* Badge(ORB_KIND kind) const;
};

// The level-up button of one row.
class ButtonFclty : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  void Start() override;

  static void Handlers(engine::TypeRegistration<ButtonFclty>& on);
  void OnClick();
  // Applies one purchase of keyFclt at price cost; nextCost and addProd are
  // the price and the gain of the level after it. Returns false, changing
  // nothing, when the score does not cover the price.
  bool UpdateNode(int64_t score, const std::string& keyFclt, int64_t cost, int64_t nextCost, int32_t addProd);

  // Set by the list that makes the row.
  engine::Node* gameManager = nullptr;
  engine::Node* canvasMenu = nullptr;
  ScrollController* list = nullptr;
  engine::Node* imageFclty = nullptr;
  engine::Node* txtId = nullptr;
  engine::Node* txtLv = nullptr;
  engine::Node* txtName = nullptr;
  engine::Node* txtCost = nullptr;
  engine::Node* txtAddProd = nullptr;
  engine::Node* button = nullptr;
  const engine::Template* levelUpEffect = nullptr;
  std::string levelUpSE = "Sounds/levelup";
  engine::AudioSource* audioSourceGacha = nullptr;
  engine::AudioSource* audioSourceSE = nullptr;
  engine::AudioSource* audioSourceBGM = nullptr;
  std::string gameSoundShot = "gameSoundShot";
  std::string optionSoundShot = "optionSoundShot";
  std::string gachaSoundShot = "gachaSoundShot";
  engine::AudioMixer* audioMixer = nullptr;

 private:
  ScrollController* List() const;
  // The row's texts for a facility at `level` (as a freshly built row shows them).
  void ShowRow(int level, int32_t production, int64_t nextCost, int32_t addProd);
  void PlayLevelUp();
};

// Shared by the list and the purchase: the row texts of a facility at a level.
std::string FacilityLevelText(int level);
std::string FacilityCaption(int level, int64_t nextCost);
std::string FacilityAddProdText(int level, int32_t addProd);

// "GachaVol" for the level-up sound: the sound-effect level raised by 8 dB,
// never above 20 dB.
float LevelUpGachaVol(float volSe);

}  // namespace orb
