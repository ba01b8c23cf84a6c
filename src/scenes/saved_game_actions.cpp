/*
 * Drives the saved-game screen of the current scene from outside it, calling the screen's own
 * Export or AskImport and then reading back its lastMessage.
 */
#include "scenes/saved_game_actions.h"

#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "settings/saved_games.h"

namespace orb {

namespace {

SavedGames* Find(engine::App& app) {
  engine::Scene* s = app.scene();
  engine::Node* n = s ? s->Find("CanvasSaveList") : nullptr;
  return n ? n->Get<SavedGames>() : nullptr;
}

}  // namespace

std::string ExportSave(engine::App& app, std::string& shown) {
  SavedGames* g = Find(app);
  // Without the screen nothing runs, and shown keeps its old value.
  if (!g) return "this scene has no saved-game screen";
  g->Export();
  shown = g->lastMessage();
  return "";
}

std::string AskImportSave(engine::App& app, const std::string& path, std::string& shown) {
  SavedGames* g = Find(app);
  if (!g) return "this scene has no saved-game screen";
  g->AskImport(path);
  shown = g->lastMessage();
  return "";
}

}  // namespace orb
