/*
 * Builds the character list as rows of four slot buttons and fills the detail dialog that a slot
 * opens. Opening the list reads the stored order, turns it into a sequence of keys, and rebuilds
 * every row from it; each slot then draws its own level, picture and heart from the model. The key
 * a slot stands for lives only in the text of its textId node, and taps, refreshes and the
 * main-character frame all read it back from there. Row and button pointers stay valid until the
 * next rebuild, which destroys the nodes they point to. A tap carries the slot's key and level
 * into the dialog, which is filled completely before it is shown.
 */
#include "characters/chara_list.h"

#include "characters/chara_rules.h"
#include "core/game_model.h"
#include "core/services.h"
#include "data/chara.h"
#include "data/lang.h"
#include "engine/app.h"
#include "engine/audio.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/scene_loader.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace orb {

using engine::Node;

namespace {

constexpr float kMixSeconds = 0.01f;
constexpr const char* kHeartMaxPicture = "Images/heart_max";
const engine::Color kWhite{1, 1, 1, 1};
const engine::Color kGrey{128 / 255.f, 128 / 255.f, 128 / 255.f, 1};

// A null node is skipped, so a screen with a piece missing still fills the pieces it has.
void SetText(Node* n, const std::string& s) {
  if (n) n->Text().text = s;
}

void SetActive(Node* n, bool on) {
  if (n) n->SetActive(on);
}

// Depth-first search that tests the root itself before its children. With several matches the
// first in child order wins; a null root gives null.
template <class T>
T* FindBehaviourBelow(Node* root) {
  if (!root) return nullptr;
  if (T* t = root->Get<T>()) return t;
  for (const auto& c : root->children())
    if (T* t = FindBehaviourBelow<T>(c.get())) return t;
  return nullptr;
}

Language Lang(engine::App& app) { return app.Shared<LangState>().language; }

std::string LevelText(int level) { return "Lv." + std::to_string(level); }

// Exactly `n` references, or an error on the entry.
void RefList(engine::Fields& f, const char* name, std::vector<Node*>& out, size_t n) {
  f.RefList(name, out);
  // The list keeps its wrong length here. Callers resize it afterwards, because later code indexes
  // it without checking.
  if (out.size() != n) f.Error(std::string("field ") + name + " must list " + std::to_string(n) + " objects");
}

}  // namespace

// ---------------------------------------------------------------- ButtonChara

void ButtonChara::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasChara", canvasChara);
  f.Value("gameSoundShot", gameSoundShot);
  f.Value("optionSoundShot", optionSoundShot);
  f.ChildOf(canvasChara, kCharaListPath, listContent);
}

void ButtonChara::Handlers(engine::TypeRegistration<ButtonChara>& on) {
  on.On("OnClick", &ButtonChara::OnClick);
}

void ButtonChara::OnClick() {
  Services(app()).log->Info("Chara Button click!");
  app().audio().mixer.TransitionTo(optionSoundShot, kMixSeconds);
  // Rebuilt at every opening, so the list always shows the stored levels.
  if (ScrollControllerChara* list = ScrollControllerChara::On(listContent)) list->ShowStoredOrder();
  // The rows are built before the canvas is shown, so a Start that runs afterwards finds built()
  // true and does not build them a second time.
  if (canvasChara) canvasChara->SetActive(true);
}

// ---------------------------------------------------------------- ScrollControllerChara

void ScrollControllerChara::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasDialog", canvasDialog);
  f.Ref("canvasChara", canvasChara);
  f.Ref("buttonOrder", buttonOrder);
  f.Ref("textOrder", textOrder);
  f.Tmpl("rowTemplate", rowTemplate);
  f.Value("rowHeight", rowHeight);
}

// Searches the whole subtree, so any ancestor of the list will do; On() looks at the given node
// alone.
ScrollControllerChara* ScrollControllerChara::Of(Node* canvasChara) {
  return FindBehaviourBelow<ScrollControllerChara>(canvasChara);
}

ScrollControllerChara* ScrollControllerChara::On(Node* listContent) {
  return listContent ? listContent->Get<ScrollControllerChara>() : nullptr;
}

// Looked up afresh on each call and null when gameManager leads to no play controller, so every
// caller has to test the result.
GameModel* ScrollControllerChara::Model() const {
  PlayController* c = FindPlayController(gameManager);
  return c ? &c->model() : nullptr;
}

void ScrollControllerChara::Start() {
  // built() looks at the filled slots, so an earlier attempt that failed for want of a model or a
  // template counts as not built and is tried again here.
  if (!built()) ShowStoredOrder();
}

void ScrollControllerChara::ShowStoredOrder() {
  GameModel* m = Model();
  if (!m) {
    Services(app()).log->Error("character list: no play controller on " + (gameManager ? gameManager->Path() : "-"));
    return;
  }
  // The stored order is neither read nor written in this branch, and the order button's handler
  // refuses practice as well, so an order saved earlier survives the tutorial.
  if (m->practice()) {
    // The tutorial shows the roster order and keeps it.
    CreateScrollCharaStandardOrder();
    ShowOrderButton(false);
    if (buttonOrder && buttonOrder->button) buttonOrder->button->interactable = false;
    return;
  }
  // Anything but the level order (an edited store) shows the roster order,
  // and the order button still switches to the level order and repairs it.
  const bool level = m->view().GetString(CmnChara::KEY_CHARA_ORDER, CmnChara::ORDER_STANDARD) == CmnChara::ORDER_LEVEL;
  ShowOrderButton(level);
  if (level) CreateScrollCharaLevelOrder();
  else CreateScrollCharaStandardOrder();
}

void ScrollControllerChara::ShowOrderButton(bool levelOrder) {
  const Language lang = Lang(app());
  // The button shows the order it switches to; the caption names the order shown.
  if (buttonOrder) buttonOrder->Image().path = levelOrder ? CmnLang::ImgBtnStandard(lang) : CmnLang::ImgBtnOrderLevel(lang);
  SetText(textOrder, levelOrder ? CmnLang::LevelOrder(lang) : CmnLang::Standard(lang));
}

void ScrollControllerChara::CreateScrollCharaStandardOrder() { CreateScrollChara(chara::StandardOrder()); }

void ScrollControllerChara::CreateScrollCharaLevelOrder() {
  const GameModel* m = Model();
  if (!m) return;
  // Levels are read at this moment. A later level change redraws its entry through RefreshEntry or
  // RefreshAll but does not move it; only a rebuild sorts again.
  CreateScrollChara(chara::LevelOrder([m](const std::string& key) { return m->CharaLevel(key); }));
}

void ScrollControllerChara::CreateScrollChara(const std::vector<std::string>& charaArray) {
  GameServices& sv = Services(app());
  // The old rows go at once: their entries must not be found again.
  rows_.clear();
  // Both vectors hold raw pointers into the rows, so they are emptied before the nodes go. The
  // loop below relies on DestroyImmediate taking the child out of children() at once; a deferred
  // removal would keep it running forever.
  buttonsSd.clear();
  while (!node().children().empty()) scene().DestroyImmediate(node().children().back().get());
  GameModel* m = Model();
  // Tested after the clearing, so a failure leaves an empty list with built() false, not stale
  // rows.
  if (!rowTemplate || !m) {
    sv.log->Error("character list: no row template or no play controller");
    return;
  }
  const std::string mainKey = chara::ValidMainChara(m->MainChara());
  // Rows of four; the slots past the roster stay blank and have no entry.
  const int n = static_cast<int>(charaArray.size());
  const int rows = chara::RowCount(n);
  for (int r = 0; r < rows; ++r) {
    Node* row = scene().Instantiate(*rowTemplate, &node());
    if (!row) continue;
    row->name = kRowName;
    // Anchor and pivot both sit at the top centre, so y counts down from the top edge: with a
    // rowHeight of 220, row 0 is at 0 and row 2 at -440. The position depends on r alone, so a row
    // that failed to instantiate leaves a gap and does not shift the others.
    row->anchor = {0.5f, 1};
    row->pivot = {0.5f, 1};
    row->position = {0, -rowHeight * static_cast<float>(r), 0};
    rows_.push_back(row);
    CharaRow* cr = row->Get<CharaRow>();
    if (!cr) {
      sv.log->Error("character list: the row template has no CharaRow");
      continue;
    }
    for (int k = 0; k < chara::kSlotsPerRow; ++k) {
      // List position of slot k in row r: row 2, slot 1 is position 9. With 95 characters in 24
      // rows, the last slot (row 23, slot 3) is position 95, which is not below n and becomes a
      // blank.
      const int pos = r * chara::kSlotsPerRow + k;
      ButtonSd* b = cr->buttonSd[k] ? cr->buttonSd[k]->Get<ButtonSd>() : nullptr;
      if (!b) continue;
      // Both references must be set before showButton, which reaches the model through gameManager
      // and would otherwise return without drawing.
      b->canvasDialog = canvasDialog;
      b->gameManager = gameManager;
      if (pos < n) {
        b->showButton(charaArray[static_cast<size_t>(pos)], cr->textSd[k]);
        // Pushed in list order and for filled slots only, which keeps blank slots out of both
        // refresh methods and out of built().
        buttonsSd.push_back(b);
      } else {
        b->showEmpty(cr->textSd[k]);
      }
    }
  }
  // The content height covers blank slots too: 24 rows of 220 give 5280.
  node().size.y = rowHeight * static_cast<float>(rows);
  // The main character's frame, once every row stands.
  ShowMainFrame(mainKey);
  // A new list starts at its top.
  if (Node* view = node().parent(); view && view->scroll && view->scroll->content == &node()) view->scroll->scrollY = 0;
}

void ScrollControllerChara::ShowMainFrame(const std::string& charaKey) {
  for (Node* row : rows_) {
    const CharaRow* cr = row->Get<CharaRow>();
    if (!cr) continue;
    // Every frame is hidden first, so when the main character changes the old slot does not keep
    // its frame.
    for (Node* frame : cr->frames) SetActive(frame, false);
    for (int k = 0; k < chara::kSlotsPerRow; ++k) {
      const ButtonSd* b = cr->buttonSd[k] ? cr->buttonSd[k]->Get<ButtonSd>() : nullptr;
      // Blank slots report an empty key, so without the test for empty an empty charaKey would put
      // the frame on one of them.
      if (b && !charaKey.empty() && b->charaId() == charaKey) {
        SetActive(cr->frames[k], true);
        // Leaves this row only; the rows after it still have to hide their frames.
        break;
      }
    }
  }
}

// Matches on the key each slot holds and redraws in place. False means no slot holds the key,
// which includes a list that has not been built.
bool ScrollControllerChara::RefreshEntry(const std::string& charaKey) {
  bool found = false;
  for (ButtonSd* b : buttonsSd) {
    if (b->charaId() != charaKey) continue;
    b->showButton();
    found = true;
  }
  return found;
}

void ScrollControllerChara::RefreshAll() {
  for (ButtonSd* b : buttonsSd) b->showButton();
  // The slots do not draw the frame themselves, so it is placed again separately in case the main
  // character changed as well.
  if (const GameModel* m = Model()) ShowMainFrame(chara::ValidMainChara(m->MainChara()));
}

// ---------------------------------------------------------------- CharaRow

void CharaRow::Configure(engine::Fields& f) {
  // The three lists run in parallel: index k in each belongs to the same slot, so their order in
  // the scene data matters.
  RefList(f, "textSd", textSd, chara::kSlotsPerRow);
  RefList(f, "buttonSd", buttonSd, chara::kSlotsPerRow);
  RefList(f, "frames", frames, chara::kSlotsPerRow);
  // Short lists would be read past their end; an incomplete row shows nothing.
  for (auto* list : {&textSd, &buttonSd, &frames}) list->resize(chara::kSlotsPerRow, nullptr);
}

// ---------------------------------------------------------------- ButtonScrollCharaOrder

void ButtonScrollCharaOrder::Configure(engine::Fields& f) {
  f.Ref("canvasChara", canvasChara);
  f.ChildOf(canvasChara, kCharaListPath, listContent);
}

void ButtonScrollCharaOrder::Handlers(engine::TypeRegistration<ButtonScrollCharaOrder>& on) {
  on.On("OnClick", &ButtonScrollCharaOrder::OnClick);
}

void ButtonScrollCharaOrder::OnClick() {
  ScrollControllerChara* list = ScrollControllerChara::On(listContent);
  GameModel* m = list ? list->Model() : nullptr;
  if (!m || m->practice()) return;
  const bool wasLevel =
      m->view().GetString(CmnChara::KEY_CHARA_ORDER, CmnChara::ORDER_STANDARD) == CmnChara::ORDER_LEVEL;
  if (wasLevel) list->CreateScrollCharaStandardOrder();
  else list->CreateScrollCharaLevelOrder();
  // From here on the new order counts, hence the negation. Starting from the roster order,
  // wasLevel is false: the level order is built, the button offers the roster order, and
  // ORDER_LEVEL is stored for the next opening.
  list->ShowOrderButton(!wasLevel);
  m->Commit(ModelChange().SetString(CmnChara::KEY_CHARA_ORDER, wasLevel ? CmnChara::ORDER_STANDARD : CmnChara::ORDER_LEVEL));
}

// ---------------------------------------------------------------- ButtonSd

void ButtonSd::Configure(engine::Fields& f) {
  f.Ref("textId", textId);
  f.Ref("textLv", textLv);
  f.Ref("imageHeart", imageHeart);
  f.Ref("imageHeartMax", imageHeartMax);
}

const std::string& ButtonSd::charaId() const {
  // The result is a reference, so the empty answer needs a string that outlives the call.
  static const std::string kNone;
  return textId && textId->text ? textId->text->text : kNone;
}

std::string ButtonSd::getImgName(const std::string& charaId, int level) { return CmnChara::GetPicture(charaId, level); }

int ButtonSd::ShownLevel(const GameModel& m, const std::string& key) const {
  // The tutorial owns only its default character, at level 1.
  if (m.practice()) return key == CmnChara::DEFAULT_CHARA ? 1 : 0;
  return m.CharaLevel(key);
}

void ButtonSd::showButton(const std::string& charaId, Node* textSd) {
  // Kept even when no controller is found below, so the redraw without arguments knows which label
  // belongs to this slot.
  textSd_ = textSd;
  PlayController* ctl = FindPlayController(gameManager);
  if (!ctl) return;
  const GameModel& m = ctl->model();
  const int level = ShownLevel(m, charaId);
  SetText(textSd, CmnChara::GetShortName(CmnChara::COL_ID, charaId, Lang(app())));
  // Level 0 shows no text at all, while level 37 shows "Lv.37". The same level picks the picture
  // below, so the two cannot disagree.
  SetText(textLv, level > 0 ? LevelText(level) : std::string());
  node().Image().path = getImgName(charaId, level);
  SetText(textId, charaId);
  // The heart depends on affection alone, not on the level, and its two images are switched
  // together.
  const bool full = chara::HeartFull(m.Affection(charaId));
  SetActive(imageHeart, full);
  SetActive(imageHeartMax, full);
}

void ButtonSd::showButton() {
  // The key is copied because charaId() refers to the very text that showButton overwrites.
  if (!charaId().empty()) showButton(std::string(charaId()), textSd_);
}

void ButtonSd::showEmpty(Node* textSd) {
  textSd_ = textSd;
  SetText(textSd, "");
  SetText(textLv, "");
  // The empty key is what marks the slot as blank: onClick, the redraw without arguments and
  // ShowMainFrame all pass over it.
  SetText(textId, "");
  node().Image().path = CmnChara::IMG_NULL;
  SetActive(imageHeart, false);
  SetActive(imageHeartMax, false);
}

void ButtonSd::Handlers(engine::TypeRegistration<ButtonSd>& on) {
  on.On("onClick", &ButtonSd::onClick);
}

void ButtonSd::onClick() {
  GameServices& sv = Services(app());
  sv.log->Info("SDButton click!");
  const std::string key = charaId();
  PlayController* ctl = FindPlayController(gameManager);
  if (key.empty() || !ctl) return;
  GameModel& m = ctl->model();
  // The tutorial opens whichever entry it lets the player press at level 1.
  const int level = m.practice() ? 1 : m.CharaLevel(key);
  // Characters not owned yet, and the blank slot, have no detail.
  if (level <= 0) return;
  CharaDetail* detail = canvasDialog ? canvasDialog->Get<CharaDetail>() : nullptr;
  if (!detail) {
    sv.log->Error("character list: no detail dialog");
    return;
  }
  detail->Show(m, key, level, m.practice());
}

// ---------------------------------------------------------------- CharaDetail

void CharaDetail::Configure(engine::Fields& f) {
  f.Ref("canvasDialog", canvasDialog);
  f.Ref("imageLoveGauge", imageLoveGauge);
  f.Ref("imageHeart", imageHeart);
  f.Ref("imageHeartMax", imageHeartMax);
  f.Ref("textCharaId", textCharaId);
  f.Ref("textName", textName);
  f.Ref("textLv", textLv);
  f.Ref("image", image);
  f.Ref("toggleMainChara", toggleMainChara);
  RefList(f, "textOrbLv", textOrbLv, 6);
  RefList(f, "imageOrbLv", imageOrbLv, 6);
  RefList(f, "textOrbLvDesc", textOrbLvDesc, 6);
  RefList(f, "imageFlags", imageFlags, chara::kFlags);
  // Show indexes these lists with fixed bounds. Padding with null turns a missing object into a
  // skipped one instead of a read past the end.
  for (auto* list : {&textOrbLv, &imageOrbLv, &textOrbLvDesc}) list->resize(6, nullptr);
  imageFlags.resize(chara::kFlags, nullptr);
}

void CharaDetail::Show(GameModel& m, const std::string& key, int level, bool practice) {
  const Language lang = Lang(app());
  // Level and one flag per full hundred.
  SetText(textLv, LevelText(level));
  // Flags are numbered from 1 and the vector from 0, hence i + 1: level 250 has two full hundreds,
  // so indices 0 and 1 are shown and the other eight hidden.
  for (int i = 0; i < chara::kFlags; ++i) SetActive(imageFlags[static_cast<size_t>(i)], chara::FlagShown(level, i + 1));
  // Key, long name, picture.
  SetText(textCharaId, key);
  SetText(textName, CmnChara::GetLongName(CmnChara::COL_ID, key, lang));
  if (image) image->Image().path = CmnChara::GetImgName(CmnChara::COL_ID, key);
  // Affection: the gauge and, when full, the heart.
  const int64_t affection = m.Affection(key);
  if (imageLoveGauge) imageLoveGauge->Image().fillAmount = chara::GaugeFill(affection);
  // The object stays active and only its picture changes; the blank one clears the heart left by a
  // character shown earlier.
  if (imageHeartMax) imageHeartMax->Image().path = chara::HeartFull(affection) ? kHeartMaxPicture : chara::kBlankPicture;
  // The toggle's handler reads the key written above.
  if (toggleMainChara) engine::App::SetToggle(*toggleMainChara, !practice && chara::ValidMainChara(m.MainChara()) == key);
  // Abilities: the level each opens at, its orb kind and amount.
  const auto lv = CmnChara::mapOrbLv().find(key);
  const auto color = CmnChara::mapOrbColor().find(key);
  const auto count = CmnChara::mapOrbCount().find(key);
  // All three tables must hold the key. If one lacks it, all six rows are drawn as empty ones and
  // no end iterator is dereferenced.
  const bool known = lv != CmnChara::mapOrbLv().end() && color != CmnChara::mapOrbColor().end() &&
                     count != CmnChara::mapOrbCount().end();
  for (size_t j = 0; j < 6; ++j) {
    const chara::AbilityRow row =
        known ? chara::Ability(lv->second[j], static_cast<int>(color->second[j]), count->second[j], level, lang)
              : chara::Ability(-1, -1, 0, level, lang);
    // Empty rows are written too, because the dialog is reused and would otherwise keep the
    // previous character's abilities.
    SetText(textOrbLv[j], row.levelText);
    SetText(textOrbLvDesc[j], row.description);
    for (Node* t : {textOrbLv[j], textOrbLvDesc[j]})
      if (t) t->Text().color = row.unlocked ? kWhite : kGrey;
    if (imageOrbLv[j]) imageOrbLv[j]->Image().path = row.picture;
  }
  // Shown only once every part holds this character.
  SetActive(canvasDialog, true);
}

// ---------------------------------------------------------------- DialogBox, ShowCharaDetail

void DialogBox::Configure(engine::Fields& f) {
  f.Ref("canvasDialogBox", canvasDialogBox);
  f.Ref("gameManager", gameManager);
  f.Ref("canvasChara", canvasChara);
}

void DialogBox::Handlers(engine::TypeRegistration<DialogBox>& on) {
  on.On("onButtonYes", &DialogBox::onButtonYes)
      .On("onButtonNo", &DialogBox::onButtonNo);
}

void DialogBox::onButtonYes() {
  // The cue goes out before the box is hidden, and without a play controller the box still closes.
  if (PlayController* ctl = FindPlayController(gameManager)) ctl->Cue(TutorialCue::CharaDetailClosed, canvasChara);
  SetActive(canvasDialogBox, false);
}

// Closes without a cue, so this button does not report the detail as closed to the tutorial.
void DialogBox::onButtonNo() { SetActive(canvasDialogBox, false); }

void ShowCharaDetail::Configure(engine::Fields& f) { f.Ref("msgBox", msgBox); }

void ShowCharaDetail::Handlers(engine::TypeRegistration<ShowCharaDetail>& on) {
  on.On("onClick", &ShowCharaDetail::onClick);
}

void ShowCharaDetail::onClick() { SetActive(msgBox, true); }

}  // namespace orb
