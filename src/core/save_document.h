#pragma once
// The saved game as a file the player can keep or move to another device:
// a versioned JSON document with every stored value of the game and a
// checksum over the rest of the document.
//
//   {"format": "orbshrine-save", "version": 1, "saved_at": "2024-01-02T03:04:05",
//    "game_version": "0.1.0", "values": {"SCORE": "1234", "FIRST_PLAY": 1, ...},
//    "checksum": "sha256:<64 hex digits>"}
//
// Values keep their stored types: ints as JSON integers, floats as JSON
// numbers, texts as JSON strings. The checksum is SHA-256 of the document
// without its "checksum" member, written compactly with sorted keys; it finds
// a file damaged on the way or edited by hand, not a forger.
//
// Reading one back checks it whole before anything is used: a file that is
// too large, not JSON (a cut-short file), not a save, of another version,
// whose checksum fails, or with a key that is unknown, missing, of the wrong
// type or out of range is refused with the reason.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/saved_keys.h"
#include "data/lang.h"
#include "platform/prefs.h"

namespace orb {

inline constexpr const char* kSaveFormat = "orbshrine-save";
inline constexpr int kSaveVersion = 1;
// Far above any real save (a few kilobytes): a larger file is refused unread.
inline constexpr size_t kLargestSaveFile = 1 << 20;

// Score and best character of a saved game, for lists and confirmations.
struct SaveSummary {
  int64_t score = 0;
  std::string bestChara;  // roster ID of the highest level ("" when none); ties go to the earlier row
  int bestLevel = 0;
};
SaveSummary SummarizeSave(const std::map<std::string, platform::PrefValue>& values);
// "Velka Lv.12" in the player's language, or a dash when no character is owned.
std::string BestCharaText(const SaveSummary& s, Language lang);
// "2024-01-02 03:04:05" from "2024-01-02T03:04:05" or "20240102-030405"; the text itself otherwise.
std::string SaveDateText(const std::string& stamp);

struct ExportedSave {
  std::string document;  // "" when refused
  std::map<std::string, platform::PrefValue> values;  // what the document holds
  std::vector<std::string> leftOut;  // stored keys whose values the game cannot use (not progress)
  // Progress stored as something the game cannot read: nothing is exported,
  // as the file would lose it (core/saved_keys.h, ValueToCopy).
  std::vector<CopyRefusal> refused;
  bool ok() const { return refused.empty(); }
};
// Every key of the game that `prefs` holds, as the game reads it and brought
// into the range an import accepts, so that every file written imports.
ExportedSave BuildSaveDocument(const platform::PrefStore& prefs, const std::string& savedAt,
                               const std::string& gameVersion);
// Why a copy of the game was not made, naming every value at fault, in the
// player's language.
std::string CopyRefusalText(const std::vector<CopyRefusal>& refused, Language lang);

enum class ImportProblem {
  None,
  CannotOpen,    // no such file, or it cannot be read
  TooLarge,
  NotJson,       // not readable as JSON: damaged or cut short
  NotASave,      // JSON, but not a saved game of this game
  NewerVersion,
  UnknownVersion,
  MissingField,  // detail: the member
  BadChecksum,
  UnknownKey,    // detail: the key
  WrongType,     // detail: why
  OutOfRange,    // detail: why
  MissingKey,    // detail: the key
};

struct ImportedSave {
  ImportProblem problem = ImportProblem::None;
  std::string key;     // the member or key the problem is about
  std::string detail;  // why, in English (the log)
  std::string savedAt;
  std::map<std::string, platform::PrefValue> values;
  bool ok() const { return problem == ImportProblem::None; }
};
ImportedSave ParseSaveDocument(std::string_view text);
// Whether `values` hold more than a new game: a score above the points a new
// game starts with, a character or facility beyond its first ones (Velka and
// the lantern at level 1), tickets or affection. First-play seeding would
// overwrite some of it and the tutorial would run over all of it.
bool HoldsProgress(const std::map<std::string, platform::PrefValue>& values);
// What an import stores: the file's values, except that a game holding
// progress is never a first play ("FIRST_PLAY" 1), so that an import never
// loses what the question showed.
std::map<std::string, platform::PrefValue> ValuesToImport(const ImportedSave& s);
// Why a file was refused, in the player's language (one or two sentences).
std::string ImportProblemText(const ImportedSave& s, Language lang);

// Adds (or replaces) the checksum of a JSON document: what the exporter does,
// for tools and tests that make documents by hand.
std::string SealSaveDocument(std::string_view json);

}  // namespace orb
