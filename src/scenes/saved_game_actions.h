#pragma once
// What the runner's `export` and `import` commands do: the settings panel's
// "Export save" button, and the "Import save" list's button for one file.
#include <string>

namespace orb::engine {
class App;
}

namespace orb {

// "" when the play scene's saved-game screen was found; `shown` gets what the
// player is told (the notice, or the question asked before an import).
std::string ExportSave(engine::App& app, std::string& shown);
std::string AskImportSave(engine::App& app, const std::string& path, std::string& shown);

}  // namespace orb
