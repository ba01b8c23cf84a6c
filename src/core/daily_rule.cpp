/*
 * Works out from a stamp and a clock whether a new local day has begun, and which stamp comes
 * next. Settle is the entry for a check: it mends the stamp if need be, then asks DayTurned about
 * the result. After a use the caller takes AfterUse's stamp and keeps it. Dates are compared as
 * integers and instants as UTC seconds; the stamp and answer texts are comma-separated lists read
 * through Split.
 */
#include "core/daily_rule.h"

#include <algorithm>
#include <array>

#include "core/datetime.h"
#include "core/encodings.h"
#include "core/game_model.h"
#include "core/keys.h"
#include "data/lv100.h"
#include "platform/prefs.h"

namespace orb {

namespace {

constexpr int64_t kDaySeconds = 86400;

const DateTime& Epoch() {
  static const DateTime kEpoch = DateTime::FromCivil(1970, 1, 1);
  return kEpoch;
}

struct Ymd {
  int y, m, d;
};

std::optional<Ymd> ParseYmd(const std::string& s) {
  // Eight characters, all digits: this keeps std::stoi from throwing on the pieces below.
  if (s.size() != 8 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const Ymd v{std::stoi(s.substr(0, 4)), std::stoi(s.substr(4, 2)), std::stoi(s.substr(6, 2))};
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (v.y < 1 || v.m < 1 || v.m > 12 || v.d < 1) return std::nullopt;
  const bool leap = (v.y % 4 == 0 && v.y % 100 != 0) || v.y % 400 == 0;
  // February gains a day in leap years, so "20240229" passes and "20230229" does not.
  if (v.d > kDays[static_cast<size_t>(v.m - 1)] + (v.m == 2 && leap ? 1 : 0)) return std::nullopt;
  return v;
}

// Dates compare as the integers they spell; one that spells none counts as
// long ago.
std::optional<int64_t> DateNumber(const std::string& s) {
  const auto v = ParseInt64(s);
  if (!v || s.empty() || s[0] == '-') return std::nullopt;
  return v;
}

// Returns at least one part, since an empty text gives one empty string; callers rely on that when
// they read parts[0] unchecked.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  for (size_t start = 0;;) {
    const size_t comma = s.find(',', start);
    out.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

std::optional<int32_t> Zone(const std::string& s) {
  const auto v = ParseInt64(s);
  // The bound of one day either way also keeps the cast to 32 bits exact.
  if (!v || *v < -kDaySeconds || *v > kDaySeconds) return std::nullopt;
  return static_cast<int32_t>(*v);
}

// The earliest moment anything could have been stamped so: its instant, or
// for a date alone the moment that date began at UTC+14.
std::optional<int64_t> EarliestOf(const DayStamp& s) {
  if (s.timed()) return s.at;
  return DayStartsAt(s.date, kEastmostZoneSeconds);
}

}  // namespace

std::string DailyClock::Today() const { return LocalDateAt(now, zone); }

// The offset is added first and the sum read as if it were UTC: 82800 (23:00) in zone 7200 gives
// 90000, which falls on 19700102.
std::string LocalDateAt(int64_t utc, int32_t zone) {
  return Epoch().AddSeconds(static_cast<double>(utc + zone)).ToDateString();
}

std::optional<int64_t> DayStartsAt(const std::string& date, int32_t zone) {
  const auto v = ParseYmd(date);
  if (!v) return std::nullopt;
  const DateTime day = DateTime::FromCivil(v->y, v->m, v->d);
  // Local midnight comes earlier in UTC the further east the zone: "19700102" in zone 32400 begins
  // at 86400 - 32400 = 54000.
  return day.TicksSince(Epoch()) / DateTime::kTicksPerSecond - zone;
}

DayStamp StampOf(const std::string& date, const std::string& stampText) {
  DayStamp s{date, std::nullopt, std::nullopt};
  const std::vector<std::string> parts = Split(stampText);
  if (parts.size() != 2) return s;
  const auto at = ParseInt64(parts[0]);
  const auto zone = Zone(parts[1]);
  if (!at || !zone || LocalDateAt(*at, *zone) != date) return s;
  s.at = at;
  s.zone = zone;
  return s;
}

std::string StampText(const DayStamp& s) {
  return s.timed() ? EncodeInt64(*s.at) + "," + std::to_string(*s.zone) : std::string();
}

// An unreadable date today opens nothing, while an unreadable stamp date counts as turned.
// Example: a stamp made on 20240110 in zone 0, with the player now at UTC+9. At 20:00 UTC it is
// already 20240111 locally, but the day turns only at 00:00 UTC, when the 10th has ended in zone
// 0.
bool DayTurned(const DayStamp& s, const DailyClock& c) {
  const auto today = DateNumber(c.Today());
  if (!today) return false;
  const auto d = DateNumber(s.date);
  if (!d) return true;
  if (*today <= *d) return false;
  // Where it was spent, that day must be over.
  if (s.timed())
    if (const auto next = DayStartsAt(LocalDateAt(*s.at + kDaySeconds, *s.zone), *s.zone)) return c.now >= *next;
  return true;
}

// Needs both answers. With now and the latest answer at 5000 and the one before at 4000, a stamp
// at 10000 exceeds 5000 + 3600 and is from the future. Had the earlier answer been 9000, the limit
// would be 12600 and the stamp would stand; Settle then sets askAgain.
bool FromTheFuture(const DayStamp& s, const DailyClock& c) {
  if (!c.latestAnswer || !c.answerBefore) return false;
  const std::optional<int64_t> earliest = EarliestOf(s);
  // Each answer as it stands now: the latest one has run on into the clock.
  const int64_t bound = std::max({c.now, *c.latestAnswer, *c.answerBefore});
  return earliest && *earliest > bound + kClockSlackSeconds;
}

DayStamp Mended(const DailyClock& c) {
  const int64_t first = std::min(c.latestAnswer.value_or(c.now), c.answerBefore.value_or(c.now));
  return DayStamp{LocalDateAt(first, c.zone), first, c.zone};
}

DayStamp AfterUse(const DayStamp& s, const DailyClock& c) {
  const std::string today = c.Today();
  const auto t = DateNumber(today), d = DateNumber(s.date);
  // Strictly later only: a stamp with a later date falls through and is returned unchanged, which
  // keeps dates from moving back.
  if (!d || (t && *t > *d)) return DayStamp{today, c.now, c.zone};
  // The same day, stamped without its instant: it was spent here, now.
  if (t && *t == *d && !s.timed()) return DayStamp{s.date, c.now, c.zone};
  return s;
}

SettledDay Settle(const DayStamp& s, const DailyClock& c) {
  SettledDay out;
  out.mended = FromTheFuture(s, c);
  out.stamp = out.mended ? Mended(c) : s;
  // Judged on the mended stamp, because the stored one, lying in the future, would hold the day
  // shut until its own date had passed.
  out.newDay = DayTurned(out.stamp, c);
  // Taken from the stamp as it came in, not from out.stamp. The earlier answer isn't required
  // here, so a single stored answer is enough to ask again.
  const std::optional<int64_t> earliest = EarliestOf(s);
  out.askAgain = !out.mended && c.latestAnswer && earliest &&
                 *earliest > std::max(c.now, *c.latestAnswer) + kClockSlackSeconds;
  return out;
}

// Also gives nothing for a date that compares as a number but is not in the calendar, such as
// "20241399".
std::optional<int64_t> TurnsAt(const DayStamp& s, const DailyClock& c) {
  if (DayTurned(s, c)) return std::nullopt;
  const auto d = ParseYmd(s.date);
  if (!d) return std::nullopt;
  // The local midnight after the stamp's date, and the end of its day where it was spent.
  const std::string next = LocalDateAt(*DayStartsAt(s.date, 0) + kDaySeconds, 0);
  // Both midnights must have passed, so the later one counts. For a stamp of 20240110 made at
  // UTC-5 and a player now at UTC+9, they fall at 15:00 UTC on the 10th and 05:00 UTC on the 11th;
  // the result is the second.
  int64_t at = *DayStartsAt(next, c.zone);
  if (s.timed()) at = std::max(at, *DayStartsAt(next, *s.zone));
  return at;
}

void ReadAnswers(const platform::PrefStore& prefs, DailyClock& c) {
  const std::vector<std::string> parts =
      Split(prefs.GetString(keys::GameManagerKeys::KEY_NET_ANSWERS, keys::GameManagerKeys::DEF_NET_ANSWERS));
  c.latestAnswer = ParseInt64(parts[0]);
  // The second answer counts only beside a readable first one.
  c.answerBefore = parts.size() > 1 && c.latestAnswer ? ParseInt64(parts[1]) : std::nullopt;
}

std::string WithAnswer(const std::string& stored, int64_t answerUtc, bool newRound) {
  const std::vector<std::string> parts = Split(stored);
  const auto latest = ParseInt64(parts[0]);
  const auto before = parts.size() > 1 && latest ? ParseInt64(parts[1]) : std::nullopt;
  // From "100", a new round's answer 200 gives "200,100"; a further answer 210 in that round gives
  // "210,100"; the next round's 300 gives "300,210".
  const std::optional<int64_t> keep = newRound ? latest : before;
  return EncodeInt64(answerUtc) + (keep ? "," + EncodeInt64(*keep) : std::string());
}

DayStamp ReadStamp(const platform::PrefStore& prefs, const std::string& dateKey, const std::string& defDate,
                   const std::string& stampKey, const std::string& defStamp) {
  return StampOf(prefs.GetString(dateKey, defDate), prefs.GetString(stampKey, defStamp));
}

void WriteStamp(ModelChange& change, const std::string& dateKey, const std::string& stampKey, const DayStamp& s) {
  change.SetString(dateKey, s.date);
  // Written even when the stamp has no instant: the empty text then replaces the instant of the
  // previous use.
  change.SetString(stampKey, StampText(s));
}

DayStamp ClaimStampOf(const std::vector<std::string>& claims, const std::string& stamps, const std::string& key) {
  const std::string date = CmnLv100::ClaimDate(claims, key);
  const std::vector<std::string> parts = Split(stamps);
  // The list starts with a comma, so part 0 is empty and the triples of key, instant and zone
  // begin at 1. StampOf then drops an instant that doesn't fall on the claim's date.
  for (size_t i = 1; i + 2 < parts.size(); i += 3)
    if (parts[i] == key) return StampOf(date, parts[i + 1] + "," + parts[i + 2]);
  return DayStamp{date, std::nullopt, std::nullopt};
}

std::string WithClaimStamp(const std::string& stamps, const std::string& key, const DayStamp& s) {
  const std::vector<std::string> parts = Split(stamps);
  std::string out;
  // Entries of other characters stay; a malformed tail is dropped.
  for (size_t i = 1; i + 2 < parts.size(); i += 3)
    if (parts[i] != key && !parts[i].empty()) out += "," + parts[i] + "," + parts[i + 1] + "," + parts[i + 2];
  // The old entry was left out above, so a key appears once at most, and a stamp without an
  // instant simply removes it.
  if (s.timed()) out += "," + key + "," + EncodeInt64(*s.at) + "," + std::to_string(*s.zone);
  return out;
}

}  // namespace orb
