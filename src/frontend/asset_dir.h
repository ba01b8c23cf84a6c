#pragma once
// Where the game's pictures and sounds are, found from the binary's own
// location so that a build tree and an installed copy both run from anywhere.
#include <string>

namespace orb::frontend {

// The assets folder beside this binary: the installed layout
// (<bin>/../share/orbshrine/assets) or a build tree's `assets` link.
// "" when neither holds the game's pictures; `looked` then lists the folders tried.
std::string FindAssetDir(std::string* looked = nullptr);

}  // namespace orb::frontend
