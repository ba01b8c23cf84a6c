#pragma once
// What reaches the play scene's saved-game screens from outside a tap: the
// runner's `export` and `import` commands (the settings panel's "Export
// save" button, and the "Import save" list's button for one file), and what
// the browser's page hands back: the file the player picked, and how long
// the browser keeps the saved game.
#include <cstdint>
#include <string>

namespace orb::engine {
class App;
}

namespace orb {

enum class SaveKeeping : int;

// "" when the play scene's saved-game screen was found; `shown` gets what the
// player is told (the notice, or the question asked before an import).
std::string ExportSave(engine::App& app, std::string& shown);
std::string AskImportSave(engine::App& app, const std::string& path, std::string& shown);
// The file the player picked (SavedGames::AskPickedImport).
std::string AskPickedImport(engine::App& app, const std::string& name, const std::string& path, uint64_t size,
                            const std::string& why, std::string& shown);
// Keeps `keeping` for every screen, and the settings panel shows it at once
// if the scene has one.
void SetSaveKeeping(engine::App& app, SaveKeeping keeping);

}  // namespace orb
