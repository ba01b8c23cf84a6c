#include "tutorial/tutorial_touch_screen.h"


#include "core/game_model.h"
#include "core/keys.h"
#include "core/services.h"
#include "data/chara.h"
#include "data/lang.h"
#include "data/tutorial_lines.h"
#include "data/tutorial_steps.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/scene_loader.h"
#include "platform/log.h"
#include "tutorial/tutorial_arrow.h"
#include "tutorial/tutorial_game_manager.h"

namespace orb {

using engine::Node;

namespace {

// The first lines of the facility screen, the gacha dialog and the character
// list, the screens the script sends the player to (at steps 8, 30 and 44).
constexpr int kFirstShowings[] = {9, 31, 45};
constexpr int kPracticeOrbs = 10;
constexpr int kBlueTier = 1;

// A prefix test, so ButtonSd1 to ButtonSd4 all pass. The button check comes first because
// SwitchOffOtherEntries() uses n->button without testing it again.
bool IsEntry(const Node& n) { return n.button && n.name.rfind("ButtonSd", 0) == 0; }

}  // namespace

// Keeps a weak token beside the raw pointer, so that a node destroyed elsewhere, for instance with
// its list, can be told from a living one. Null clears both.
void Tutorial_TouchScreen::Held::Set(Node* n) {
  node = n;
  alive = n ? n->AliveToken() : std::weak_ptr<bool>();
}

Node* Tutorial_TouchScreen::rememberedEntry() const { return entry_.get(); }

void Tutorial_TouchScreen::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("textScore", textScore);
  f.Tmpl("arrowTemplate1", arrowTemplate1);
  f.Tmpl("arrowTemplate2", arrowTemplate2);
  for (const engine::Template* t : {arrowTemplate1, arrowTemplate2})
    for (const char* side : TutorialArrow::kSides) f.Needs(t, side);
  f.Ref("buttonFclty", buttonFclty);
  f.Ref("buttonGacha", buttonGacha);
  f.Ref("buttonChara", buttonChara);
  f.Ref("buttonConfig", buttonConfig);
  f.Ref("buttonLv100", buttonLv100);
  f.Ref("imageTouchScreen", imageTouchScreen);
  f.Ref("canvasUI", canvasUI);
  f.ChildOf(canvasUI, "ImageOrbPurple", imageOrbPurple);
  f.Ref("canvasMenu", canvasMenu);
  f.ChildOf(canvasMenu, "ImageInfo", menuInfo);
  f.ChildOf(canvasMenu, "ButtonRtn", menuReturn);
  f.ChildOf(canvasMenu, "ScrollView/Content", menuList);
  f.Tmpl("facilityRow", facilityRow);
  f.Needs(facilityRow, "Button");
  f.Needs(facilityRow, "ImageOrb");
  f.Ref("canvasDialogGacha", canvasDialogGacha);
  f.ChildOf(canvasDialogGacha, "ButtonTicket", gachaTicket);
  f.ChildOf(canvasDialogGacha, "ButtonYes", gachaYes);
  f.ChildOf(canvasDialogGacha, "ButtonNo", gachaNo);
  f.Ref("canvasChara", canvasChara);
  f.ChildOf(canvasChara, "ButtonRtn", charaReturn);
  f.ChildOf(canvasChara, "ScrollView/Content", charaList);
  f.Tmpl("charaRow", charaRow);
  // The entries of a row, the first of the list being the default character's.
  for (const char* entry : {"ButtonSd1", "ButtonSd2", "ButtonSd3", "ButtonSd4"}) f.Needs(charaRow, entry);
  f.Ref("canvasDialog", canvasDialog);
  f.ChildOf(canvasDialog, "ButtonYes", dialogYes);
  f.ChildOf(canvasDialog, "ToggleMainChara", dialogToggle);
  f.ChildOf(dialogToggle, "Background", dialogToggleBackground);
  f.Ref("imageInvisibleClicker", imageInvisibleClicker, false);
  f.Ref("imageBonz", imageBonz);
  f.Ref("tutorialMsgBox", tutorialMsgBox);
  f.Ref("tutorialText", tutorialText);
  f.Ref("practiceBoxPlace", practiceBoxPlace, false);
  if (practiceBoxPlace && tutorialMsgBox && practiceBoxPlace->parent() != tutorialMsgBox->parent())
    f.Error("practiceBoxPlace must stand beside tutorialMsgBox");
  if (imageTouchScreen && imageTouchScreen != &node()) f.Error("imageTouchScreen must be the object the script sits on");
  if (!Controller()) f.Error("gameManager carries no tutorial controller");
  // A steps table that does not read would leave the script without its actions.
  for (const std::string& problem : TutorialStepProblems()) f.Error(problem);
}

Tutorial_GameManager* Tutorial_TouchScreen::Controller() const {
  return gameManager ? gameManager->Get<Tutorial_GameManager>() : nullptr;
}

int64_t Tutorial_TouchScreen::Score() const {
  Tutorial_GameManager* c = Controller();
  return c ? c->getScore() : 0;
}

void Tutorial_TouchScreen::SetTutrialMes() { tableMes_ = &CmnTutorial::tableMes(); }

std::string Tutorial_TouchScreen::GetTutrialMes(int no) const {
  if (!tableMes_) return {};
  return CmnTutorial::GetMes(*tableMes_, no, app().Shared<LangState>().language);
}

void Tutorial_TouchScreen::ShowRow(int no) {
  if (tutorialText) tutorialText->Text().text = GetTutrialMes(no);
}

void Tutorial_TouchScreen::Start() {
  // A touch anywhere on the area runs the step; the area is switched off
  // while the player taps the character through it.
  SetTouchable(true);
  // What the player may not use yet.
  for (Node* b : {buttonFclty, buttonGacha, buttonChara, buttonConfig}) SetButton(b, false);
  SetButton(buttonLv100, false);
  if (imageBonz) imageBonz->SetActive(false);
  if (imageInvisibleClicker) imageInvisibleClicker->SetActive(false);
  // The table of the guide's lines, each shown in the language of the moment.
  SetTutrialMes();
  Tutorial_GameManager* c = Controller();
  if (!c) return;
  // The very first line, on the play screen as the scene starts.
  if (c->seqNo == 0) {
    ShowRow(0);
    c->seqNo = 1;
  }
  // A screen the script sent the player to says its first line at once.
  for (const int row : kFirstShowings) {
    if (c->seqNo == row) {
      ShowRow(row);
      c->seqNo = row + 1;
    }
  }
}

void Tutorial_TouchScreen::Handlers(engine::TypeRegistration<Tutorial_TouchScreen>& on) {
  on.On("touchScreen", &Tutorial_TouchScreen::touchScreen);
}

void Tutorial_TouchScreen::touchScreen() {
  Tutorial_GameManager* c = Controller();
  if (!c) return;
  const int s = c->seqNo;
  // The guide's last line is read like every other: the game starts with
  // the touch after it.
  if (s >= CmnTutorial::kSteps) {
    app().LoadScene("GameScene");
    return;
  }
  ShowRow(s);
  // Advance before Run(), because some steps overwrite seqNo: steps 26 and 65 set it back to
  // repeat themselves, or forward over a row they have already shown. Advancing afterwards would
  // undo that.
  c->seqNo = s + 1;
  Run(s);
}

void Tutorial_TouchScreen::Run(int s) {
  for (const TutorialAction& a : BuiltInTutorialSteps().Of(s)) Do(a, s);
}

Node* Tutorial_TouchScreen::ControlOf(TutorialControl c) const {
  auto inFirstRow = [this](const char* name) {
    Node* row = FirstRow(menuList);
    return row ? row->FindDescendant(name) : nullptr;
  };
  switch (c) {
    case TutorialControl::None: return nullptr;
    case TutorialControl::TextScore: return textScore;
    case TutorialControl::ButtonFclty: return buttonFclty;
    case TutorialControl::ButtonGacha: return buttonGacha;
    case TutorialControl::ButtonChara: return buttonChara;
    case TutorialControl::ImageOrbPurple: return imageOrbPurple;
    case TutorialControl::MainCharacter: return imageBonz;
    case TutorialControl::MenuInfo: return menuInfo;
    case TutorialControl::MenuReturn: return menuReturn;
    case TutorialControl::LanternButton: return inFirstRow("Button");
    case TutorialControl::LanternOrb: return inFirstRow("ImageOrb");
    case TutorialControl::GachaTicket: return gachaTicket;
    case TutorialControl::GachaYes: return gachaYes;
    case TutorialControl::GachaNo: return gachaNo;
    case TutorialControl::CharaReturn: return charaReturn;
    case TutorialControl::FirstEntry: return FirstEntry();
    case TutorialControl::ChosenEntry: return rememberedEntry();
    case TutorialControl::DialogYes: return dialogYes;
    case TutorialControl::MainToggle: return dialogToggle;
    case TutorialControl::MainToggleBackground: return dialogToggleBackground;
  }
  return nullptr;
}

void Tutorial_TouchScreen::Do(const TutorialAction& a, int s) {
  Tutorial_GameManager& c = *Controller();
  Node* control = ControlOf(a.control);
  switch (a.verb) {
    case TutorialVerb::Arrow1: PlaceArrow(1, control); break;
    case TutorialVerb::Arrow2: PlaceArrow(2, control); break;
    case TutorialVerb::RemoveArrow1: RemoveArrow(1); break;
    case TutorialVerb::RemoveArrow2: RemoveArrow(2); break;
    case TutorialVerb::RemoveArrows: RemoveArrows(); break;
    case TutorialVerb::Enable: SetButton(control, true); break;
    case TutorialVerb::Disable: SetButton(control, false); break;
    case TutorialVerb::ShowBox: ShowBox(); break;
    case TutorialVerb::HideBox: HideBox(); break;
    case TutorialVerb::PracticeOrbs:
      // The orbs come where the box stands: it makes room, staying over them.
      MoveBoxForPractice(true);
      for (int i = 0; i < kPracticeOrbs; ++i) c.CreateOrb(kBlueTier);
      break;
    case TutorialVerb::KeepOnly:
      entry_.Set(control);
      SwitchOffOtherEntries(control);
      break;
    case TutorialVerb::ShowMainCharacter:
      if (imageBonz) {
        imageBonz->Image().path = CmnChara::GetImgName(CmnChara::COL_ID, CmnChara::DEFAULT_CHARA);
        imageBonz->SetActive(true);
      }
      if (imageInvisibleClicker) imageInvisibleClicker->SetActive(true);
      break;
    case TutorialVerb::WaitScore:
      // Below the goal the step is taken again at the next touch; at it the
      // next line follows at once; past it (points from elsewhere) the next
      // touch brings it.
      if (Score() < kScoreGoal) {
        c.seqNo = s;
      } else if (Score() == kScoreGoal) {
        ShowRow(s + 1);
        c.seqNo = s + 2;
      }
      break;
    case TutorialVerb::WaitTaps:
      // The player taps the character through the touch area, whose picture
      // is off; the character's taps bring the script back here.
      SetBoxOnly(false);
      SetTouchable(false);
      if (Score() < kScoreGoal) {
        c.seqNo = s;
      } else if (Score() == kScoreGoal) {
        SetTouchable(true);
        SetBoxOnly(true);
        ShowRow(s + 1);
        c.seqNo = s + 2;
        RemoveArrows();
      }
      break;
    case TutorialVerb::Finish:
      c.model().Commit(ModelChange().SetInt(Prefs::KEY_FIRST_PLAY, 1).Stored());
      break;
  }
}

void Tutorial_TouchScreen::SetBoxOnly(bool shown) {
  if (tutorialMsgBox) tutorialMsgBox->SetActive(shown);
}

void Tutorial_TouchScreen::MoveBoxForPractice(bool practice) {
  if (!tutorialMsgBox || !practiceBoxPlace || practice == boxMoved_) return;
  if (practice) boxHome_ = tutorialMsgBox->position;
  tutorialMsgBox->position = practice ? practiceBoxPlace->position : boxHome_;
  boxMoved_ = practice;
}

void Tutorial_TouchScreen::HideBox() {
  // Once the practice is over the box goes back, to come up in its own place.
  MoveBoxForPractice(false);
  SetBoxOnly(false);
  if (imageTouchScreen) imageTouchScreen->SetActive(false);
}

void Tutorial_TouchScreen::ShowBox() {
  SetBoxOnly(true);
  if (imageTouchScreen) imageTouchScreen->SetActive(true);
}

// Sets the raycast flag and the handler together. Unlike HideBox(), it leaves the object active.
void Tutorial_TouchScreen::SetTouchable(bool on) {
  if (!imageTouchScreen) return;
  imageTouchScreen->raycastTarget = on;
  if (on) imageTouchScreen->onPointerDown = [this] { touchScreen(); };
  else imageTouchScreen->onPointerDown = nullptr;
}

void Tutorial_TouchScreen::SetButton(Node* control, bool on) {
  if (!control) return;
  if (control->button) control->button->interactable = on;
  if (control->toggle) control->toggle->interactable = on;
}

// A missing template or control costs only the arrow: a warning is logged and the script goes on.
// The logged step is seqNo - 1 because touchScreen() has already advanced the number, so during
// step 8 seqNo is 9 and the log says 8. With no controller it says -1.
void Tutorial_TouchScreen::PlaceArrow(int k, const engine::Template* t, Node* control) {
  if (!t || !control) {
    Services(app()).log->Warn("tutorial step " + std::to_string(Controller() ? Controller()->seqNo - 1 : -1) +
                              ": no control for its arrow");
    return;
  }
  Node* arrow = scene().Instantiate(*t, control);
  if (!arrow) return;
  // The arrow is a child of the control, so a zero position puts it at the control's origin and it
  // moves along with it.
  arrow->position = {0, 0, 0};
  (k == 1 ? arrow1_ : arrow2_).Set(arrow);
}

// May be called on an empty slot or after the arrow has gone with its control; the slot simply
// ends up empty.
void Tutorial_TouchScreen::RemoveArrow(int k) {
  Held& h = k == 1 ? arrow1_ : arrow2_;
  if (Node* a = h.get()) scene().Destroy(a);
  h.Set(nullptr);
}

void Tutorial_TouchScreen::RemoveArrows() {
  RemoveArrow(1);
  RemoveArrow(2);
}

// Destroyed rows can still stand among the children, so the first living one is taken. An empty or
// missing list gives null, and PlaceArrow() then logs a warning.
Node* Tutorial_TouchScreen::FirstRow(Node* content) const {
  if (!content) return nullptr;
  for (const auto& row : content->children())
    if (!row->destroyed()) return row.get();
  return nullptr;
}

Node* Tutorial_TouchScreen::FirstEntry() const {
  Node* row = FirstRow(charaList);
  return row ? row->FindDescendant("ButtonSd1") : nullptr;
}

// Walks the whole list with its own stack and passes over destroyed subtrees. It only switches
// off, leaving the state of keep as it was; with a null keep, every entry goes off.
void Tutorial_TouchScreen::SwitchOffOtherEntries(Node* keep) {
  if (!charaList) return;
  std::vector<Node*> stack{charaList};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->destroyed()) continue;
    if (n != keep && IsEntry(*n)) n->button->interactable = false;
    for (const auto& ch : n->children()) stack.push_back(ch.get());
  }
}

}  // namespace orb
