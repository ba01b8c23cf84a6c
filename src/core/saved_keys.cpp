/*
 * Keeps the catalogue of stored keys, with the form and range of each, and decides what a copy of
 * the game takes from a store. MakeCatalogue builds the list once, on the first call of SavedKeys,
 * and lookups and copies then go by it. CheckSavedValue is the strict test of a value. ValueToCopy
 * tries the stored value as it is, then the one that Meant draws from it, and otherwise refuses
 * progress or leaves the key out. A repaired value is thus held to the same rules as an untouched
 * one.
 */
#include "core/saved_keys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/encodings.h"
#include "core/keys.h"
#include "data/chara.h"
#include "data/facility.h"
#include "data/lv100.h"
#include "platform/log.h"

namespace orb {

namespace {

using platform::PrefValue;
// Held as int64_t so that 32-bit limits and parsed 64-bit numbers compare without narrowing.
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
// The same length as the import's limit for a text. If this one grew alone, an exported claim list
// could be refused on import.
constexpr size_t kLongestText = 8192;

// The bounds are 64-bit because DecimalKey builds on this function too.
SavedKey IntKey(std::string name, int64_t min, int64_t max) {
  SavedKey k;
  k.name = std::move(name);
  k.form = SavedForm::Int;
  k.min = min;
  k.max = max;
  return k;
}

SavedKey DecimalKey(std::string name, int64_t min, int64_t max) {
  SavedKey k = IntKey(std::move(name), min, max);
  k.form = SavedForm::Decimal64;
  return k;
}

SavedKey FormKey(std::string name, SavedForm form, std::vector<std::string> choices = {}) {
  SavedKey k;
  k.name = std::move(name);
  k.form = form;
  k.choices = std::move(choices);
  return k;
}

SavedKey FloatKey(std::string name, double min, double max) {
  SavedKey k = FormKey(std::move(name), SavedForm::Float);
  k.fmin = min;
  k.fmax = max;
  return k;
}

// Marks a value whose loss matters: if it cannot be read, ValueToCopy refuses it, and with it the
// whole export, instead of leaving the key out.
SavedKey Progress(SavedKey k) {
  k.progress = true;
  return k;
}

// The default goes into a copy without a check when the key is absent, so it has to be a value
// that CheckSavedValue accepts.
SavedKey Required(SavedKey k, PrefValue def) {
  k.required = true;
  k.def = std::move(def);
  return k;
}

// A key that is not listed here is not exported, and an import that holds it is refused as
// unknown. Narrowing a range makes existing files with values outside it fail to import.
std::vector<SavedKey> MakeCatalogue() {
  using GM = keys::GameManagerKeys;
  std::vector<SavedKey> out;
  const std::vector<std::string> onOff = {Prefs::VAL_ON, Prefs::VAL_OFF};
  out.push_back(Required(IntKey(Prefs::KEY_FIRST_PLAY, 0, 1), Prefs::DEF_FIRST_PLAY));
  out.push_back(FloatKey(Prefs::KEY_VOL_BGM, Prefs::VAL_VOL_MIN, Prefs::VAL_VOL_MAX));
  out.push_back(FloatKey(Prefs::KEY_VOL_SE, Prefs::VAL_VOL_MIN, Prefs::VAL_VOL_MAX));
  out.push_back(FormKey(Prefs::KEY_ORB_ANIME, SavedForm::Choice, onOff));
  out.push_back(FormKey(Prefs::KEY_ORB_ONE, SavedForm::Choice, onOff));
  out.push_back(FormKey(Prefs::KEY_LANG, SavedForm::Choice,
                        {Prefs::VAL_LANG_AUTO, Prefs::VAL_LANG_JP, Prefs::VAL_LANG_EN, Prefs::VAL_LANG_CS}));
  out.push_back(FormKey(CmnChara::KEY_CHARA_ORDER, SavedForm::Choice, {CmnChara::ORDER_STANDARD, CmnChara::ORDER_LEVEL}));
  out.push_back(IntKey(keys::ToggleFastGachaKeys::KEY_TOGGLE_FAST_GACHA, 0, 1));
  out.push_back(IntKey(Prefs::KEY_ITSL_CNT, 0, kInt32Max));
  // The full 32-bit range, so only the type of this value is really tested.
  out.push_back(IntKey(keys::NtpAccessKeys::szkey, kInt32Min, kInt32Max));
  // Both marks matter: an absent score is copied as the default, while an unreadable one refuses
  // the copy.
  out.push_back(Required(Progress(DecimalKey(GM::KEY_SCORE, 0, kInt64Max)), std::string(GM::DEF_SCORE)));
  // The position of a key in KEYS_ORB is used as the tier index, so it has to match the order of
  // kinds by which LargestCapacity fills its array.
  for (size_t i = 0; i < GM::KEYS_ORB.size(); ++i) out.push_back(IntKey(GM::KEYS_ORB[i], 0, LargestCapacity(static_cast<int>(i))));
  for (const char* k : GM::KEYS_TIME) out.push_back(FormKey(k, SavedForm::PackedTime));
  out.push_back(FormKey(keys::AwaySummaryKeys::KEY_AWAY_LAST_SEEN, SavedForm::PackedTime));
  out.push_back(FormKey(keys::ToggleMainCharaKeys::KEY_MAIN_CHARA, SavedForm::RosterKey));
  for (const CmnFacility::Info& f : CmnFacility::Catalogue()) out.push_back(Progress(IntKey(f.key, 0, kFacilityMaxLevel)));
  out.push_back(Progress(IntKey(keys::CmnGachaKeys::KEY_TICKET_CNT, 0, kInt32Max)));
  out.push_back(IntKey(keys::CmnGachaKeys::KEY_TICKET_BUY_CNT, 0, kInt32Max));
  out.push_back(FormKey(keys::CmnGachaKeys::KEY_TICKET_BUY_DATE, SavedForm::LocalDate));
  out.push_back(FormKey(keys::CmnLv100Keys::KEY_LV100_REWARD_DATE, SavedForm::LocalDate));
  for (const char* k : {keys::CmnLv100Keys::KEY_LV100_TICKET_CNT, keys::CmnLv100Keys::KEY_LV100_GOLD_CNT,
                        keys::CmnLv100Keys::KEY_LV100_SILVER_CNT, keys::CmnLv100Keys::KEY_LV100_RED_CNT})
    out.push_back(IntKey(k, 0, kInt32Max));
  out.push_back(FormKey(keys::CmnLv100Keys::KEY_LV100_BUTTON_DATE, SavedForm::ClaimList));
  out.push_back(IntKey(keys::ButtonLv100Keys::KEY_FIRST_LV100, 0, 1));
  const DataTable& roster = CmnChara::tableChara();
  for (size_t r = 0; r < roster.rowCount(); ++r) {
    const std::string& id = roster.Cell(r, CmnChara::COL_ID);
    // LargestCapacity assumes the same top level of 1000. The two must change together, or the orb
    // limits would no longer belong to the highest levels.
    out.push_back(Progress(IntKey(CmnChara::KEY_LEVEL_ + id, 0, 1000)));
    out.push_back(Progress(DecimalKey(CmnChara::KEY_LOVE_ + id, 0, kInt64Max)));
  }
  return out;
}

bool IsRealDate(std::string_view s) {
  // Length and digits are checked before the conversions because std::stoi throws on text that is
  // not a number.
  if (s.size() != 8) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  const int y = std::stoi(std::string(s.substr(0, 4)));
  const int m = std::stoi(std::string(s.substr(4, 2)));
  const int d = std::stoi(std::string(s.substr(6, 2)));
  if (y < 1900 || m < 1 || m > 12 || d < 1) return false;
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // "20240229" passes against 28 + 1 days, "20230229" fails against 28.
  return d <= kDays[static_cast<size_t>(m - 1)] + (m == 2 && leap ? 1 : 0);
}

// A loose test of length, characters and the leading comma; it does not ask that keys and dates
// alternate. A list that passes is copied as it stands, without going through ClaimsAsRead.
bool IsClaimList(std::string_view s) {
  if (s.size() > kLongestText) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ','))
      return false;
  return s.empty() || s.front() == ',';
}

// The result is a view into the caller's text, which must outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string Range(int64_t min, int64_t max) { return std::to_string(min) + " to " + std::to_string(max); }

const char* FormWords(SavedForm f) {
  switch (f) {
    case SavedForm::Int: return "a whole number";
    case SavedForm::Float: return "a number";
    case SavedForm::Decimal64: return "a text of decimal digits";
    case SavedForm::LocalDate: return "a date text yyyyMMdd";
    case SavedForm::PackedTime: return "a time text";
    case SavedForm::Choice: return "one of its fixed texts";
    case SavedForm::RosterKey: return "a character's ID";
    case SavedForm::ClaimList: return "a list of characters and dates";
  }
  return "a value";
}

}  // namespace

// The limit is worked out by the game's own getMaxOrb, from a store in memory with the facilities
// and characters at their top levels, so the player's game is not touched. This runs while
// SavedKeys is building its static list, so it must not call SavedKeys: entering that
// initialization again is undefined.
int LargestCapacity(int tierIndex) {
  static const std::array<int, kOrbKindCount> kLargest = [] {
    platform::MemoryPrefs all;
    for (const CmnFacility::Info& f : CmnFacility::Catalogue()) all.SetInt(f.key, kFacilityMaxLevel);
    const DataTable& roster = CmnChara::tableChara();
    for (size_t r = 0; r < roster.rowCount(); ++r) all.SetInt(CmnChara::KEY_LEVEL_ + roster.Cell(r, CmnChara::COL_ID), 1000);
    // Zeroed first, so a kind that getMaxOrb does not report gets a limit of 0.
    std::array<int, kOrbKindCount> out{};
    for (const auto& [kind, cap] : CmnChara::getMaxOrb(all)) out[static_cast<size_t>(kind)] = cap;
    return out;
  }();
  return tierIndex >= 0 && tierIndex < kOrbKindCount ? kLargest[static_cast<size_t>(tierIndex)] : 0;
}

const std::vector<SavedKey>& SavedKeys() {
  static const std::vector<SavedKey> kKeys = MakeCatalogue();
  return kKeys;
}

// The match is exact, and null means an unknown key. The pointer leads into the static list and
// stays valid while the program runs.
const SavedKey* FindSavedKey(std::string_view name) {
  for (const SavedKey& k : SavedKeys())
    if (k.name == name) return &k;
  return nullptr;
}

// Returns the reason in English, or an empty text for a value that fits. The words "must be" are
// searched for by ParseSaveDocument, so they are more than wording.
std::string CheckSavedValue(const SavedKey& key, const PrefValue& v) {
  const std::string wrongType = "\"" + key.name + "\" must be " + FormWords(key.form);
  switch (key.form) {
    case SavedForm::Int: {
      const auto* i = std::get_if<int32_t>(&v);
      if (!i) return wrongType;
      if (*i < key.min || *i > key.max) return "\"" + key.name + "\" is " + std::to_string(*i) + ", outside " + Range(key.min, key.max);
      return "";
    }
    case SavedForm::Float: {
      const auto* f = std::get_if<float>(&v);
      if (!f) return wrongType;
      // NaN is neither below nor above a bound, so the comparisons alone would let it through.
      if (!std::isfinite(*f) || *f < key.fmin || *f > key.fmax) return "\"" + key.name + "\" is outside its range";
      return "";
    }
    default: break;
  }
  const auto* text = std::get_if<std::string>(&v);
  if (!text) return wrongType;
  const std::string& s = *text;
  switch (key.form) {
    case SavedForm::Decimal64: {
      const auto n = ParseInt64(s);
      // The largest int64_t has 19 digits. A longer text of digits that does not parse is called
      // too large instead of malformed, which an import then reports as out of range.
      if (!n) return s.size() > 19 && s.find_first_not_of("-0123456789") == std::string::npos
                        ? "\"" + key.name + "\" is too large"
                        : wrongType;
      if (*n < key.min || *n > key.max) return "\"" + key.name + "\" is " + s + ", outside " + Range(key.min, key.max);
      return "";
    }
    case SavedForm::LocalDate:
      return IsRealDate(s) ? "" : "\"" + key.name + "\" is not a date";
    case SavedForm::PackedTime: {
      // An empty time is accepted as it is, before any decoding.
      if (s.empty()) return "";
      platform::Log quiet;
      // The length is tested first, so an overlong text does not reach the decoder; 20 characters
      // hold a sign and 19 digits.
      return s.size() <= 20 && DecodePackedTime(s, quiet) && ParseInt64(s) ? "" : "\"" + key.name + "\" is not a time";
    }
    case SavedForm::Choice:
      // The comparison is exact. A choice with stray spaces fails here and gets a second try after
      // Meant has trimmed it.
      for (const std::string& c : key.choices)
        if (s == c) return "";
      return "\"" + key.name + "\" is not one of its values";
    case SavedForm::RosterKey:
      return !s.empty() && CmnChara::tableChara().FindRow(CmnChara::COL_ID, s) ? ""
                                                                               : "\"" + key.name + "\" names no character";
    case SavedForm::ClaimList:
      return IsClaimList(s) ? "" : "\"" + key.name + "\" is not a list of characters and dates";
    default: return wrongType;
  }
}

namespace {

// A whole number as the game's reads take it: an int, or text that plainly
// is one (" +12"). Within 32 bits for an int key, as GetInt reads it.
std::optional<int64_t> WholeNumber(const PrefValue& v, bool int32Only) {
  if (const auto* i = std::get_if<int32_t>(&v)) return *i;
  const auto* text = std::get_if<std::string>(&v);
  if (!text) return std::nullopt;
  const auto n = platform::PlainInteger(*text);
  // For an int key a number beyond 32 bits counts as unreadable and is not clamped: "3000000000"
  // gives nothing, while "5000" goes on to be clamped by Meant.
  if (n && int32Only && (*n < kInt32Min || *n > kInt32Max)) return std::nullopt;
  return n;
}

// A text as GetString reads it (an int stored where text belongs reads as its digits).
std::optional<std::string> TextOf(const PrefValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
  return std::nullopt;
}

// Tests the characters only; the key need not be in the roster.
bool IsRosterKeyText(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// The claim list as the game reads it: cut before its first ",," (what the
// level-100 screen does on every opening), then the pairs of a key and an
// eight-digit date; an entry of any other shape matches no character.
std::string ClaimsAsRead(const std::string& stored) {
  const std::string list = CmnLv100::RepairButtonDate(stored);
  std::vector<std::string> parts;
  // The piece after the last comma is pushed before the loop ends, so ",K1,20240101" gives "",
  // "K1" and "20240101".
  for (size_t start = 0;;) {
    const size_t comma = list.find(',', start);
    parts.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::string out;
  // Part 0 stands before the leading comma, so the pairs begin at 1, and a last key without a date
  // is dropped. A bad pair is skipped whole and the step of two keeps later ones aligned: ",K
  // 1,20240101,K2,20240102" becomes ",K2,20240102".
  for (size_t i = 1; i + 1 < parts.size(); i += 2) {
    const std::string& date = parts[i + 1];
    const bool digits = date.size() == 8 && date.find_first_not_of("0123456789") == std::string::npos;
    if (!IsRosterKeyText(parts[i]) || !digits) continue;
    // The 2 counts the commas. Stopping at a whole entry keeps the result within the length
    // IsClaimList accepts.
    if (out.size() + parts[i].size() + date.size() + 2 > kLongestText) break;
    out += "," + parts[i] + "," + date;
  }
  return out;
}

// The value meant by a stored one that is not itself a value the key can
// hold, brought into the key's range; nothing when none is meant.
std::optional<PrefValue> Meant(const SavedKey& key, const PrefValue& stored) {
  switch (key.form) {
    case SavedForm::Int:
      // A level stored as the text "1200" becomes 1000, and one of -5 becomes 0.
      if (const auto n = WholeNumber(stored, true)) return static_cast<int32_t>(std::clamp(*n, key.min, key.max));
      return std::nullopt;
    case SavedForm::Decimal64:
      // A score stored as an int is accepted too and goes back to the key's text form; -3 becomes
      // 0.
      if (const auto n = WholeNumber(stored, false)) return EncodeInt64(std::clamp(*n, key.min, key.max));
      return std::nullopt;
    case SavedForm::Float: {
      // As the sliders read it: ints and numeric text too, NaN as nothing.
      std::optional<double> d;
      if (const auto* f = std::get_if<float>(&stored)) d = *f;
      else if (const auto* i = std::get_if<int32_t>(&stored)) d = *i;
      else if (const auto* t = std::get_if<std::string>(&stored)) d = platform::PlainNumber(*t);
      // std::clamp would pass NaN through, so it is dropped first. An infinity is brought to the
      // nearer bound.
      if (!d || std::isnan(*d)) return std::nullopt;
      return static_cast<float>(std::clamp(*d, key.fmin, key.fmax));
    }
    case SavedForm::Choice:
    case SavedForm::LocalDate:
    case SavedForm::RosterKey:
      // Whether the trimmed text is a real date, choice or ID is left to the second check in
      // ValueToCopy.
      if (const auto t = TextOf(stored)) return std::string(Trim(*t));
      return std::nullopt;
    case SavedForm::PackedTime:
      // A text comes back unchanged and fails the second check as well; what this can rescue is a
      // time stored as an int.
      if (const auto t = TextOf(stored)) return *t;
      return std::nullopt;
    case SavedForm::ClaimList:
      if (const auto t = TextOf(stored)) return ClaimsAsRead(*t);
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// The store is only read: a repaired value goes into the copy, and the stored game keeps what it
// had. A refused key gets no value, and refused and leftOut are not set together.
CopiedValue ValueToCopy(const SavedKey& key, const platform::PrefStore& prefs) {
  CopiedValue out;
  const std::optional<PrefValue> stored = prefs.Raw(key.name);
  // Raw can give nothing for a key that HasKey still reports. Such a key is present but
  // unreadable, and treating it as absent would lose progress without a word.
  if (!stored && !prefs.HasKey(key.name)) {
    if (key.required) out.value = key.def;
    return out;
  }
  if (stored && CheckSavedValue(key, *stored).empty()) {
    out.value = *stored;
    return out;
  }
  // Meant only makes an attempt, so its result is checked again: a trimmed text may still name no
  // character.
  if (stored)
    if (std::optional<PrefValue> meant = Meant(key, *stored); meant && CheckSavedValue(key, *meant).empty()) {
      out.value = std::move(meant);
      return out;
    }
  // Nothing of its kind: a blob, "lots" for a level, 2.5 for a count.
  if (key.progress) {
    out.refused = CopyRefusal{key.name, stored ? std::optional<std::string>(platform::PrefValueToText(*stored)) : std::nullopt};
    return out;
  }
  // The play screen counts a flag it cannot read as a game played.
  if (key.name == Prefs::KEY_FIRST_PLAY) {
    out.value = int32_t{1};
    return out;
  }
  out.leftOut = true;
  if (key.required) out.value = key.def;
  return out;
}

// Gives the whole stored text in English, where CopyRefusalText shortens it and uses the player's
// language.
std::string DescribeRefusal(const CopyRefusal& r) {
  return "\"" + r.key + "\" holds " + (r.stored ? "\"" + *r.stored + "\"" : std::string("a value of no kind the game reads"));
}

}  // namespace orb
