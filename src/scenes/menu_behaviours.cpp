#include "scenes/menu_behaviours.h"

#include "ads/button_rtn.h"
#include "engine/node.h"
#include "engine/scene_loader.h"
#include "facilities/facility_screen.h"
#include "settings/config.h"

namespace orb {

void RegisterMenuBehaviours(engine::BehaviourRegistry& r) {
  // Facility screen.
  r.Register<ButtonMenu>("ButtonMenu");
  r.On<ButtonMenu>("ButtonMenu", "OnClick", &ButtonMenu::OnClick);
  r.Register<ScrollController>("ScrollController");
  r.Register<ButtonFclty>("ButtonFclty");
  r.On<ButtonFclty>("ButtonFclty", "OnClick", &ButtonFclty::OnClick);
  // The menus' return button.
  r.Register<ButtonRtn>("ButtonRtn");
  r.On<ButtonRtn>("ButtonRtn", "OnClick", &ButtonRtn::OnClick);
  // Settings panel.
  r.Register<Config>("Config");
  r.On<Config>("Config", "SetBGM", &Config::SetBGM);
  r.On<Config>("Config", "SetSE", &Config::SetSE);
  r.On<Config>("Config", "SetMaster", &Config::SetMaster);
  r.On<Config>("Config", "ChangeLanguage", &Config::ChangeLanguage);
  r.On<Config>("Config", "ChangeToggleDisableOrbAnime", &Config::ChangeToggleDisableOrbAnime);
  r.On<Config>("Config", "ChangeToggleOrbOne", &Config::ChangeToggleOrbOne);
  r.On<Config>("Config", "ButtonRtn", &Config::ButtonRtn);
  r.Register<ButtonConfig>("ButtonConfig");
  r.On<ButtonConfig>("ButtonConfig", "OnClick", &ButtonConfig::OnClick);
  r.Register<ButtonPolicy>("ButtonPolicy");
  r.On<ButtonPolicy>("ButtonPolicy", "OnClick", &ButtonPolicy::OnClick);
}

void ButtonHide::Configure(engine::Fields& f) { f.Ref("target", target); }

void ButtonHide::OnClick() {
  if (target) target->SetActive(false);
}

}  // namespace orb
