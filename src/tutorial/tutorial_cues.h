#pragma once
// What the tutorial does when a shared screen gives its controller a cue
// (core/game_model.h, TutorialCue): which tutorial touch area and message box
// show, and on which screen the script takes its next step.
#include "core/game_model.h"

namespace orb::engine {
class Node;
class Scene;
}  // namespace orb::engine

namespace orb {

// `screen` is the screen the cue came from (the facility menu, the gacha
// dialog, the character list or its detail dialog); cues that hand the
// script back to the play screen find "CanvasGame" themselves.
void PlayTutorialCue(engine::Scene& scene, TutorialCue cue, engine::Node* screen);

}  // namespace orb
