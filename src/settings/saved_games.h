#pragma once
// The saved game on this device and in files, from the settings panel:
//   - "Local backups": the rotating copies of the store (platform/local_backups.h),
//     each with its date, score and best character; restoring one asks first,
//     keeps the current game as one more backup and restarts the play screen
//     on the restored one.
//   - "Export save": the whole saved game into a file of the "exports" folder
//     in the data folder (core/save_document.h); the notice shows its path.
//     In a browser (GameServices::files) the file is handed to the player
//     as a download instead.
//   - "Import save": the saved-game files found in that folder; importing one
//     asks first with its date, score and best character, keeps the current
//     game as a backup and restarts the play screen. A file that fails its
//     checks is refused with the reason, and the current game is untouched.
//     In a browser the player picks the file with the browser's own picker,
//     and the file it hands back goes through the same checks and question.
// SavedGames sits on the list screen "CanvasSaveList"; each row's button
// carries a SaveRowButton.
#include <cstdint>
#include <string>
#include <vector>

#include "core/save_document.h"
#include "engine/behaviour.h"

namespace orb::engine {
class Node;
struct Template;
}  // namespace orb::engine
namespace orb::platform {
class SaveFolder;
}

namespace orb {

class SavedGames : public engine::Behaviour {
 public:
  static constexpr const char* kExportFolder = "exports";

  enum class Mode { Backups, Imports };
  struct Entry {
    std::string path;
    std::string date;  // as shown
    SaveSummary summary;
    std::string problem;  // why it cannot be used, in the player's language ("" when it can)
    ImportedSave imported;  // Imports: the checked file
  };

  void Configure(engine::Fields& f) override;

  // Handlers.
  static void Handlers(engine::TypeRegistration<SavedGames>& on);
  void ShowBackups();
  void ShowImports();
  void Export();
  void Close();
  void Yes();
  void No();

  // A row's button: asks before restoring or importing entry `i`, or says
  // why it cannot be used.
  void Choose(int i);
  // The runner's import of one file: what pressing its row would do.
  void AskImport(const std::string& path);
  // The file the player picked in the platform's picker (PlayerFiles::Pick),
  // named `name`: asks before importing it, or says why it cannot be. `path`
  // is where the front end put it; "" when it was not read, as it had `size`
  // bytes (too large) or for the reason `why`.
  void AskPickedImport(const std::string& name, const std::string& path, uint64_t size, const std::string& why);
  // What the last action told the player (the notice or the question).
  const std::string& lastMessage() const { return lastMessage_; }
  const std::vector<Entry>& entries() const { return entries_; }
  // Where exports go and imports are looked for.
  std::string ExportFolder() const;

  engine::Node* gameManager = nullptr;
  engine::Node* canvasList = nullptr;
  engine::Node* textTitle = nullptr;
  engine::Node* textNote = nullptr;
  engine::Node* textEmpty = nullptr;
  engine::Node* content = nullptr;
  const engine::Template* rowTemplate = nullptr;
  float rowHeight = 110;
  engine::Node* canvasConfirm = nullptr;
  engine::Node* textConfirm = nullptr;
  engine::Node* canvasNotice = nullptr;
  engine::Node* textNotice = nullptr;

 private:
  platform::SaveFolder Exports() const;
  Entry ReadImport(const std::string& path) const;
  void Fill();
  void Tell(const std::string& text);
  void Ask(const std::string& text);

  Mode mode_ = Mode::Backups;
  std::vector<Entry> entries_;
  std::vector<engine::Node*> rows_;
  int pending_ = -1;
  std::string lastMessage_;
};

class SaveRowButton : public engine::Behaviour {
 public:
  static void Handlers(engine::TypeRegistration<SaveRowButton>& on);
  void OnClick();
  SavedGames* list = nullptr;
  int index = -1;
};

}  // namespace orb
