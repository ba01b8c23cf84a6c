/*
 * Passes requests on to a behaviour found on a named node of the current scene. The save functions
 * share one path: find SavedGames, call it, then copy its lastMessage() into `shown`. Without that
 * screen they return kNoScreen and leave `shown` untouched.
 */
#include "scenes/saved_game_actions.h"

#include "core/services.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "settings/config.h"
#include "settings/saved_games.h"

namespace orb {

namespace {

// Gives nullptr when there is no scene, no node of that name, or no T on the node.
template <class T>
T* Find(engine::App& app, const char* object) {
  engine::Scene* s = app.scene();
  engine::Node* n = s ? s->Find(object) : nullptr;
  return n ? n->Get<T>() : nullptr;
}

constexpr const char* kNoScreen = "this scene has no saved-game screen";

}  // namespace

std::string ExportSave(engine::App& app, std::string& shown) {
  SavedGames* g = Find<SavedGames>(app, "CanvasSaveList");
  if (!g) return kNoScreen;
  g->Export();
  shown = g->lastMessage();
  return "";
}

std::string AskImportSave(engine::App& app, const std::string& path, std::string& shown) {
  SavedGames* g = Find<SavedGames>(app, "CanvasSaveList");
  if (!g) return kNoScreen;
  g->AskImport(path);
  shown = g->lastMessage();
  return "";
}

std::string AskPickedImport(engine::App& app, const std::string& name, const std::string& path, uint64_t size,
                            const std::string& why, std::string& shown) {
  SavedGames* g = Find<SavedGames>(app, "CanvasSaveList");
  if (!g) return kNoScreen;
  g->AskPickedImport(name, path, size, why);
  shown = g->lastMessage();
  return "";
}

// The value is stored before ShowKeeping, which takes no argument and so cannot be handed it. It
// is stored even when the scene has no settings panel.
void SetSaveKeeping(engine::App& app, SaveKeeping keeping) {
  Services(app).keeping = keeping;
  if (Config* c = Find<Config>(app, "CanvasConfig")) c->ShowKeeping();
}

}  // namespace orb
