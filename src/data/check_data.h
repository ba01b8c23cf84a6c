#pragma once
// `orbshrine --check-data`: validates the content the game ships with (the
// roster, ability and tutorial-line files built into the binary, the facility tables) and
// that every picture the data names exists under assetDir as <path>.svg or
// <path>.png. Returns the problems as "file:line: message", first problem
// first; empty means the content is sound.
#include <string>
#include <vector>

namespace orb {

std::vector<std::string> CheckGameData(const std::string& assetDir);

// "" when assetDir is a folder the checks can read; otherwise one line naming
// the folder and the reason (a missing folder, no permission, a symlink loop).
std::string AssetFolderProblem(const std::string& assetDir);

}  // namespace orb
