#include "tutorial/tutorial_cues.h"

#include "engine/node.h"
#include "engine/scene.h"
#include "tutorial/tutorial_hooks.h"

namespace orb {

namespace {

engine::Node* TouchArea(engine::Node* screen) { return screen ? screen->FindDescendant("ImageTouchScreen") : nullptr; }

// The practice score at which the taps on the main character have done their part.
constexpr int64_t kTapLessonScore = 100;

void Show(engine::Node* n) {
  if (n) n->SetActive(true);
}

// Shows the screen's touch area and runs the script's step there.
void ShowAndAdvance(engine::Node* screen) {
  engine::Node* touch = TouchArea(screen);
  Show(touch);
  AdvanceTutorialScript(touch);
}

}  // namespace

void PlayTutorialCue(engine::Scene& scene, TutorialCue cue, engine::Node* screen) {
  engine::Node* canvasGame = scene.Find("CanvasGame");
  switch (cue) {
    case TutorialCue::FacilityBought:
      // The menu shows its own message; the script goes on from its touch area.
      if (screen) Show(screen->FindDescendant("ImageTutorialMsgBox"));
      Show(TouchArea(screen));
      break;
    case TutorialCue::MenuReturned:
      if (canvasGame) Show(canvasGame->FindDescendant("ImageFcltToro1"));
      ShowAndAdvance(canvasGame);
      break;
    case TutorialCue::GachaClosed:
      ShowAndAdvance(canvasGame);
      break;
    case TutorialCue::TicketBought:
    case TutorialCue::OneDrawFinished:
      AdvanceTutorialScript(TouchArea(screen));
      break;
    case TutorialCue::CharaDetailClosed:
      ShowAndAdvance(screen);
      break;
    case TutorialCue::MainCharaChanged:
      if (screen && screen->ActiveInHierarchy()) ShowAndAdvance(screen);
      break;
    case TutorialCue::MainCharaTapped:
      if (PlayController* ctl = FindPlayController(scene.Find("GameManager"));
          ctl && ctl->model().Score() >= kTapLessonScore)
        AdvanceTutorialScript(TouchArea(canvasGame));
      break;
  }
}

}  // namespace orb
