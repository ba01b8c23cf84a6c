/*
 * Binds the behaviour names that scene files use to C++ classes, and their handler names to
 * methods of those classes. RegisterMenuBehaviours fills the registry it is given: a Register call
 * ties one name to one class, and the On calls chained to it add that class's handlers. The names
 * are plain strings that the compiler cannot check against the scene files, so a renamed class or
 * method must keep its string here or have the scene files changed with it. ButtonHide has its own
 * methods defined here: Configure binds the node that OnClick later hides.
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

void RegisterMenuBehaviours(engine::BehaviourRegistry& r) {
  // Facility screen.
  r.Register<ButtonMenu>("ButtonMenu")
      .On("OnClick", &ButtonMenu::OnClick);
  // With no On call, a scene file can attach this behaviour but has no handler name to call on it.
  // The same holds for the other bare registrations below.
  r.Register<ScrollController>("ScrollController");
  r.Register<ButtonFclty>("ButtonFclty")
      .On("OnClick", &ButtonFclty::OnClick);
  // The menus' return button.
  r.Register<ButtonRtn>("ButtonRtn")
      .On("OnClick", &ButtonRtn::OnClick);
  // Character list, its detail and the main character.
  r.Register<ButtonChara>("ButtonChara")
      .On("OnClick", &ButtonChara::OnClick);
  r.Register<ScrollControllerChara>("ScrollControllerChara");
  r.Register<CharaRow>("CharaRow");
  r.Register<ButtonScrollCharaOrder>("ButtonScrollCharaOrder")
      .On("OnClick", &ButtonScrollCharaOrder::OnClick);
  // The handler string is "onClick" here, unlike the "OnClick" of the buttons above; it follows
  // the method's own spelling.
  r.Register<ButtonSd>("ButtonSd")
      .On("onClick", &ButtonSd::onClick);
  r.Register<CharaDetail>("CharaDetail");
  r.Register<DialogBox>("DialogBox")
      .On("onButtonYes", &DialogBox::onButtonYes)
      .On("onButtonNo", &DialogBox::onButtonNo);
  r.Register<ShowCharaDetail>("ShowCharaDetail")
      .On("onClick", &ShowCharaDetail::onClick);
  r.Register<ToggleMainChara>("ToggleMainChara")
      .On("changeToggle", &ToggleMainChara::changeToggle);
  r.Register<CharaManager>("CharaManager")
      .On("tapChara", &CharaManager::tapChara);
  // Level-100 rewards.
  r.Register<ButtonLv100>("ButtonLv100")
      .On("OnClick", &ButtonLv100::OnClick);
  r.Register<CanvasLv100>("CanvasLv100")
      .On("OnClickHelpButton", &CanvasLv100::OnClickHelpButton)
      .On("OnClickHelpScreen", &CanvasLv100::OnClickHelpScreen);
  r.Register<ButtonLv100Chara>("ButtonLv100Chara")
      .On("OnClick", &ButtonLv100Chara::OnClick);
  // Settings panel.
  r.Register<Config>("Config")
      .On("SetBGM", &Config::SetBGM)
      .On("SetSE", &Config::SetSE)
      .On("SetMaster", &Config::SetMaster)
      .On("ChangeLanguage", &Config::ChangeLanguage)
      .On("ChangeToggleDisableOrbAnime", &Config::ChangeToggleDisableOrbAnime)
      .On("ChangeToggleOrbOne", &Config::ChangeToggleOrbOne)
      .On("ButtonRtn", &Config::ButtonRtn);
  r.Register<ButtonConfig>("ButtonConfig")
      .On("OnClick", &ButtonConfig::OnClick);
  r.Register<ButtonPolicy>("ButtonPolicy")
      .On("OnClick", &ButtonPolicy::OnClick);
  // Local backups, export and import, from the settings panel.
  r.Register<SavedGames>("SavedGames")
      .On("ShowBackups", &SavedGames::ShowBackups)
      .On("ShowImports", &SavedGames::ShowImports)
      .On("Export", &SavedGames::Export)
      .On("Close", &SavedGames::Close)
      .On("Yes", &SavedGames::Yes)
      .On("No", &SavedGames::No);
  r.Register<SaveRowButton>("SaveRowButton")
      .On("OnClick", &SaveRowButton::OnClick);
}

void ButtonHide::Configure(engine::Fields& f) { f.Ref("target", target); }

void ButtonHide::OnClick() {
  // Without a target the click does nothing. Hiding is one-way: a second click leaves the node
  // hidden, and showing it again is up to other code.
  if (target) target->SetActive(false);
}

}  // namespace orb
