#pragma once
// What the player must be told about the saved game, in the player's
// language: once, on the first screen that stays, that an unreadable saved
// game, a journal that did not belong to it, or single unreadable values were
// set aside, or what a restore or an import that restarted the play screen
// did; and for as long as it lasts, that progress cannot be saved (a
// full disk). Also the words for a start the store refused, which the front
// end shows before any scene exists.
//
// A file set aside is told in words (what it was, where it is kept); its full
// path is shown apart, small, with a button that copies it, for a player who
// wants to look at it or send it in.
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
  // Something to tell: a value set aside, a file moved aside, a notice
  // waiting, a save problem come or gone; or the box just closed.
  double NextWake(double now) const override;
  static void Handlers(engine::TypeRegistration<StartupNotice>& on);
  // Puts the full paths of the files set aside on the clipboard.
  void CopyPath();

  static std::string MesSaveSetAside(Language lang);
  static std::string MesJournalSetAside(Language lang);
  // The copy button's caption after a copy, and when the clipboard refused.
  static std::string MesPathCopied(Language lang);
  static std::string MesCopyFailed(Language lang);

  engine::Node* canvasNotice = nullptr;
  engine::Node* textNotice = nullptr;
  // The box with the paths and the copy button (optional; shown only with a file).
  engine::Node* pathBox = nullptr;
  engine::Node* textPath = nullptr;
  engine::Node* buttonCopy = nullptr;
  engine::Node* textCopy = nullptr;
  // The strip that says progress is not being saved (optional).
  engine::Node* saveWarning = nullptr;
  engine::Node* textSaveWarning = nullptr;

 private:
  void TellWhatWasSetAside();
  void ShowSaveProblem();
  void ShowPaths(bool show);
  int shownProblem_ = 0;
  std::string paths_;  // one a line
  std::string copyCaption_;
};

// The player's words for a refused start (see platform::SqlitePrefs::Open).
std::string StartRefusalText(Language lang, platform::OpenRefusal kind, const std::string& folder,
                             const std::string& detail);

}  // namespace orb
