#pragma once
// What the tutorial does when a shared screen gives its controller a cue
// (core/game_model.h, TutorialCue): which tutorial touch area and message box
// show, and on which screen the script takes its next step.
#include <cstdint>
#include <vector>

#include "core/game_model.h"

namespace orb::engine {
class Node;
}  // namespace orb::engine

namespace orb {

class TutorialScriptHooks;

// What the cues act on, as the tutorial's controller declares it.
struct TutorialCueTargets {
  // The play screen and its lantern picture, shown when a menu closes.
  engine::Node* canvasGame = nullptr;
  engine::Node* lantern = nullptr;
  // Every screen's copy of the script.
  std::vector<TutorialScriptHooks*> scripts;
  // The practice score as the cue finds it.
  int64_t score = 0;
};

// `screen` is the screen the cue came from (the facility menu, the gacha
// dialog, the character list or its detail dialog); cues that hand the
// script back to the play screen run it on the play screen's copy.
void PlayTutorialCue(const TutorialCueTargets& targets, TutorialCue cue, engine::Node* screen);

}  // namespace orb
