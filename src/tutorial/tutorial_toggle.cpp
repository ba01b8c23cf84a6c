#include "tutorial/tutorial_toggle.h"

#include "core/game_model.h"
#include "core/services.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene_loader.h"
#include "platform/log.h"

namespace orb {

void Tutorial_ToggleMainChara::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasDialog", canvasDialog);
  f.Ref("toggle", toggle);
  f.Ref("textCharaId", textCharaId);
  f.Ref("imageBonz", imageBonz);
}

void Tutorial_ToggleMainChara::Handlers(engine::TypeRegistration<Tutorial_ToggleMainChara>& on) {
  on.On("changeToggle", &Tutorial_ToggleMainChara::changeToggle);
}

void Tutorial_ToggleMainChara::changeToggle() {
  Services(app()).log->Info("Tutorial main character toggle changed");
  // When no play controller is found, the change is only logged.
  if (PlayController* ctl = FindPlayController(gameManager)) ctl->Cue(TutorialCue::MainCharaChanged, canvasDialog);
}

}  // namespace orb
