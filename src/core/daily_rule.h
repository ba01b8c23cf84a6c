#pragma once
// The one rule behind everything that renews once a local day: the ticket
// price ladder, each character's level-100 claim, the level-100 totals and
// the daily local backup. Each keeps a stamp of its last use: the local date
// (what the saved game, the backup record and the export carry) and, in keys
// of this device only, the UTC instant and the zone offset of that use.
//
//   - A new day begins when today's local date is later than the stamp's,
//     and the stamp's own day has ended in the zone it was made in. Dates
//     only move forwards (a use on an earlier local date, after a flight
//     west, keeps the later one), so each local date is paid at most once,
//     and a hop east cannot open a new day before the last one has ended
//     where it was spent.
//   - A stamp from the future (a wrong time answer) is mended only when it
//     lies later than the answers of the last two fetch rounds, by more than
//     a margin: so never on the word of one answer. When only the latest
//     answer finds it so, the game asks the time again a little later, and
//     that round confirms or refutes it. A mended stamp becomes the day of the
//     earlier of the two answers: spent that day, free the next.
//   - A date without its instant (an older game, a restore, an import) is
//     taken as made in the player's zone now (the local-date rule alone), and
//     from the future only when even UTC+14 had not reached it.
// See docs/daily_rules.md.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orb::platform {
class PrefStore;
}  // namespace orb::platform

namespace orb {

class ModelChange;

// Zones in use run from UTC-12 to UTC+14: 26 hours apart.
inline constexpr int32_t kEastmostZoneSeconds = 14 * 3600;
// A stamp ahead of every answer by less than this is taken as clocks that
// differ a little, not as a wrong answer.
inline constexpr int64_t kClockSlackSeconds = 3600;

struct DayStamp {
  std::string date;            // local "yyyyMMdd" where it was used
  std::optional<int64_t> at;   // UTC seconds of the use
  std::optional<int32_t> zone; // the zone's offset then, in seconds
  bool timed() const { return at && zone; }
  friend bool operator==(const DayStamp&, const DayStamp&) = default;
};

// What the daily rules know of the time.
struct DailyClock {
  int64_t now = 0;   // UTC seconds, network time
  int32_t zone = 0;  // the player's zone offset now
  // The answers of the last two fetch rounds (UTC seconds), the latest first.
  std::optional<int64_t> latestAnswer, answerBefore;
  std::string Today() const;
};

// The local date "yyyyMMdd" at `utc` in a zone.
std::string LocalDateAt(int64_t utc, int32_t zone);
// UTC seconds at which the day `date` begins in a zone; nothing for a text
// that is no calendar date.
std::optional<int64_t> DayStartsAt(const std::string& date, int32_t zone);

// A stamp read back: its instant is kept only when it falls on its date in
// its zone, so an instant left over from another game never applies.
DayStamp StampOf(const std::string& date, const std::string& stampText);
// "utc,zone" of a timed stamp, "" otherwise.
std::string StampText(const DayStamp& s);

bool DayTurned(const DayStamp& s, const DailyClock& c);
bool FromTheFuture(const DayStamp& s, const DailyClock& c);
// The stamp a mend gives: the day of the earlier of the two answers.
DayStamp Mended(const DailyClock& c);
// The stamp after a use now (a purchase, a claim, a backup): today, unless
// the stamp's date is later (then it stays).
DayStamp AfterUse(const DayStamp& s, const DailyClock& c);

struct SettledDay {
  DayStamp stamp;       // mended where it came from the future
  bool mended = false;  // stamp differs from what is stored: store it
  bool newDay = false;
  // Only the latest answer finds the stamp from the future: the time should
  // be asked again, so that the next round confirms it or not.
  bool askAgain = false;
};
SettledDay Settle(const DayStamp& s, const DailyClock& c);
// UTC seconds at which DayTurned next becomes true; nothing when it is already.
std::optional<int64_t> TurnsAt(const DayStamp& s, const DailyClock& c);

// The answers of the fetch rounds, kept in the store ("NET_TIME_ANSWERS").
void ReadAnswers(const platform::PrefStore& prefs, DailyClock& c);
// The stored text after an answer landed: the first answer of a round moves
// the latest one back, a later one of the same round takes its place.
std::string WithAnswer(const std::string& stored, int64_t answerUtc, bool newRound);

// A stamp whose date lives under `dateKey` and whose instant under `stampKey`.
DayStamp ReadStamp(const platform::PrefStore& prefs, const std::string& dateKey, const std::string& defDate,
                   const std::string& stampKey, const std::string& defStamp);
void WriteStamp(ModelChange& change, const std::string& dateKey, const std::string& stampKey, const DayStamp& s);

// The level-100 claims: each character's instant and zone beside the claim
// list (",KEY,utc,zone,KEY,utc,zone...").
DayStamp ClaimStampOf(const std::vector<std::string>& claims, const std::string& stamps, const std::string& key);
std::string WithClaimStamp(const std::string& stamps, const std::string& key, const DayStamp& s);

}  // namespace orb
