/*
 * Registers the behaviours of the menu screens by name, and implements ButtonHide, a small widget
 * that switches off another node. ButtonHide gets its node in Configure and its click through
 * Handlers; OnClick then acts on that node. ButtonHide itself is registered in game_registry.cpp,
 * not here.
 */
#include "scenes/menu_behaviours.h"

#include "ads/button_rtn.h"
#include "characters/chara_list.h"
#include "characters/main_chara.h"
#include "data/lang.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene_loader.h"
#include "facilities/facility_screen.h"
#include "lv100/lv100_screen.h"
#include "settings/config.h"
#include "settings/saved_games.h"

namespace orb {

// These names are what scene files refer to, so a class can be renamed freely only if its string
// stays.
void RegisterMenuBehaviours(engine::BehaviourRegistry& r) {
  // Facility screen.
  r.Register<ButtonMenu>("ButtonMenu");
  r.Register<ScrollController>("ScrollController");
  r.Register<ButtonFclty>("ButtonFclty");
  // The menus' return button.
  r.Register<ButtonRtn>("ButtonRtn");
  // Character list, its detail and the main character.
  r.Register<ButtonChara>("ButtonChara");
  r.Register<ScrollControllerChara>("ScrollControllerChara");
  r.Register<CharaRow>("CharaRow");
  r.Register<ButtonScrollCharaOrder>("ButtonScrollCharaOrder");
  r.Register<ButtonSd>("ButtonSd");
  r.Register<CharaDetail>("CharaDetail");
  r.Register<DialogBox>("DialogBox");
  r.Register<ShowCharaDetail>("ShowCharaDetail");
  r.Register<ToggleMainChara>("ToggleMainChara");
  r.Register<CharaManager>("CharaManager");
  // Level-100 rewards.
  r.Register<ButtonLv100>("ButtonLv100");
  r.Register<CanvasLv100>("CanvasLv100");
  r.Register<ButtonLv100Chara>("ButtonLv100Chara");
  // Settings panel.
  r.Register<Config>("Config");
  r.Register<ButtonConfig>("ButtonConfig");
  r.Register<ButtonPolicy>("ButtonPolicy");
  // Local backups, export and import, from the settings panel.
  r.Register<SavedGames>("SavedGames");
  r.Register<SaveRowButton>("SaveRowButton");
}

// Until this runs target is nullptr, and a click does nothing.
void ButtonHide::Configure(engine::Fields& f) { f.Ref("target", target); }

void ButtonHide::Handlers(engine::TypeRegistration<ButtonHide>& on) {
  on.On("OnClick", &ButtonHide::OnClick);
}

// Nobody is notified of the hiding. StartupNotice, for one, notices that its box was closed by
// testing activeSelf() in its next Update. Showing the node again is left to other code.
void ButtonHide::OnClick() {
  if (target) target->SetActive(false);
}

}  // namespace orb
