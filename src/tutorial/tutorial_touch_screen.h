#pragma once
// The tutorial script. One copy sits on the tutorial touch area
// "ImageTouchScreen" of each screen of the tutorial scene (the play screen,
// the facility screen, the gacha dialog, the character list and its detail
// dialog). The copies share the step counter (`seqNo`, on the tutorial's
// controller) and the line table; each has its own message box, arrows and
// references, so a step acts on the screen whose copy runs it.
//
// A touch on a visible touch area runs the current step: it shows the step's
// line, does the step's actions (data/tutorial_steps.tsv, read by
// data/tutorial_steps.h: arrows onto the control to use, controls switched
// on and off, the box hidden while the script waits for the player) and
// moves on. Where the script waits for an action, the shared screens hand it
// the next step through the controller's cues.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/behaviour.h"
#include "engine/math.h"
#include "tutorial/tutorial_hooks.h"

namespace orb::engine {
class Node;
struct Template;
}  // namespace orb::engine

namespace orb {

class DataTable;
class Tutorial_GameManager;
struct TutorialAction;
enum class TutorialControl;

class Tutorial_TouchScreen : public engine::Behaviour, public TutorialScriptHooks {
 public:
  // The practice score at which the two score waits are over.
  static constexpr int64_t kScoreGoal = 100;

  void Configure(engine::Fields& f) override;
  void Start() override;

  static void Handlers(engine::TypeRegistration<Tutorial_TouchScreen>& on);
  // TutorialScriptHooks.
  void touchScreen() override;
  engine::Node* touchArea() const override { return imageTouchScreen; }
  void ShowBox() override;

  // Row `no` of the line table in the current language.
  std::string GetTutrialMes(int no) const;
  // The line table.
  void SetTutrialMes();

  // Fields, as the scene sets them.
  engine::Node* gameManager = nullptr;
  engine::Node* textScore = nullptr;
  const engine::Template* arrowTemplate1 = nullptr;
  const engine::Template* arrowTemplate2 = nullptr;
  engine::Node* buttonFclty = nullptr;
  engine::Node* buttonGacha = nullptr;
  engine::Node* buttonChara = nullptr;
  engine::Node* buttonConfig = nullptr;
  engine::Node* buttonLv100 = nullptr;
  engine::Node* imageTouchScreen = nullptr;
  engine::Node* canvasUI = nullptr;
  engine::Node* canvasMenu = nullptr;
  engine::Node* canvasDialogGacha = nullptr;
  engine::Node* canvasChara = nullptr;
  engine::Node* canvasDialog = nullptr;
  engine::Node* imageInvisibleClicker = nullptr;
  engine::Node* imageBonz = nullptr;
  engine::Node* tutorialMsgBox = nullptr;
  engine::Node* tutorialText = nullptr;
  // Where the box stands while the practice orbs are out (optional; a
  // sibling of the box, placed clear of where orbs come).
  engine::Node* practiceBoxPlace = nullptr;

  // The controls the steps point at, found below the screens.
  engine::Node* imageOrbPurple = nullptr;      // canvasUI
  engine::Node* menuInfo = nullptr;            // canvasMenu: "ImageInfo"
  engine::Node* menuReturn = nullptr;          // canvasMenu: "ButtonRtn"
  engine::Node* menuList = nullptr;            // canvasMenu: the list's "Content"
  const engine::Template* facilityRow = nullptr;  // a row of that list
  engine::Node* gachaTicket = nullptr;         // canvasDialogGacha: "ButtonTicket"
  engine::Node* gachaYes = nullptr;            // "ButtonYes"
  engine::Node* gachaNo = nullptr;             // "ButtonNo"
  engine::Node* charaReturn = nullptr;         // canvasChara: "ButtonRtn"
  engine::Node* charaList = nullptr;           // canvasChara: the list's "Content"
  const engine::Template* charaRow = nullptr;  // a row of that list
  engine::Node* dialogYes = nullptr;           // canvasDialog: "ButtonYes"
  engine::Node* dialogToggle = nullptr;        // canvasDialog: "ToggleMainChara"
  engine::Node* dialogToggleBackground = nullptr;

  // The entry keep-only left usable (null when gone).
  engine::Node* rememberedEntry() const;

 private:
  struct Held {
    engine::Node* node = nullptr;
    std::weak_ptr<bool> alive;
    engine::Node* get() const { return alive.expired() ? nullptr : node; }
    void Set(engine::Node* n);
  };

  Tutorial_GameManager* Controller() const;
  int64_t Score() const;
  void ShowRow(int no);
  // Step `s`'s actions, in the order the steps table gives them.
  void Run(int s);
  void Do(const TutorialAction& a, int s);
  engine::Node* ControlOf(TutorialControl c) const;
  void HideBox();
  void SetBoxOnly(bool shown);
  // The box to the practice place while orbs are out, and back to its own place.
  void MoveBoxForPractice(bool practice);
  // Whether the touch area takes touches (off while the player taps the character).
  void SetTouchable(bool on);
  // Arrow k (1 or 2) from template t onto control.
  void PlaceArrow(int k, const engine::Template* t, engine::Node* control);
  void PlaceArrow(int k, engine::Node* control) { PlaceArrow(k, k == 1 ? arrowTemplate1 : arrowTemplate2, control); }
  void RemoveArrow(int k);
  void RemoveArrows();
  void SetButton(engine::Node* control, bool on);
  // The first row of a list the screens build (the lantern's row, the
  // character list's first row).
  engine::Node* FirstRow(engine::Node* content) const;
  engine::Node* FirstEntry() const;
  void SwitchOffOtherEntries(engine::Node* keep);

  const DataTable* tableMes_ = nullptr;
  Held arrow1_, arrow2_, entry_;
  engine::Vec3 boxHome_{};
  bool boxMoved_ = false;
};

}  // namespace orb
