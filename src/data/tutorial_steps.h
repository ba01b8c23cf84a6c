#pragma once
// What the tutorial's script does at each step besides saying the step's
// line: a table of named actions, read from data/tutorial_steps.tsv built
// into the game (columns "No", "Actions", "Note"). A row names a step of the
// lines table (data/tutorial_lines.h) and its actions, separated by commas,
// in the order they run once its line shows:
//
//   8	remove-arrow1, enable ButtonFclty, arrow1 ButtonFclty, hide-box	...
//
// "Note" says why, for the reader; the game does not read it. A step without
// a row only says its line. Two actions are waits, each the last of its step:
// the step is taken again at each touch (or tap) until the practice score has
// reached its goal. The reader refuses a row with an unknown action or
// control, an action without the control it needs (or with one it does not
// take), a wait that is not last, a step out of order, or not one cell per
// column; --check-data, the scene loader and the tests hold the built-in
// file to that.
#include <string>
#include <string_view>
#include <vector>

namespace orb {

inline constexpr const char* kTutorialStepsFile = "data/tutorial_steps.tsv";

// What an action does; the file's name for each is in the comment.
enum class TutorialVerb {
  Arrow1,             // "arrow1 C": arrow 1 (its own look) onto control C
  Arrow2,             // "arrow2 C": arrow 2 onto control C
  RemoveArrow1,       // "remove-arrow1"
  RemoveArrow2,       // "remove-arrow2"
  RemoveArrows,       // "remove-arrows": both
  Enable,             // "enable C": the control takes the player's touches again
  Disable,            // "disable C": the player may not use the control yet
  ShowBox,            // "show-box": the message box and the touch area under it
  HideBox,            // "hide-box": both go, and the script waits for the player to act
  PracticeOrbs,       // "practice-orbs": ten blue orbs to collect at once
  KeepOnly,           // "keep-only C": entry C is the one of the list the player may choose (ChosenEntry)
  ShowMainCharacter,  // "show-main-character": the default character on the play screen, taking taps
  WaitScore,          // "wait-score": until the orbs collected bring the score to its goal
  WaitTaps,           // "wait-taps": until taps on the character through the area (box and area off) do
  Finish,             // "finish": the tutorial is done; a closed game starts in the game from now on
};

// The controls the actions name.
enum class TutorialControl {
  None,
  TextScore,             // the play screen's score
  ButtonFclty,           // the play screen's buttons
  ButtonGacha,
  ButtonChara,
  ImageOrbPurple,        // the purple tier's time and room on the play screen
  MainCharacter,         // the main character's picture on the play screen
  MenuInfo,              // the facility screen's information panel
  MenuReturn,            // its return button
  LanternButton,         // the first facility row's level-up button
  LanternOrb,            // that row's orb picture
  GachaTicket,           // the gacha dialog's ticket, one-draw and close buttons
  GachaYes,
  GachaNo,
  CharaReturn,           // the character list's return button
  FirstEntry,            // the list's first entry, the default character
  ChosenEntry,           // the entry keep-only left usable
  DialogYes,             // the character dialog's close button
  MainToggle,            // its main-character switch
  MainToggleBackground,  // that switch's picture, where the arrow points
};

struct TutorialAction {
  TutorialVerb verb{};
  TutorialControl control = TutorialControl::None;
  bool operator==(const TutorialAction&) const = default;
};

struct TutorialSteps {
  // Indexed by step; empty for a step that only says its line.
  std::vector<std::vector<TutorialAction>> byStep;
  const std::vector<TutorialAction>& Of(int step) const;
};

// The file's names of verbs and controls ("" for TutorialControl::None).
const char* TutorialVerbName(TutorialVerb v);
const char* TutorialControlName(TutorialControl c);

// Reads a steps file of `steps` steps. Rows that cannot be read are left out
// and reported ("file:line: message").
TutorialSteps ReadTutorialSteps(std::string_view text, int steps, std::vector<std::string>& problems);

// The table built into the game (read once), and its problems (empty when sound).
const TutorialSteps& BuiltInTutorialSteps();
const std::vector<std::string>& TutorialStepProblems();

}  // namespace orb
