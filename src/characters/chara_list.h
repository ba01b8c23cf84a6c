#pragma once
// The character screen "CanvasChara" and its detail dialog "CanvasDialog".
//   ButtonChara             the play screen's character button: opens the list.
//   ScrollControllerChara   on "ScrollView/Content": the rows of four slots,
//                           in roster or level order.
//   CharaRow                on each row ("NodeChara(Clone)"): its four slots.
//   ButtonScrollCharaOrder  on "ButtonOrder": switches the order.
//   ButtonSd                on each slot's button: one entry of the list; a
//                           tap opens the detail of an owned character.
//   CharaDetail             on "CanvasDialog": the detail's pieces.
//   DialogBox               the detail's OK and close buttons.
//   ShowCharaDetail         shows a box of the dialog (its help box).
// The main-character toggle of the dialog is ToggleMainChara
// (characters/main_chara.h).
//
// Refreshing entries from elsewhere (the gacha after a draw, the restore):
// find the list with ScrollControllerChara::Of(canvasChara) and call
// RefreshEntry(key) for one character or RefreshAll(); both redraw the built
// entries in place from the model and do nothing before the list is first
// built. An entry's own ButtonSd::showButton(key) does the same for one slot.
#include <array>
#include <string>
#include <vector>

#include "engine/behaviour.h"

namespace orb::engine {
class Node;
struct Template;
}  // namespace orb::engine

namespace orb {

class GameModel;
class ButtonSd;

// Opens the character list over the play screen.
class ButtonChara : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  static void Handlers(engine::TypeRegistration<ButtonChara>& on);
  void OnClick();

  engine::Node* gameManager = nullptr;
  engine::Node* canvasChara = nullptr;
  engine::Node* listContent = nullptr;  // the list's "ScrollView/Content"
  std::string gameSoundShot = "gameSoundShot";
  std::string optionSoundShot = "optionSoundShot";
};

// Where every character screen finds its list under "CanvasChara".
inline constexpr const char* kCharaListPath = "ScrollView/Content";

class ScrollControllerChara : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  // First showing: the tutorial lists the roster order with the order button
  // inert; otherwise the stored order, unless the opening button built it already.
  void Start() override;

  // The list controller under a character screen, or null.
  static ScrollControllerChara* Of(engine::Node* canvasChara);
  // The list controller on a list's content object, or null.
  static ScrollControllerChara* On(engine::Node* listContent);

  void CreateScrollCharaStandardOrder();
  void CreateScrollCharaLevelOrder();
  // Rebuilds the rows for `charaArray` (roster keys in list order).
  void CreateScrollChara(const std::vector<std::string>& charaArray);
  // Builds the stored order with the order button showing the other one. A
  // stored value that is neither order counts as the roster order.
  void ShowStoredOrder();
  // The order button's picture and caption for the order shown.
  void ShowOrderButton(bool levelOrder);

  // Refresh hooks (see the top of this file).
  bool RefreshEntry(const std::string& charaKey);
  void RefreshAll();
  // Hides every row's frame and shows the one of the slot holding `charaKey`.
  void ShowMainFrame(const std::string& charaKey);

  bool built() const { return !buttonsSd.empty(); }
  GameModel* Model() const;

  engine::Node* gameManager = nullptr;
  engine::Node* canvasDialog = nullptr;
  engine::Node* canvasChara = nullptr;
  engine::Node* buttonOrder = nullptr;
  engine::Node* textOrder = nullptr;
  const engine::Template* rowTemplate = nullptr;
  // Row pitch in the list, in canvas pixels.
  float rowHeight = 220;
  // Entry i is the button at list position i; slots past the roster have none.
  std::vector<ButtonSd*> buttonsSd;

  // The name every row copy carries.
  static constexpr const char* kRowName = "NodeChara(Clone)";

 private:
  std::vector<engine::Node*> rows_;
};

// One row of the list: its four slots, k = 1..4 at index k - 1.
class CharaRow : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;

  std::vector<engine::Node*> textSd;     // "TextSd1".."TextSd4": short names
  std::vector<engine::Node*> buttonSd;   // "ButtonSd1".."ButtonSd4"
  std::vector<engine::Node*> frames;     // "ImageFrameMainChara1".."4"
};

class ButtonScrollCharaOrder : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  static void Handlers(engine::TypeRegistration<ButtonScrollCharaOrder>& on);
  void OnClick();

  engine::Node* canvasChara = nullptr;
  engine::Node* listContent = nullptr;
};

// One entry of the list.
class ButtonSd : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;

  // Shows `charaId` in this slot (its short name in `textSd`), from the model.
  void showButton(const std::string& charaId, engine::Node* textSd);
  // Redraws this slot for the key it holds.
  void showButton();
  // The blank slot past the end of the roster.
  void showEmpty(engine::Node* textSd);
  static void Handlers(engine::TypeRegistration<ButtonSd>& on);
  // Opens the detail of the key in this slot's "Text".
  void onClick();

  const std::string& charaId() const;
  // The picture of a slot: the character's own when owned, else its silhouette.
  static std::string getImgName(const std::string& charaId, int level);

  engine::Node* gameManager = nullptr;
  engine::Node* canvasDialog = nullptr;  // handed over by the list
  engine::Node* textId = nullptr;        // "Text": the key (not shown)
  engine::Node* textLv = nullptr;
  engine::Node* imageHeart = nullptr;
  engine::Node* imageHeartMax = nullptr;

 private:
  // The level and affection the list shows for a key.
  int ShownLevel(const GameModel& m, const std::string& key) const;
  engine::Node* textSd_ = nullptr;
};

// The detail dialog's pieces, under its message box "ImageMsgBox".
class CharaDetail : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  // Fills the dialog for `key` at `level` and shows it. In the tutorial
  // (`practice`) the main-character toggle is always off.
  void Show(GameModel& m, const std::string& key, int level, bool practice);

  engine::Node* canvasDialog = nullptr;
  engine::Node* imageLoveGauge = nullptr;
  engine::Node* imageHeart = nullptr;
  engine::Node* imageHeartMax = nullptr;
  engine::Node* textCharaId = nullptr;
  engine::Node* textName = nullptr;  // "Text": the long name
  engine::Node* textLv = nullptr;
  engine::Node* image = nullptr;
  engine::Node* toggleMainChara = nullptr;
  std::vector<engine::Node*> textOrbLv;      // "TextOrbLv_1".."_6"
  std::vector<engine::Node*> imageOrbLv;     // "ImageOrbLv_1".."_6"
  std::vector<engine::Node*> textOrbLvDesc;  // "TextOrbLvDesc_1".."_6"
  std::vector<engine::Node*> imageFlags;     // "ImageFlag1".."ImageFlag10"
};

class DialogBox : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  static void Handlers(engine::TypeRegistration<DialogBox>& on);
  // OK: in the tutorial the list's touch area takes the script's next step first.
  void onButtonYes();
  void onButtonNo();

  engine::Node* canvasDialogBox = nullptr;
  engine::Node* gameManager = nullptr;
  engine::Node* canvasChara = nullptr;
};

class ShowCharaDetail : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  static void Handlers(engine::TypeRegistration<ShowCharaDetail>& on);
  void onClick();

  engine::Node* msgBox = nullptr;
};

}  // namespace orb
