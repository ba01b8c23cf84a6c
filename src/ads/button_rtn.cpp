#include "ads/button_rtn.h"

#include "ads/interstitial_cadence.h"
#include "core/game_manager.h"
#include "core/services.h"
#include "engine/app.h"
#include "engine/audio.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/scene_loader.h"
#include "facilities/facility_pictures.h"
#include "facilities/tutorial_hooks.h"
#include "platform/log.h"

namespace orb {

using engine::Node;

void ButtonRtn::Configure(engine::Fields& f) {
  f.Ref("canvas", canvas);
  f.Value("gameSoundShot", gameSoundShot);
}

void ButtonRtn::Start() { gameManager = scene().Find("GameManager"); }

void ButtonRtn::OnClick() {
  GameServices& sv = Services(app());
  sv.log->Info("Return Button click!");
  if (!gameManager) gameManager = scene().Find("GameManager");
  GameManager* gm = gameManager ? gameManager->Get<GameManager>() : nullptr;
  if (app().ActiveSceneName() == kTutorialSceneName) {
    if (TutorialControllerHooks* t = FindTutorialController(scene())) t->RefreshScoreText();
    Node* canvasGame = scene().Find("CanvasGame");
    Node* touch = canvasGame ? canvasGame->FindDescendant("ImageTouchScreen") : nullptr;
    if (canvasGame)
      if (Node* toro = canvasGame->FindDescendant("ImageFcltToro1")) toro->SetActive(true);
    if (touch) touch->SetActive(true);
    AdvanceTutorialScript(touch);
  } else if (gm) {
    gm->RefreshScoreText();
    dispFacility(scene(), *sv.prefs);
    CountReturnForInterstitial(app());
  }
  // The level-100 screen plays its own music; the others only turned it down.
  Node* parent = node().parent();
  if (parent && parent->name == "CanvasLv100") {
    if (gm && gm->audioSourceBGM) {
      gm->audioSourceBGM->SetClip(gm->BGM_main);
      gm->audioSourceBGM->Play();
    }
  } else {
    app().audio().mixer.TransitionTo(gameSoundShot, 0.01f);
  }
  if (canvas) canvas->SetActive(false);
}

}  // namespace orb
