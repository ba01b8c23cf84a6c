/*
 * Turns the saved game into a JSON text and back. Build reads the preferences by way of the
 * saved-key table and gives either a whole record or the reasons against one. Parse checks a text
 * field by field and fills a Record, which AddRestore then enters into a ModelChange. The Record's
 * vectors carry no keys: roster rows and kFacilityOrder tie each position to its key, so both
 * directions have to walk them in the same order.
 */
#include "backup/backup_record.h"

#include <nlohmann/json.hpp>

#include <limits>

#include "core/encodings.h"
#include "core/game_model.h"
#include "core/keys.h"
#include "core/saved_keys.h"
#include "data/chara.h"
#include "data/facility.h"
#include "platform/prefs.h"

namespace orb::backup_record {

using GachaKeys = keys::CmnGachaKeys;
using Lv100Keys = keys::CmnLv100Keys;

// Parse fills Record::facilities in this order and AddRestore writes it back by the same index.
// The JSON goes by key, so the order does not matter to a stored record.
const std::vector<const char*> kFacilityOrder = {
    CmnFacility::KEY_FCLT_TORO,        CmnFacility::KEY_FCLT_SAISENBOX, CmnFacility::KEY_FCLT_CHOZU,
    CmnFacility::KEY_FCLT_OMIKUJI,     CmnFacility::KEY_FCLT_OMIKOSHI,  CmnFacility::KEY_FCLT_KOMAINU,
    CmnFacility::KEY_FCLT_DASHI,       CmnFacility::KEY_FCLT_KOMAGITSUNE, CmnFacility::KEY_FCLT_SHIMENAWA,
    CmnFacility::KEY_FCLT_ISHITORO,    CmnFacility::KEY_FCLT_OBELISK,   CmnFacility::KEY_FCLT_AKSIC,
};

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The id of a roster row. Level and love keys are a prefix plus this id, and building, parsing and
// restoring all take them from here, so the names cannot drift apart.
std::string RosterKey(size_t row) { return CmnChara::tableChara().Cell(row, CmnChara::COL_ID); }
std::string LevelKey(size_t row) { return std::string(CmnChara::KEY_LEVEL_) + RosterKey(row); }
std::string LoveKey(size_t row) { return std::string(CmnChara::KEY_LOVE_) + RosterKey(row); }

// Reads the record's fields, stopping at the first that the game cannot hold.
class Reader {
 public:
  // Keeps a reference only, so the document has to outlive the reader.
  explicit Reader(const json& doc) : doc_(doc) {}

  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }

  // An absent key gives 0 without a failure, even where 0 lies outside lo to hi. After the first
  // failure every read gives 0, so the values mean something only while ok() holds.
  int64_t Integer(const std::string& key, int64_t lo, int64_t hi) {
    auto it = doc_.find(key);
    if (it == doc_.end() || !ok()) return 0;
    // The library parses numbers without a minus sign as unsigned and calls both kinds integers,
    // hence the second test. A number such as 3.0 is a float and is refused as not whole.
    if (it->is_number_integer() && !it->is_number_unsigned()) {
      const int64_t v = it->get<int64_t>();
      if (v >= lo && v <= hi) return v;
    } else if (it->is_number_unsigned()) {
      const uint64_t v = it->get<uint64_t>();
      // The upper bound is compared unsigned, before the cast: 9223372036854775808, one above
      // INT64_MAX, is refused here instead of turning negative. hi >= 0 keeps a negative bound
      // from becoming a huge unsigned one.
      if (hi >= 0 && v <= static_cast<uint64_t>(hi) && static_cast<int64_t>(v) >= lo) return static_cast<int64_t>(v);
    } else {
      Fail(key + " is not a whole number");
      return 0;
    }
    Fail(key + " is out of range");
    return 0;
  }
  // The upper bound is the largest int32, so the cast loses nothing.
  int32_t Int32(const std::string& key, int32_t lo = std::numeric_limits<int32_t>::min()) {
    return static_cast<int32_t>(Integer(key, lo, std::numeric_limits<int32_t>::max()));
  }
  // nullopt stands for an absent key as well as for a failure; ok() tells them apart.
  std::optional<std::string> Text(const std::string& key) {
    auto it = doc_.find(key);
    if (it == doc_.end() || !ok()) return std::nullopt;
    if (!it->is_string()) {
      Fail(key + " is not a text");
      return std::nullopt;
    }
    return it->get<std::string>();
  }

 private:
  void Fail(const std::string& why) {
    if (why_.empty()) why_ = why;
  }
  const json& doc_;
  std::string why_;
};

}  // namespace

// Goes through every field even after a refusal, so why lists all refused values, separated by
// commas. On any refusal there is no record at all, not a partial one.
std::optional<std::string> Build(const platform::PrefStore& prefs, const std::string& timeStamp, std::string& why) {
  why.clear();
  // Each field as a copy takes the key, or the record's own value for an
  // absent one.
  auto copied = [&](const std::string& key) -> std::optional<platform::PrefValue> {
    const SavedKey* k = FindSavedKey(key);
    // A key that is not in the saved-key table is treated as absent and gets the record's own
    // value.
    if (!k) return std::nullopt;
    CopiedValue v = ValueToCopy(*k, prefs);
    if (v.refused) why += (why.empty() ? "" : ", ") + DescribeRefusal(*v.refused);
    return std::move(v.value);
  };
  // A value stored under another type counts as absent too.
  auto integer = [&](const std::string& key, int32_t absent) -> int32_t {
    const auto v = copied(key);
    const auto* i = v ? std::get_if<int32_t>(&*v) : nullptr;
    return i ? *i : absent;
  };
  auto text = [&](const std::string& key, const char* absent) -> std::string {
    const auto v = copied(key);
    const auto* t = v ? std::get_if<std::string>(&*v) : nullptr;
    return t ? *t : std::string(absent);
  };
  // ordered_json keeps the order of insertion, so the text lists its fields as they are set below;
  // plain json would sort them by key.
  ordered_json r = ordered_json::object();
  const size_t rows = CmnChara::tableChara().rowCount();
  for (size_t i = 0; i < rows; ++i) {
    r[LevelKey(i)] = integer(LevelKey(i), 0);
    r[LoveKey(i)] = text(LoveKey(i), "0");
  }
  // An absent TORO level is written as 1, any other absent facility as 0.
  for (const char* key : kFacilityOrder) r[key] = integer(key, std::string(key) == CmnFacility::KEY_FCLT_TORO ? 1 : 0);
  r[GachaKeys::KEY_TICKET_CNT] = integer(GachaKeys::KEY_TICKET_CNT, GachaKeys::DEF_TICKET_CNT);
  // The preferences keep the score as text, the record as a number. Text that does not parse is
  // written as 0.
  r[keys::GameManagerKeys::KEY_SCORE] =
      ParseInt64(text(keys::GameManagerKeys::KEY_SCORE, keys::GameManagerKeys::DEF_SCORE)).value_or(0);
  r[GachaKeys::KEY_TICKET_BUY_DATE] = text(GachaKeys::KEY_TICKET_BUY_DATE, GachaKeys::DEF_TICKET_BUY_DATE);
  r[GachaKeys::KEY_TICKET_BUY_CNT] = integer(GachaKeys::KEY_TICKET_BUY_CNT, GachaKeys::DEF_TICKET_BUY_CNT);
  r[Lv100Keys::KEY_LV100_REWARD_DATE] = text(Lv100Keys::KEY_LV100_REWARD_DATE, Lv100Keys::DEF_LV100_REWARD_DATE);
  for (const char* key : {Lv100Keys::KEY_LV100_TICKET_CNT, Lv100Keys::KEY_LV100_GOLD_CNT,
                          Lv100Keys::KEY_LV100_SILVER_CNT, Lv100Keys::KEY_LV100_RED_CNT})
    r[key] = integer(key, Lv100Keys::DEF_LV100_CNT);
  r[Lv100Keys::KEY_LV100_BUTTON_DATE] = text(Lv100Keys::KEY_LV100_BUTTON_DATE, Lv100Keys::DEF_LV100_BUTTON_DATE);
  r[KEY_BACKUP_TIME_STAMP] = timeStamp;
  r[KEY_BACKUP_COUNT] = NEW_BACKUP_COUNT;
  if (!why.empty()) return std::nullopt;
  return r.dump();
}

std::optional<Record> Parse(const std::string& text, std::string& why) {
  // The false turns exceptions off: malformed text gives a discarded value, which is not an object
  // and ends at the next check.
  const json doc = json::parse(text, nullptr, false);
  if (!doc.is_object()) {
    why = "the record is not a JSON object";
    return std::nullopt;
  }
  Reader in(doc);
  Record r;
  const size_t rows = CmnChara::tableChara().rowCount();
  r.levels.reserve(rows);
  r.loves.reserve(rows);
  // Levels are held to 0 to 1000, so 1001 fails the whole record.
  for (size_t i = 0; i < rows; ++i) r.levels.push_back(static_cast<int32_t>(in.Integer(LevelKey(i), 0, 1000)));
  for (size_t i = 0; i < rows; ++i) {
    std::string love = in.Text(LoveKey(i)).value_or("0");
    // Affection is a decimal 64-bit count; anything else would be set aside
    // by the first screen that reads it.
    if (in.ok() && !ParseInt64(love)) {
      why = LoveKey(i) + " is not a whole number";
      return std::nullopt;
    }
    r.loves.push_back(std::move(love));
  }
  // Failures from here on are not checked one by one. The reader keeps the first reason and
  // answers the rest with 0 or nullopt, so the single test at the end is enough.
  for (const char* key : kFacilityOrder) r.facilities.push_back(in.Int32(key, 0));
  r.ticketCnt = in.Int32(GachaKeys::KEY_TICKET_CNT, 0);
  // The score may take the full 64-bit range, negative values included, unlike the counts around
  // it.
  r.score = in.Integer(keys::GameManagerKeys::KEY_SCORE, std::numeric_limits<int64_t>::min(),
                       std::numeric_limits<int64_t>::max());
  // The three dates stay optional, so that a missing one can get its default when restored; a
  // missing time stamp simply becomes an empty text.
  r.ticketBuyDate = in.Text(GachaKeys::KEY_TICKET_BUY_DATE);
  r.ticketBuyCnt = in.Int32(GachaKeys::KEY_TICKET_BUY_CNT, 0);
  r.lv100RewardDate = in.Text(Lv100Keys::KEY_LV100_REWARD_DATE);
  r.lv100Ticket = in.Int32(Lv100Keys::KEY_LV100_TICKET_CNT, 0);
  r.lv100Gold = in.Int32(Lv100Keys::KEY_LV100_GOLD_CNT, 0);
  r.lv100Silver = in.Int32(Lv100Keys::KEY_LV100_SILVER_CNT, 0);
  r.lv100Red = in.Int32(Lv100Keys::KEY_LV100_RED_CNT, 0);
  r.lv100ButtonDate = in.Text(Lv100Keys::KEY_LV100_BUTTON_DATE);
  r.timeStamp = in.Text(KEY_BACKUP_TIME_STAMP).value_or("");
  r.backupCount = in.Int32(KEY_BACKUP_COUNT);
  if (!in.ok()) {
    why = in.why();
    return std::nullopt;
  }
  return r;
}

// Only a strictly higher level replaces the best, so the earlier roster row wins a tie: 5, 9, 9
// gives the second row. If no level exceeds the starting one, the default Best comes back.
Best HighestLevel(const Record& r, Language lang) {
  Best best;
  for (size_t i = 0; i < r.levels.size(); ++i) {
    if (r.levels[i] <= best.level) continue;
    best.level = r.levels[i];
    best.shortName = CmnChara::GetShortName(CmnChara::COL_ID, RosterKey(i), lang);
  }
  return best;
}

// Expects a Record filled by Parse: facilities is indexed by kFacilityOrder without a length
// check. The values go into change only; the preferences are not touched here.
void AddRestore(const Record& r, ModelChange& change) {
  for (size_t i = 0; i < r.levels.size(); ++i) change.SetInt(LevelKey(i), r.levels[i]);
  for (size_t i = 0; i < r.loves.size(); ++i) change.SetString(LoveKey(i), r.loves[i]);
  for (size_t i = 0; i < kFacilityOrder.size(); ++i) change.SetInt(kFacilityOrder[i], r.facilities[i]);
  change.SetInt(GachaKeys::KEY_TICKET_CNT, r.ticketCnt);
  change.SetScore(r.score);
  // A record written by the game always has the texts; one without them
  // gets the values a new game reads.
  change.SetString(GachaKeys::KEY_TICKET_BUY_DATE, r.ticketBuyDate.value_or(GachaKeys::DEF_TICKET_BUY_DATE));
  change.SetInt(GachaKeys::KEY_TICKET_BUY_CNT, r.ticketBuyCnt);
  change.SetString(Lv100Keys::KEY_LV100_REWARD_DATE, r.lv100RewardDate.value_or(Lv100Keys::DEF_LV100_REWARD_DATE));
  change.SetInt(Lv100Keys::KEY_LV100_TICKET_CNT, r.lv100Ticket);
  change.SetInt(Lv100Keys::KEY_LV100_GOLD_CNT, r.lv100Gold);
  change.SetInt(Lv100Keys::KEY_LV100_SILVER_CNT, r.lv100Silver);
  change.SetInt(Lv100Keys::KEY_LV100_RED_CNT, r.lv100Red);
  change.SetString(Lv100Keys::KEY_LV100_BUTTON_DATE, r.lv100ButtonDate.value_or(Lv100Keys::DEF_LV100_BUTTON_DATE));
  // The restored dates come without the instants this device kept for its
  // own: the daily rule takes them as dated in the player's zone.
  change.SetString(GachaKeys::KEY_TICKET_BUY_STAMP, GachaKeys::DEF_TICKET_BUY_STAMP);
  change.SetString(Lv100Keys::KEY_LV100_REWARD_STAMP, Lv100Keys::DEF_LV100_REWARD_STAMP);
  change.SetString(Lv100Keys::KEY_LV100_CLAIM_STAMPS, Lv100Keys::DEF_LV100_CLAIM_STAMPS);
}

}  // namespace orb::backup_record
