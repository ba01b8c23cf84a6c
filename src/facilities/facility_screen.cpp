#include "facilities/facility_screen.h"

#include <algorithm>

#include "core/encodings.h"
#include "core/game_manager.h"
#include "core/game_model.h"
#include "core/keys.h"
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

constexpr const char* kKindNames[kOrbKindCount] = {"Blue", "Green", "Purple", "Red", "Silver", "Gold"};
// The respawn times before any character shortens them; the tutorial shows these.
constexpr int kBaseRespawnSeconds[kOrbKindCount] = {3, 30, 300, 3600, 21600, 43200};
// The level-up effect sits half a unit (of 100 canvas pixels) right of the picture's centre.
constexpr float kEffectOffsetX = 50;
constexpr float kEffectLife = 1;
constexpr float kMixSeconds = 0.01f;
// What the list fills in each row it makes.
constexpr const char* kRowParts[] = {"txtId", "txtName", "txtLv", "Image", "ImageOrb", "txtCost", "TextAddProd", "Button"};


void SetText(Node* n, const std::string& s) {
  if (n) n->Text().text = s;
}

std::string ScoreText(int64_t score) { return "P：" + FormatN0(score); }

// The menu's own score label ("ImageUIBack"/"TextScore"; the play screen has one too).
constexpr const char* kMenuScorePath = "ImageUIBack/TextScore";

void SetMenuScore(Node* label, int64_t score) { SetText(label, ScoreText(score)); }

void SetInteractable(Node* b, bool on) {
  if (b && b->button) b->button->interactable = on;
}

int ClampLevel(int level) { return std::clamp(level, 0, kFacilityMaxLevel); }

// Price of the level after `level`, -1 at the top.
int64_t NextCost(int index, int level) {
  return CmnCostTable::ByIndex(index)[static_cast<size_t>(ClampLevel(level) + 1)];
}

int64_t Score(Node* gameManager) {
  PlayController* c = FindPlayController(gameManager);
  return c ? c->model().Score() : 0;
}

ScrollController* ListOf(Node* content) { return content ? content->Get<ScrollController>() : nullptr; }

}  // namespace

std::string FacilityLevelText(int level) { return level <= 0 ? "Lv.-" : "Lv." + std::to_string(level); }

std::string FacilityCaption(int level, int64_t nextCost) {
  return level >= kFacilityMaxLevel || nextCost < 0 ? "-" : FormatN0(nextCost);
}

std::string FacilityAddProdText(int level, int32_t addProd) {
  return level >= kFacilityMaxLevel ? "P:-" : "P:+" + FormatN0(addProd);
}

float LevelUpGachaVol(float volSe) { return std::min(volSe + 8.f, 20.f); }

// ---------------------------------------------------------------- ButtonMenu

void ButtonMenu::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasMenu", canvasMenu);
  f.Value("gameSoundShot", gameSoundShot);
  f.Value("optionSoundShot", optionSoundShot);
  f.ChildOf(canvasMenu, kMenuScorePath, menuScore);
  f.ChildOf(canvasMenu, "Content", content);
}

void ButtonMenu::Handlers(engine::TypeRegistration<ButtonMenu>& on) {
  on.On("OnClick", &ButtonMenu::OnClick);
}

void ButtonMenu::OnClick() {
  Services(app()).log->Info("Menu Button click!");
  // The score as the menu opens.
  const int64_t score = Score(gameManager);
  SetMenuScore(menuScore, score);
  // Music a little down while a menu is open.
  app().audio().mixer.TransitionTo(optionSoundShot, kMixSeconds);
  // Button states; the first opening builds the list with them instead.
  if (ScrollController* list = ListOf(content); list && list->built()) list->ApplyEnablingRule(score);
  // Shown last, with everything on it already right.
  if (canvasMenu) canvasMenu->SetActive(true);
}

// ---------------------------------------------------------------- ScrollController

void ScrollController::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasMenu", canvasMenu);
  for (int k = 0; k < kOrbKindCount; ++k) f.Ref(("TextProdOrb" + std::string(kKindNames[k])).c_str(), textProdOrb[k]);
  f.Tmpl("rowTemplate", rowTemplate);
  f.Value("rowHeight", rowHeight);
  f.ChildOf(canvasMenu, kMenuScorePath, menuScore);
  for (int k = 0; k < kOrbKindCount; ++k)
    f.ChildOf(canvasMenu, ("ImageOrb" + std::string(kKindNames[k]) + "/Text").c_str(), badges[k]);
  for (const char* part : kRowParts) f.Needs(rowTemplate, part);
  f.Needs(rowTemplate, "Button/Text");
}

GameModel* ScrollController::Model() const {
  PlayController* c = FindPlayController(gameManager);
  return c ? &c->model() : nullptr;
}

int32_t ScrollController::Production(ORB_KIND kind) const {
  const GameModel* m = Model();
  return m ? CmnFacility::getProdOrb(m->view(), kind) : 0;
}

Node* ScrollController::Badge(ORB_KIND kind) const { return badges[static_cast<size_t>(kind)]; }

void ScrollController::Start() {
  const GameModel* m = Model();
  if (!m) {
    Services(app()).log->Error("facility list: no play controller on " + (gameManager ? gameManager->Path() : "-"));
    return;
  }
  // Information panel: each kind's production and capacity.
  DispProdLabels();
  DispMaxOrb(false);
  // Rows in list order, at the model's levels (the tutorial's are all 0).
  for (int i = 0; i < kFacilityCount; ++i) {
    const CmnFacility::Info& info = CmnFacility::Catalogue()[i];
    const int level = ClampLevel(m->FacilityLevel(info.key));
    DispNode(info.key, level, info.listPicture, NextCost(i, level), i);
  }
  node().size.y = rowHeight * kFacilityCount;
  // The rows were enabled against the stored score, which can lag behind
  // the score in play (a tap on the main character stores it only later);
  // the player must be able to buy what the screen's own label shows.
  ApplyEnablingRule(m->Score());
}

void ScrollController::DispNode(const std::string& fcltyId, int level, const std::string& png, int64_t nextCost,
                                int i) {
  GameServices& sv = Services(app());
  const int index = CmnFacility::IndexOf(fcltyId);
  if (!rowTemplate || index < 0 || i < 0 || i >= kFacilityCount) {
    sv.log->Error("facility row " + std::to_string(i) + " (" + fcltyId + ") cannot be built");
    return;
  }
  level = ClampLevel(level);
  // The stored score decides the first enabled states.
  const GameModel* m = Model();
  const int64_t score = m ? ReadInt64(m->view(), GameManager::KEY_SCORE, GameManager::DEF_SCORE, 0, *sv.log) : 0;
  // The row, placed under the ones before it.
  Node* row = scene().Instantiate(*rowTemplate, &node());
  if (!row) return;
  row->anchor = {0.5f, 1};
  row->pivot = {0.5f, 1};
  row->position = {0, -rowHeight * static_cast<float>(i), 0};
  Node* btn = row->FindDescendant("Button");
  if (ButtonFclty* b = btn ? btn->Get<ButtonFclty>() : nullptr) {
    b->gameManager = gameManager;
    b->canvasMenu = canvasMenu;
    b->list = this;
  }
  // Key, name, level, picture.
  SetText(row->FindDescendant("txtId"), fcltyId);
  SetText(row->FindDescendant("txtName"), CmnFacility::getFcltyName(fcltyId, app().Shared<LangState>().language));
  SetText(row->FindDescendant("txtLv"), FacilityLevelText(level));
  if (Node* pic = row->FindDescendant("Image")) pic->Image().path = png;
  // Production now and what the next level adds.
  const CmnProdTable::Table& prod = CmnProdTable::ByIndex(index);
  const int32_t p = prod[static_cast<size_t>(level)];
  int32_t gain = 0;
  if (level < kFacilityMaxLevel) {
    gain = prod[static_cast<size_t>(level + 1)] - p;
    if (Node* orb = row->FindDescendant("ImageOrb")) {
      orb->Image().path = OrbKindPicture(CmnFacility::Catalogue()[index].kind);
      orb->Image().color = {1, 1, 1, 1};
      if (i == 0) ImageOrb = orb;
    }
  }
  // Texts and the first enabled state.
  SetText(row->FindDescendant("txtCost"), "+" + FormatN0(p));
  SetText(row->FindDescendant("TextAddProd"), FacilityAddProdText(level, gain));
  if (btn) {
    SetText(btn->FindDescendant("Text"), FacilityCaption(level, nextCost));
    if (level >= kFacilityMaxLevel || nextCost < 0) SetInteractable(btn, false);
    else if (score < nextCost) SetInteractable(btn, false);
  }
  // Kept for the enabling rule, which runs over every row's button.
  buttons[static_cast<size_t>(i)] = btn;
}

void ScrollController::ApplyEnablingRule(int64_t score, bool afterPurchase) {
  const GameModel* m = Model();
  if (!m) return;
  for (int i = 0; i < kFacilityCount; ++i) {
    const int64_t next = NextCost(i, m->FacilityLevel(CmnFacility::Catalogue()[i].key));
    SetInteractable(buttons[static_cast<size_t>(i)], m->FacilityRowUsable(i, next >= 0 && score >= next, afterPurchase));
  }
}

void ScrollController::DispProdLabels() {
  const Language lang = app().Shared<LangState>().language;
  const GameModel* m = Model();
  for (int k = 0; k < kOrbKindCount; ++k) {
    const int seconds = m ? m->tiers().timeOrb[k] : kBaseRespawnSeconds[k];
    SetText(textProdOrb[k], ":" + FormatN0(Production(static_cast<ORB_KIND>(k))) + " / " +
                                CmnChara::formatTimeFromSeconds(seconds, lang));
  }
}

void ScrollController::DispMaxOrb(bool fresh) {
  GameModel* m = Model();
  if (!m) return;
  // A kind whose first facility was just built starts to appear at once.
  if (fresh) m->CapacitiesChanged();
  // Capacities computed from the levels stand as they are; the tutorial's
  // are fixed, so there only a kind that produces shows one.
  const bool computed = fresh && !m->practice();
  for (int k = 0; k < kOrbKindCount; ++k) {
    const auto kind = static_cast<ORB_KIND>(k);
    const int shown = computed || Production(kind) != 0 ? m->tiers().maxOrb[k] : 0;
    SetText(Badge(kind), std::to_string(shown));
  }
}

// ---------------------------------------------------------------- ButtonFclty

void ButtonFclty::Configure(engine::Fields& f) {
  f.Ref("imageFclty", imageFclty);
  f.Ref("txtId", txtId);
  f.Ref("txtLv", txtLv);
  f.Ref("txtName", txtName);
  f.Ref("txtCost", txtCost);
  f.Ref("txtAddProd", txtAddProd);
  f.Ref("button", button);
  f.Tmpl("levelUpEffect", levelUpEffect);
  f.Value("levelUpSE", levelUpSE);
  f.Value("gameSoundShot", gameSoundShot);
  f.Value("optionSoundShot", optionSoundShot);
  f.Value("gachaSoundShot", gachaSoundShot);
}

void ButtonFclty::Start() {
  // The three shared players; the play screen's controller holds the same ones.
  engine::AudioSystem& audio = app().audio();
  PlayController* c = FindPlayController(gameManager);
  audioSourceSE = c && c->SourceSE() ? c->SourceSE() : &audio.Source("SE", "SE");
  audioSourceBGM = c && c->SourceBGM() ? c->SourceBGM() : &audio.Source("BGM", "BGM");
  audioSourceGacha = c && c->SourceGacha() ? c->SourceGacha() : &audio.Source("Gacha", "Gacha");
  audioMixer = &audio.mixer;
}

ScrollController* ButtonFclty::List() const { return list; }

void ButtonFclty::Handlers(engine::TypeRegistration<ButtonFclty>& on) {
  on.On("OnClick", &ButtonFclty::OnClick);
}

void ButtonFclty::OnClick() {
  GameServices& sv = Services(app());
  sv.log->Info("Lv.UP Button click!");
  if (!started()) Start();  // pressed in the frame the row was made
  ScrollController* list = List();
  PlayController* ctl = FindPlayController(gameManager);
  if (!ctl) {
    sv.log->Error("Lv.UP: no play controller");
    return;
  }
  GameModel& m = ctl->model();
  // The score as it stands.
  const int64_t S = m.Score();
  // This purchase's price, and the price and gain of the one after it.
  const std::string key = txtId && txtId->text ? txtId->text->text : std::string();
  const int index = CmnFacility::IndexOf(key);
  bool bought = false;
  if (index < 0) {
    sv.log->Warn("Lv.UP: \"" + key + "\" is not a facility");
  } else {
    const int L = ClampLevel(m.FacilityLevel(key));
    if (L < kFacilityMaxLevel) {
      const CmnCostTable::Table& cost = CmnCostTable::ByIndex(index);
      const CmnProdTable::Table& prod = CmnProdTable::ByIndex(index);
      const int64_t price = cost[static_cast<size_t>(L + 1)];
      const int64_t nextCost = cost[static_cast<size_t>(L + 2)];
      const int32_t addProd =
          L + 1 < kFacilityMaxLevel ? prod[static_cast<size_t>(L + 2)] - prod[static_cast<size_t>(L + 1)] : 0;
      bought = UpdateNode(S, key, price, nextCost, addProd);
    }
  }
  // The purchase is already durable (level and score in one commit);
  // the score on both screens.
  ctl->RefreshScoreText();
  if (list) SetMenuScore(list->menuScore, m.Score());
  // Information panel, with the capacities computed anew.
  if (list) {
    list->DispProdLabels();
    list->DispMaxOrb(true);
  }
  if (bought) ctl->Cue(TutorialCue::FacilityBought, canvasMenu);
}

bool ButtonFclty::UpdateNode(int64_t score, const std::string& keyFclt, int64_t cost, int64_t nextCost,
                             int32_t addProd) {
  // Not enough points (or nothing left to buy): nothing changes.
  const int index = CmnFacility::IndexOf(keyFclt);
  PlayController* ctl = FindPlayController(gameManager);
  if (!ctl || index < 0 || cost < 0 || score < cost) return false;
  GameModel& m = ctl->model();
  // Pay and take the level, as one change.
  if (!m.BuyFacilityLevel(keyFclt, cost)) return false;
  const int newLevel = ClampLevel(m.FacilityLevel(keyFclt));
  const int32_t production = CmnFacility::getProdPointByKey(m.view(), keyFclt);
  // The row, as a fresh row at the new level reads.
  ShowRow(newLevel, production, nextCost, addProd);
  // Effect on the facility's picture.
  if (levelUpEffect && imageFclty) {
    if (Node* fx = scene().Instantiate(*levelUpEffect, imageFclty)) {
      fx->position = {kEffectOffsetX, 0, 0};
      scene().Destroy(fx, kEffectLife);
    }
  }
  // Every row against the new score.
  if (ScrollController* list = List()) list->ApplyEnablingRule(m.Score(), true);
  // Sound last, once the purchase has landed.
  PlayLevelUp();
  return true;
}

void ButtonFclty::ShowRow(int level, int32_t production, int64_t nextCost, int32_t addProd) {
  SetText(txtLv, FacilityLevelText(level));
  SetText(txtCost, "+" + FormatN0(production));
  if (button) SetText(button->FindDescendant("Text"), FacilityCaption(level, nextCost));
  SetText(txtAddProd, FacilityAddProdText(level, addProd));
}

void ButtonFclty::PlayLevelUp() {
  const platform::PrefStore& prefs = *Services(app()).prefs;
  if (audioMixer) audioMixer->SetFloat("GachaVol", LevelUpGachaVol(ReadVolumeDb(prefs, Prefs::KEY_VOL_SE, Prefs::DEF_VOL_SE)));
  if (audioSourceGacha) audioSourceGacha->PlayOneShot(levelUpSE);
}

}  // namespace orb
