/*
 * Turns the tutorial's action script into one action list per step, using the verb and control
 * tables here to translate names in both directions. ReadTutorialSteps splits each row's action
 * cell at commas, and ReadAction checks each piece; a row is stored whole or not at all, with the
 * reasons added to the problem list. BuiltIn caches one reading of the embedded file, which both
 * the steps and problems accessors share.
 */
#include "data/tutorial_steps.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "data/data_table.h"
#include "data/tutorial_lines.h"
#include "platform/embedded.h"
#include "platform/prefs.h"

namespace orb {

namespace {

struct VerbInfo {
  TutorialVerb verb;
  const char* name;
  bool takesControl;
};

// ReadAction takes both the spelling and the need for a control from here. The array size must
// equal the number of entries: a larger one would add entries with a null name, which FindVerb
// would then compare.
constexpr std::array<VerbInfo, 15> kVerbs = {{
    {TutorialVerb::Arrow1, "arrow1", true},
    {TutorialVerb::Arrow2, "arrow2", true},
    {TutorialVerb::RemoveArrow1, "remove-arrow1", false},
    {TutorialVerb::RemoveArrow2, "remove-arrow2", false},
    {TutorialVerb::RemoveArrows, "remove-arrows", false},
    {TutorialVerb::Enable, "enable", true},
    {TutorialVerb::Disable, "disable", true},
    {TutorialVerb::ShowBox, "show-box", false},
    {TutorialVerb::HideBox, "hide-box", false},
    {TutorialVerb::PracticeOrbs, "practice-orbs", false},
    {TutorialVerb::KeepOnly, "keep-only", true},
    {TutorialVerb::ShowMainCharacter, "show-main-character", false},
    {TutorialVerb::WaitScore, "wait-score", false},
    {TutorialVerb::WaitTaps, "wait-taps", false},
    {TutorialVerb::Finish, "finish", false},
}};

constexpr std::array<std::pair<TutorialControl, const char*>, 20> kControls = {{
    {TutorialControl::None, ""},
    {TutorialControl::TextScore, "TextScore"},
    {TutorialControl::ButtonFclty, "ButtonFclty"},
    {TutorialControl::ButtonGacha, "ButtonGacha"},
    {TutorialControl::ButtonChara, "ButtonChara"},
    {TutorialControl::ImageOrbPurple, "ImageOrbPurple"},
    {TutorialControl::MainCharacter, "MainCharacter"},
    {TutorialControl::MenuInfo, "MenuInfo"},
    {TutorialControl::MenuReturn, "MenuReturn"},
    {TutorialControl::LanternButton, "LanternButton"},
    {TutorialControl::LanternOrb, "LanternOrb"},
    {TutorialControl::GachaTicket, "GachaTicket"},
    {TutorialControl::GachaYes, "GachaYes"},
    {TutorialControl::GachaNo, "GachaNo"},
    {TutorialControl::CharaReturn, "CharaReturn"},
    {TutorialControl::FirstEntry, "FirstEntry"},
    {TutorialControl::ChosenEntry, "ChosenEntry"},
    {TutorialControl::DialogYes, "DialogYes"},
    {TutorialControl::MainToggle, "MainToggle"},
    {TutorialControl::MainToggleBackground, "MainToggleBackground"},
}};

const std::vector<std::string> kColumns = {"No", "Actions", "Note"};

std::string At(int line, const std::string& message) {
  return std::string(kTutorialStepsFile) + ":" + std::to_string(line) + ": " + message;
}

// Keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece. The
// pieces are views, so the text behind `s` must outlive them.
std::vector<std::string_view> Split(std::string_view s, char by) {
  std::vector<std::string_view> out;
  for (size_t c = 0;;) {
    const size_t at = s.find(by, c);
    out.push_back(s.substr(c, at == std::string_view::npos ? std::string_view::npos : at - c));
    if (at == std::string_view::npos) return out;
    c = at + 1;
  }
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

const VerbInfo* FindVerb(std::string_view name) {
  for (const VerbInfo& v : kVerbs)
    if (name == v.name) return &v;
  return nullptr;
}

bool IsWait(TutorialVerb v) { return v == TutorialVerb::WaitScore || v == TutorialVerb::WaitTaps; }

// One action as the file writes it ("arrow1 TextScore"); false with `why`.
bool ReadAction(std::string_view text, TutorialAction& out, std::string& why) {
  // Dropping empty pieces lets several spaces stand between a verb and its control.
  std::vector<std::string_view> words;
  for (std::string_view w : Split(Trimmed(text), ' '))
    if (!w.empty()) words.push_back(w);
  if (words.empty()) {
    why = "an empty action";
    return false;
  }
  const VerbInfo* verb = FindVerb(words[0]);
  if (!verb) {
    why = "no action \"" + std::string(words[0]) + "\"";
    return false;
  }
  // Set before the word count is checked, so a refused action can still carry its real verb.
  out.verb = verb->verb;
  out.control = TutorialControl::None;
  // The number of words must agree with the verb: "arrow1" alone fails because its control is
  // absent, "hide-box TextScore" because hide-box takes none, and three words fail for any verb.
  if (words.size() > 2 || (words.size() == 2) != verb->takesControl) {
    why = std::string(verb->name) + (verb->takesControl ? " takes one control" : " takes no control");
    return false;
  }
  if (!verb->takesControl) return true;
  for (const auto& [control, name] : kControls) {
    if (control != TutorialControl::None && words[1] == name) {
      out.control = control;
      return true;
    }
  }
  why = "no control \"" + std::string(words[1]) + "\"";
  return false;
}

struct Built {
  TutorialSteps steps;
  std::vector<std::string> problems;
};

// The step count comes from the lines table, so both tables cover the same steps. An absent file
// gives empty lists for all of them and a "missing" problem.
const Built& BuiltIn() {
  static const Built kBuilt = [] {
    Built b;
    b.steps = ReadTutorialSteps(assets::Find(kTutorialStepsFile).value_or(std::string_view{}), CmnTutorial::kSteps,
                                b.problems);
    return b;
  }();
  return kBuilt;
}

}  // namespace

// A step outside the table gets a shared empty list, static so that the returned reference stays
// valid. Otherwise the reference points into byStep and lasts only as long as that does.
const std::vector<TutorialAction>& TutorialSteps::Of(int step) const {
  static const std::vector<TutorialAction> kNone;
  return step >= 0 && static_cast<size_t>(step) < byStep.size() ? byStep[static_cast<size_t>(step)] : kNone;
}

const char* TutorialVerbName(TutorialVerb v) {
  for (const VerbInfo& i : kVerbs)
    if (i.verb == v) return i.name;
  return "";
}

const char* TutorialControlName(TutorialControl c) {
  for (const auto& [control, name] : kControls)
    if (control == c) return name;
  return "";
}

TutorialSteps ReadTutorialSteps(std::string_view text, int steps, std::vector<std::string>& problems) {
  TutorialSteps out;
  // Every step has its list from the start, so a step with no row, or with a refused one, simply
  // stays empty.
  out.byStep.resize(static_cast<size_t>(std::max(0, steps)));
  int previous = -1;
  auto problem = [&](int line, const std::string& message) { problems.push_back(At(line, message)); };
  auto row = [&](int line, std::vector<std::string>& cells) {
    // The step's number exactly as the lines table writes it.
    const std::optional<int64_t> no = platform::DecimalInteger(cells[0]);
    // Comparing the number's text with the cell refuses other spellings such as "08". The range
    // check has to come before the cast to int, and it also keeps the index into byStep valid.
    if (!no || std::to_string(*no) != cells[0] || *no < 0 || *no >= steps)
      return problem(line, "\"" + cells[0] + "\" is no step of the tutorial (0 to " + std::to_string(steps - 1) + ")");
    const int step = static_cast<int>(*no);
    // Steps must strictly increase, though gaps are fine: after 8, a row for 12 is accepted, while
    // another 8 or a 5 is refused.
    if (step <= previous) return problem(line, "step " + cells[0] + " comes after step " + std::to_string(previous));
    // Advanced before the actions are read, so a row refused for its actions still uses up its
    // number and a later row cannot supply that step again.
    previous = step;
    std::vector<TutorialAction> actions;
    bool ok = true;
    // An empty cell still yields one piece, which ReadAction refuses as an empty action; a step
    // without actions must have no row.
    for (std::string_view a : Split(cells[1], ',')) {
      TutorialAction action;
      std::string why;
      // The loop carries on after a refusal, so one reading reports each bad action in the row.
      if (!ReadAction(a, action, why)) {
        problem(line, "step " + cells[0] + ": " + why);
        ok = false;
      } else if (!actions.empty() && IsWait(actions.back().verb)) {
        // Found only when another action follows the wait: "wait-taps, hide-box" is reported on
        // reaching hide-box.
        problem(line, "step " + cells[0] + ": " + TutorialVerbName(actions.back().verb) + " must be the step's last action");
        ok = false;
      }
      // Refused actions are kept too, so the next piece is checked against its true predecessor;
      // `ok` is already false then, and the list is discarded.
      actions.push_back(action);
    }
    // One bad action drops the whole row, so a step never runs with only part of its actions.
    if (ok) out.byStep[static_cast<size_t>(step)] = std::move(actions);
  };
  if (!ReadTabSeparated(text, kColumns, row, problem)) problem(1, "missing");
  return out;
}

const TutorialSteps& BuiltInTutorialSteps() { return BuiltIn().steps; }

const std::vector<std::string>& TutorialStepProblems() { return BuiltIn().problems; }

}  // namespace orb
