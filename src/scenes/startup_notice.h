#pragma once
// What the player must be told about the saved game, in the player's
// language: once, on the first screen that stays, that an unreadable saved
// game, a journal that did not belong to it, or single unreadable values were
// set aside; and for as long as it lasts, that progress cannot be saved (a
// full disk). Also the words for a start the store refused, which the front
// end shows before any scene exists.
#include <string>

#include "data/lang.h"
#include "engine/behaviour.h"

namespace orb::platform {
enum class OpenRefusal;
}

namespace orb {

class StartupNotice : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  void Start() override;
  void Update() override;
  engine::Node* canvasNotice = nullptr;
  engine::Node* textNotice = nullptr;
  // The strip that says progress is not being saved (optional).
  engine::Node* saveWarning = nullptr;
  engine::Node* textSaveWarning = nullptr;

 private:
  void TellWhatWasSetAside();
  void ShowSaveProblem();
  int shownProblem_ = 0;
};

// The player's words for a refused start (see platform::SqlitePrefs::Open).
std::string StartRefusalText(Language lang, platform::OpenRefusal kind, const std::string& folder,
                             const std::string& detail);

}  // namespace orb
