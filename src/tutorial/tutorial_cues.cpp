#include "tutorial/tutorial_cues.h"

#include "engine/node.h"
#include "tutorial/tutorial_hooks.h"

namespace orb {

namespace {

// The practice score at which the taps on the main character have done their part.
constexpr int64_t kTapLessonScore = 100;

// Shows the copy's touch area and runs the script's step there.
void ShowAndAdvance(TutorialScriptHooks* s) {
  if (!s) return;
  if (engine::Node* touch = s->touchArea()) touch->SetActive(true);
  s->touchScreen();
}

}  // namespace

void PlayTutorialCue(const TutorialCueTargets& t, TutorialCue cue, engine::Node* screen) {
  TutorialScriptHooks* here = ScriptOn(t.scripts, screen);
  TutorialScriptHooks* play = ScriptOn(t.scripts, t.canvasGame);
  switch (cue) {
    case TutorialCue::FacilityBought:
      // The menu shows its message again; the script goes on from its touch area.
      if (here) here->ShowBox();
      break;
    case TutorialCue::MenuReturned:
      if (t.lantern) t.lantern->SetActive(true);
      ShowAndAdvance(play);
      break;
    case TutorialCue::GachaClosed:
      ShowAndAdvance(play);
      break;
    case TutorialCue::TicketBought:
    case TutorialCue::OneDrawFinished:
      if (here) here->touchScreen();
      break;
    case TutorialCue::CharaDetailClosed:
      ShowAndAdvance(here);
      break;
    case TutorialCue::MainCharaChanged:
      if (screen && screen->ActiveInHierarchy()) ShowAndAdvance(here);
      break;
    case TutorialCue::MainCharaTapped:
      // The taps on the character are over once they bring the practice score back.
      if (play && t.score >= kTapLessonScore) play->touchScreen();
      break;
  }
}

}  // namespace orb
