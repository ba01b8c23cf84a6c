#pragma once
// Everything the game registers in a fresh App: its behaviours by scene-file
// name with their handlers, the animation controllers, and its two scenes
// ("GameScene" is number 0, then "TutorialScene"), built from the scene files
// compiled into the binary.
#include <string>
#include <vector>

namespace orb::engine {
class App;
}

namespace orb {

void RegisterGame(engine::App& app);
// Builds every scene and template in a scratch App and lists what is broken,
// including every picture ("Images/...") and sound ("Sounds/...") the scene
// files name that has no file under assetDir.
std::vector<std::string> CheckScenes(const std::string& assetDir);

}  // namespace orb
