#pragma once
// Every key the game stores, with the form and range of its value: what an
// exported save may hold and what an imported one is checked against. The
// fixed keys come from keys.h and the facility list; "LEVEL_" and "LOVE_"
// are expanded for every roster row.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prefs.h"

namespace orb {

enum class SavedForm {
  Int,        // stored int within [min, max]
  Float,      // stored float within [fmin, fmax]
  Decimal64,  // decimal 64-bit text within [min, max]
  LocalDate,  // "yyyyMMdd", a real calendar date
  PackedTime, // packed time text, or "" (no reference time)
  Choice,     // one of `choices`
  RosterKey,  // the ID of a roster row
  ClaimList,  // "LV100_BUTTON_DATE": "" or ",KEY,yyyyMMdd" repeated
};

struct SavedKey {
  std::string name;
  SavedForm form = SavedForm::Int;
  int64_t min = 0, max = 0;
  double fmin = 0, fmax = 0;
  std::vector<std::string> choices;
  // The player's own progress (the score, a level, an affection, the tickets
  // held): a copy of the game never goes without it.
  bool progress = false;
  // A saved game always holds it; a copy writes its default when it is absent.
  bool required = false;
  platform::PrefValue def;
};

// In a fixed order: the settings, the play state, the facilities, tickets and
// rewards, then "LEVEL_" and "LOVE_" for every roster row.
const std::vector<SavedKey>& SavedKeys();
const SavedKey* FindSavedKey(std::string_view name);

// "" when `v` is a value the game can have stored under `key`, else why not
// (in English, for the log and the player's message).
std::string CheckSavedValue(const SavedKey& key, const platform::PrefValue& v);
// What a copy of the game (an export, a cloud backup) holds for one key, so
// that whatever is copied passes the checks of the one who reads it back:
//   - a value the game can have stored: itself;
//   - a value that means one (an int stored as the text "12", a date with
//     spaces): that value, brought into its range when it lies outside (a
//     negative count, score or level is 0; a level of 1001 is 1000, the
//     top; a volume above the sliders is 0 dB), as the game would treat it;
//   - a stored value that is no value of its kind at all ("lots" for a
//     level, a blob, a fraction where a whole number belongs): for the
//     player's progress the copy is refused, naming the key and the value,
//     because the copy would lose that progress where this device keeps it
//     aside; anything else is left out, as the reader's default is what the
//     game uses for it too ("FIRST_PLAY" the game counts as played: 1).
// An absent key is left out, unless it is required (then its default).
struct CopyRefusal {
  std::string key;
  std::optional<std::string> stored;  // as text; nothing for what the store holds as no value (a blob)
};
struct CopiedValue {
  std::optional<platform::PrefValue> value;  // nothing: not in the copy
  std::optional<CopyRefusal> refused;
  bool leftOut = false;  // a stored value the game cannot read was left out
};
CopiedValue ValueToCopy(const SavedKey& key, const platform::PrefStore& prefs);
// "\"LEVEL_KAPPA\" holds \"lots\"" for the log.
std::string DescribeRefusal(const CopyRefusal& r);

// The largest waiting count a tier can ever have: its capacity with every
// facility at the top level and every character at level 1000.
int LargestCapacity(int tierIndex);

}  // namespace orb
