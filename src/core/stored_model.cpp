/*
 * Keeps the score in memory beside a bound preference store: LoadScore fills it, Commit changes
 * and stores it, and the two change hooks recompute orb capacities and times from the stored
 * levels.
 */
#include "core/stored_model.h"

#include "core/encodings.h"
#include "core/keys.h"
#include "data/chara.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace orb {

void StoredGameModel::LoadScore() {
  // A score that cannot be read is kept aside before the next save writes 0.
  score_ = ReadInt64(*prefs_, keys::GameManagerKeys::KEY_SCORE, keys::GameManagerKeys::DEF_SCORE, 0, *log_);
}

bool StoredGameModel::Commit(const ModelChange& change) {
  if (change.score()) score_ = *change.score();
  // An absolute score is applied before the delta: set 100 with delta -30 gives 70.
  score_ = SaturatingAdd(score_, change.scoreDelta());
  WriteValues(*prefs_, change);
  const bool scoreMoved = change.score() || change.scoreDelta() != 0;
  if (scoreMoved) prefs_->SetString(keys::GameManagerKeys::KEY_SCORE, EncodeInt64(score_));
  const bool ok = prefs_->Flush();
  // Listeners run after the flush, even a failed one, since score_ has already changed.
  if (scoreMoved && onScoreChanged) onScoreChanged();
  return ok;
}

void StoredGameModel::CapacitiesChanged() {
  const auto m = CmnChara::getMaxOrb(*prefs_);
  for (int k = 0; k < kOrbKindCount; ++k) tiers_.maxOrb[k] = m.at(static_cast<ORB_KIND>(k));
}

void StoredGameModel::RespawnTimesChanged() {
  const auto m = CmnChara::getTimeOrb(*prefs_);
  for (int k = 0; k < kOrbKindCount; ++k) tiers_.timeOrb[k] = m.at(static_cast<ORB_KIND>(k));
}

bool StoredGameModel::FacilityRowUsable(int, bool affordable, bool) const { return affordable; }

}  // namespace orb
