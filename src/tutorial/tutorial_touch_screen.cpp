#include "tutorial/tutorial_touch_screen.h"

#include <algorithm>

#include "core/game_model.h"
#include "core/keys.h"
#include "core/services.h"
#include "data/chara.h"
#include "data/lang.h"
#include "data/tutorial_lines.h"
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

// The rows that the script's actions key on, in the order they are recorded
// while the table is built: k = 1, 7 and 11 are the first showings of the
// facility screen, the gacha dialog and the character list.
constexpr std::array<int32_t, 18> kActionRows = {6, 8, 11, 12, 17, 19, 25, 30, 34, 38, 42, 44, 47, 49, 54, 60, 65, 75};
constexpr int kFirstShowings[] = {1, 7, 11};
constexpr int kPracticeOrbs = 10;
constexpr int kBlueTier = 1;

bool IsEntry(const Node& n) { return n.button && n.name.rfind("ButtonSd", 0) == 0; }

}  // namespace

void Tutorial_TouchScreen::Held::Set(Node* n) {
  node = n;
  alive = n ? n->AliveToken() : std::weak_ptr<bool>();
}

Node* Tutorial_TouchScreen::arrow1() const { return arrow1_.get(); }
Node* Tutorial_TouchScreen::arrow2() const { return arrow2_.get(); }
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
}

Tutorial_GameManager* Tutorial_TouchScreen::Controller() const {
  return gameManager ? gameManager->Get<Tutorial_GameManager>() : nullptr;
}

int64_t Tutorial_TouchScreen::Score() const {
  Tutorial_GameManager* c = Controller();
  return c ? c->getScore() : 0;
}

void Tutorial_TouchScreen::SetTutrialMes() {
  tableMes_ = &CmnTutorial::tableMes();
  actionPoint.fill(0);
  std::copy(kActionRows.begin(), kActionRows.end(), actionPoint.begin());
}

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
  // 1.-2. What the player may not use yet.
  for (Node* b : {buttonFclty, buttonGacha, buttonChara, buttonConfig}) SetButton(b, false);
  SetButton(buttonLv100, false);
  if (imageBonz) imageBonz->SetActive(false);
  if (imageInvisibleClicker) imageInvisibleClicker->SetActive(false);
  // 3.
  SetTutrialMes();
  Tutorial_GameManager* c = Controller();
  if (!c) return;
  // 4. The very first line, on the play screen as the scene starts.
  if (c->seqNo == 0) {
    ShowRow(0);
    c->seqNo = 1;
  }
  // 5. A screen the script sent the player to says its first line at once.
  for (int k : kFirstShowings) {
    const int32_t row = actionPoint[static_cast<size_t>(k)] + 1;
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
  c->seqNo = s + 1;
  Run(s);
}

void Tutorial_TouchScreen::Run(int s) {
  Tutorial_GameManager& c = *Controller();
  switch (s) {
    case 6:
      PlaceArrow(1, textScore);
      break;
    case 8:
      RemoveArrow(1);
      SetButton(buttonFclty, true);
      PlaceArrow(1, buttonFclty);
      HideBox();
      break;
    case 9:
      SetButton(buttonFclty, false);
      break;
    case 11: {
      SetButton(menuReturn, false);
      Node* row = FirstRow(menuList);
      PlaceArrow(2, row ? row->FindDescendant("Button") : nullptr);
      HideBox();
      break;
    }
    case 12: {
      RemoveArrows();
      Node* row = FirstRow(menuList);
      PlaceArrow(2, row ? row->FindDescendant("ImageOrb") : nullptr);
      break;
    }
    case 13:
      RemoveArrow(2);
      break;
    case 17:
      RemoveArrows();
      PlaceArrow(2, menuInfo);
      break;
    case 19:
      RemoveArrows();
      SetButton(menuReturn, true);
      PlaceArrow(2, menuReturn);
      HideBox();
      break;
    case 20:
      // The arrow of step 8 still stands on the facility button.
      RemoveArrow(1);
      PlaceArrow(1, imageOrbPurple);
      ShowBox();
      break;
    case 22:
      RemoveArrows();
      break;
    case 25:
      RemoveArrows();
      // The orbs come where the box stands: it makes room, staying over them.
      MoveBoxForPractice(true);
      for (int i = 0; i < kPracticeOrbs; ++i) c.CreateOrb(kBlueTier);
      break;
    case 26:
      // The orbs are being collected: nothing moves on below the goal; at it
      // the praise follows at once; past it (points from elsewhere) the next
      // touch brings it.
      if (Score() < kScoreGoal) {
        c.seqNo = 26;
      } else if (Score() == kScoreGoal) {
        ShowRow(27);
        c.seqNo = 28;
      }
      break;
    case 30:
      RemoveArrows();
      MoveBoxForPractice(false);
      SetButton(buttonGacha, true);
      PlaceArrow(1, buttonGacha);
      HideBox();
      break;
    case 34:
      RemoveArrows();
      SetButton(buttonGacha, false);
      PlaceArrow(1, gachaTicket);
      HideBox();
      break;
    case 35:
    case 39:
      ShowBox();
      RemoveArrows();
      break;
    case 38:
      HideBox();
      PlaceArrow(1, arrowTemplate2, gachaYes);
      break;
    case 42:
      RemoveArrows();
      SetButton(gachaNo, true);
      PlaceArrow(2, gachaNo);
      HideBox();
      break;
    case 43:
      ShowBox();
      RemoveArrows();
      break;
    case 44:
      RemoveArrows();
      SetButton(buttonChara, true);
      PlaceArrow(1, buttonChara);
      HideBox();
      break;
    case 45:
      RemoveArrow(1);
      SetButton(buttonChara, false);
      SetButton(charaReturn, false);
      ShowBox();
      break;
    case 47: {
      SetButton(charaReturn, false);
      Node* entry = FirstEntry();
      entry_.Set(entry);
      SwitchOffOtherEntries(entry);
      PlaceArrow(1, entry);
      HideBox();
      break;
    }
    case 48:
      RemoveArrows();
      ShowBox();
      break;
    case 54:
      SetButton(dialogYes, false);
      PlaceArrow(2, dialogToggleBackground);
      HideBox();
      break;
    case 56:
      if (dialogToggle && dialogToggle->toggle) dialogToggle->toggle->interactable = false;
      RemoveArrows();
      ShowBox();
      break;
    case 60:
      RemoveArrows();
      SetButton(dialogYes, true);
      PlaceArrow(2, dialogYes);
      HideBox();
      break;
    case 61:
      RemoveArrows();
      SetButton(rememberedEntry(), false);
      HideBox();
      SetButton(charaReturn, true);
      PlaceArrow(2, charaReturn);
      break;
    case 62:
      RemoveArrows();
      ShowBox();
      if (imageBonz) {
        imageBonz->Image().path = CmnChara::GetImgName(CmnChara::COL_ID, CmnChara::DEFAULT_CHARA);
        imageBonz->SetActive(true);
      }
      if (imageInvisibleClicker) imageInvisibleClicker->SetActive(true);
      break;
    case 64:
      PlaceArrow(1, imageBonz);
      break;
    case 65:
      // The player taps the character through the touch area, whose
      // picture is off; the character's taps bring the script back here.
      SetBoxOnly(false);
      SetTouchable(false);
      if (Score() < kScoreGoal) {
        c.seqNo = 65;
      } else if (Score() == kScoreGoal) {
        SetTouchable(true);
        SetBoxOnly(true);
        ShowRow(66);
        c.seqNo = 67;
        RemoveArrows();
      }
      break;
    case 66:
      RemoveArrows();
      break;
    case 75:
      // Done: from here on a closed game starts in the game, not the tutorial.
      c.model().Commit(ModelChange().SetInt(Prefs::KEY_FIRST_PLAY, 1).Stored());
      break;
    default:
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
  SetBoxOnly(false);
  if (imageTouchScreen) imageTouchScreen->SetActive(false);
}

void Tutorial_TouchScreen::ShowBox() {
  SetBoxOnly(true);
  if (imageTouchScreen) imageTouchScreen->SetActive(true);
}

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

void Tutorial_TouchScreen::PlaceArrow(int k, const engine::Template* t, Node* control) {
  if (!t || !control) {
    Services(app()).log->Warn("tutorial step " + std::to_string(Controller() ? Controller()->seqNo - 1 : -1) +
                              ": no control for its arrow");
    return;
  }
  Node* arrow = scene().Instantiate(*t, control);
  if (!arrow) return;
  arrow->position = {0, 0, 0};
  (k == 1 ? arrow1_ : arrow2_).Set(arrow);
}

void Tutorial_TouchScreen::RemoveArrow(int k) {
  Held& h = k == 1 ? arrow1_ : arrow2_;
  if (Node* a = h.get()) scene().Destroy(a);
  h.Set(nullptr);
}

void Tutorial_TouchScreen::RemoveArrows() {
  RemoveArrow(1);
  RemoveArrow(2);
}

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
