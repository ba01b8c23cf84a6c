/*
 * Handles the click that leaves a menu screen. What touches the play state (score, pictures, the
 * counted return, the tutorial cue) needs a controller found through gameManager; restoring the
 * sound and hiding the canvas go on without one.
 */
#include "ads/button_rtn.h"

#include "ads/interstitial_cadence.h"
#include "core/game_model.h"
#include "core/services.h"
#include "engine/app.h"
#include "engine/audio.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/scene_loader.h"
#include "platform/log.h"

namespace orb {

using engine::Node;

void ButtonRtn::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvas", canvas);
  f.Value("gameSoundShot", gameSoundShot);
}

void ButtonRtn::Handlers(engine::TypeRegistration<ButtonRtn>& on) {
  on.On("OnClick", &ButtonRtn::OnClick);
}

void ButtonRtn::OnClick() {
  GameServices& sv = Services(app());
  sv.log->Info("Return Button click!");
  PlayController* ctl = FindPlayController(gameManager);
  if (ctl) {
    GameModel& m = ctl->model();
    ctl->RefreshScoreText();
    ctl->ShowFacilityPictures();
    // Only the play scene's returns count toward the interstitial.
    if (!m.practice()) CountReturnForInterstitial(gameManager);
    ctl->Cue(TutorialCue::MenuReturned, canvas);
  }
  // The level-100 screen plays its own music; the others only turned it down.
  Node* parent = node().parent();
  // Decided by the parent's name: under CanvasLv100 the main clip is set and started again,
  // elsewhere the mixer moves to the gameSoundShot snapshot within 0.01 s.
  if (parent && parent->name == "CanvasLv100") {
    if (engine::AudioSource* bgm = ctl ? ctl->SourceBGM() : nullptr) {
      bgm->SetClip(ctl->MainMusic());
      bgm->Play();
    }
  } else {
    app().audio().mixer.TransitionTo(gameSoundShot, 0.01f);
  }
  if (canvas) canvas->SetActive(false);
}

}  // namespace orb
