/*
 * Two tutorial buttons that switch scenes: one leaves for the game after recording the first-play
 * flag, the other opens the tutorial and writes no preference.
 */
#include "tutorial/button_skip.h"

#include "core/keys.h"
#include "core/services.h"
#include "engine/app.h"
#include "engine/scene_loader.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace orb {

void ButtonSkip::Handlers(engine::TypeRegistration<ButtonSkip>& on) {
  on.On("onClick", &ButtonSkip::onClick);
}

void ButtonSkip::onClick() {
  GameServices& sv = Services(app());
  sv.log->Info("Skip Button click!");
  sv.prefs->SetInt(Prefs::KEY_FIRST_PLAY, 1);
  // Flushed before the scene change, so the flag is already handed to storage when the game scene
  // loads.
  sv.prefs->Flush();
  app().LoadScene("GameScene");
}

void ButtonTutorial::Handlers(engine::TypeRegistration<ButtonTutorial>& on) {
  on.On("onClick", &ButtonTutorial::onClick);
}

void ButtonTutorial::onClick() {
  Services(app()).log->Info("Tutorial Button click!");
  app().LoadScene("TutorialScene");
}

}  // namespace orb
