#pragma once
// The game in progress as every screen sees it, in either scene.
//
// Each scene's controller owns one model, chosen when the scene starts: the
// play scene's `StoredGameModel` reads and writes the preference store; the
// tutorial's `PracticeGameModel` starts from fixed values and keeps what the
// practice changes in memory. Screens reach the model through the controller
// on their "gameManager" field (`FindPlayController`) and never ask which
// scene is active, nor write a controller's fields.
//
// Reads go through `view()`, a preference store that the rule tables
// (CmnFacility, CmnChara, CmnLv100) read like the real one: in the tutorial it
// answers the practice values. Changes go through `Commit`, which applies a
// `ModelChange` whole: the stored model writes every key and flushes once, so
// a purchase or a draw is never half on disk.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/daily_rule.h"
#include "data/orb_kind.h"

namespace orb::platform {
class PrefStore;
}  // namespace orb::platform
namespace orb::engine {
class AudioSource;
class Node;
}  // namespace orb::engine

namespace orb {

// Several values changed together. Build it, then hand it to GameModel::Commit.
class ModelChange {
 public:
  using Value = std::variant<int32_t, float, std::string>;

  ModelChange& SetScore(int64_t score);
  // Adds to the score as it stands at the commit, saturating at the 64-bit range.
  ModelChange& AddScore(int64_t delta);
  ModelChange& SetInt(std::string key, int32_t value);
  ModelChange& SetFloat(std::string key, float value);
  ModelChange& SetString(std::string key, std::string value);
  // Conveniences for the model's typed values, in their stored encodings.
  ModelChange& SetFacilityLevel(const std::string& key, int level);
  ModelChange& SetTickets(int tickets);
  ModelChange& SetCharaLevel(const std::string& charaKey, int level);
  ModelChange& SetAffection(const std::string& charaKey, int64_t count);
  // This change goes to the stored game in every scene: the few writes that
  // the tutorial makes for real (the default character's affection, the
  // ten-draw, "FIRST_PLAY").
  ModelChange& Stored() {
    stored_ = true;
    return *this;
  }
  bool stored() const { return stored_; }
  bool empty() const { return !score_ && delta_ == 0 && writes_.empty(); }
  const std::optional<int64_t>& score() const { return score_; }
  int64_t scoreDelta() const { return delta_; }
  const std::vector<std::pair<std::string, Value>>& writes() const { return writes_; }

 private:
  std::optional<int64_t> score_;
  int64_t delta_ = 0;
  std::vector<std::pair<std::string, Value>> writes_;
  bool stored_ = false;
};

// Capacities, respawn times and waiting counts of the six tiers, indexed by
// orb kind (tier - 1).
struct TierState {
  std::array<int, kOrbKindCount> maxOrb{10, 5, 3, 1, 1, 1};
  std::array<int, kOrbKindCount> timeOrb{3, 30, 300, 3600, 21600, 43200};
  std::array<int, kOrbKindCount> currentOrb{};
};

class GameModel {
 public:
  virtual ~GameModel() = default;

  // The tutorial's practice game: fixed values, and nothing stored unless a
  // change is marked Stored().
  virtual bool practice() const = 0;
  virtual int64_t Score() const = 0;
  // What the rule tables read: the stored game, or the practice view of it.
  virtual const platform::PrefStore& view() const = 0;
  // The stored game itself, for what a screen reads and writes the same in
  // every scene (settings, the ten-draw).
  virtual platform::PrefStore& store() const = 0;
  // Applies every value of `change` together, with one flush of the store
  // (which the front end groups into one commit per frame). Returns false
  // when the stored game could not be written (the values stay in memory and
  // are retried).
  virtual bool Commit(const ModelChange& change) = 0;
  // The levels changed: capacities computed anew from them (the practice
  // game keeps its fixed ones).
  virtual void CapacitiesChanged() = 0;
  virtual void RespawnTimesChanged() = 0;
  // Whether a facility row's level-up may be pressed; `affordable` is the
  // play rule (a next level exists and the score covers its price). The
  // practice game opens only the lantern's row, whatever the score.
  // After the practice purchase every row is closed.
  virtual bool FacilityRowUsable(int row, bool affordable, bool afterPurchase) const = 0;

  TierState& tiers() { return tiers_; }
  const TierState& tiers() const { return tiers_; }

  // Typed reads through view().
  int FacilityLevel(const std::string& key) const;
  int Tickets() const;
  int CharaLevel(const std::string& charaKey) const;
  int64_t Affection(const std::string& charaKey) const;
  std::string MainChara() const;

  // Takes `cost` from the score in one commit; false, changing nothing, when
  // the score does not cover it.
  bool Spend(int64_t cost);
  void Pay(int64_t points);
  // One level of a facility for `cost`: the level and the score in one
  // commit. False, changing nothing, when the score does not cover it.
  bool BuyFacilityLevel(const std::string& key, int64_t cost);

  // Called after every commit that moved the score (the controller redraws it).
  std::function<void()> onScoreChanged;

 protected:
  TierState tiers_;
};

// Moments of the shared screens that the tutorial's script takes up. The play
// scene's controller ignores them; the tutorial's shows its message boxes and
// touch areas and advances its script.
enum class TutorialCue {
  FacilityBought,     // the facility screen bought the lantern
  MenuReturned,       // a menu's return button
  TicketBought,       // the gacha dialog bought a ticket
  OneDrawFinished,    // the one-draw's presentation was touched away
  GachaClosed,        // the gacha dialog's close button
  CharaDetailClosed,  // OK of the character detail dialog
  MainCharaChanged,   // the main-character checkbox of the detail dialog
  MainCharaTapped,    // a tap on the main character paid its points
};

// The scene's play controller, on the object "GameManager": the play
// screen's or the tutorial's. Screens that run in both scenes use it for the
// model, the score label and the shared audio players.
class PlayController {
 public:
  virtual ~PlayController() = default;
  virtual GameModel& model() = 0;
  // Shows the model's score on the play screen (the play scene also stores it).
  virtual void RefreshScoreText() = 0;
  // Today's local date "yyyyMMdd" for daily resets; nothing while network
  // time is unknown, and nothing in the tutorial.
  virtual std::optional<std::string> GetLocalDate() const = 0;
  // When GetLocalDate next gives another day (local midnight), on the App's
  // clock given as `now`; nothing while there is no date (or in the tutorial).
  virtual std::optional<double> LocalDateTurnsAt(double now) const {
    (void)now;
    return std::nullopt;
  }
  // The clock the daily rules run on (core/daily_rule.h): now, the zone and
  // the answers fetched. Nothing exactly when GetLocalDate gives nothing.
  virtual std::optional<DailyClock> DailyClockNow() const { return std::nullopt; }
  // A daily rule found a stored stamp from the future on the word of the
  // latest time answer alone: ask the time again, once for that answer.
  virtual void AskTimeAgain() {}
  virtual engine::AudioSource* SourceSE() = 0;
  virtual engine::AudioSource* SourceBGM() = 0;
  virtual engine::AudioSource* SourceGacha() = 0;
  // The play screen's music clip (empty in the tutorial, which has none).
  virtual std::string MainMusic() const = 0;
  // Redraws the facility pictures of the play screen after a menu changed levels.
  virtual void ShowFacilityPictures() {}
  // The collection sound of an orb kind (the settings play the blue one as a sample).
  virtual std::string OrbSound(ORB_KIND kind) const = 0;
  // An orb of `kind` standing for `howManyOrb` orbs was collected at `magnification`.
  virtual void GetOrb(ORB_KIND kind, int magnification, int howManyOrb) = 0;
  // `screen` is the screen the cue comes from (its own tutorial touch area
  // and message box live under it).
  virtual void Cue(TutorialCue cue, engine::Node* screen) {
    (void)cue;
    (void)screen;
  }
};

// The controller behaviour on `gameManager`, or null.
PlayController* FindPlayController(engine::Node* gameManager);

// Writes every key of `change` into `prefs` (no flush; the score is the model's business).
void WriteValues(platform::PrefStore& prefs, const ModelChange& change);

// Saturating 64-bit addition: scores, prices and affection never wrap.
int64_t SaturatingAdd(int64_t a, int64_t b);

}  // namespace orb
