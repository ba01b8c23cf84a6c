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
};

// In a fixed order: the settings, the play state, the facilities, tickets and
// rewards, then "LEVEL_" and "LOVE_" for every roster row.
const std::vector<SavedKey>& SavedKeys();
const SavedKey* FindSavedKey(std::string_view name);

// "" when `v` is a value the game can have stored under `key`, else why not
// (in English, for the log and the player's message).
std::string CheckSavedValue(const SavedKey& key, const platform::PrefValue& v);
// The value as the game reads it, when it is one the game can have stored:
// the stored value itself, or what is plainly meant by it (an int stored as
// the text "12"). nullopt for a value the game could not use.
std::optional<platform::PrefValue> ReadableSavedValue(const SavedKey& key, const platform::PrefValue& stored);

// The largest waiting count a tier can ever have: its capacity with every
// facility at the top level and every character at level 1000.
int LargestCapacity(int tierIndex);

}  // namespace orb
