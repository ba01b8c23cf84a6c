#pragma once
// The play scene's game model: every value is the stored game's, and every
// commit is one flush of the preference store.
#include "core/game_model.h"

namespace orb::platform {
class Log;
}  // namespace orb::platform

namespace orb {

class StoredGameModel : public GameModel {
 public:
  StoredGameModel() = default;
  StoredGameModel(platform::PrefStore& prefs, const platform::Log& log) { Bind(prefs, log); }
  // The store and log of the running game; the play controller binds them
  // once the scene's services are known.
  void Bind(platform::PrefStore& prefs, const platform::Log& log) {
    prefs_ = &prefs;
    log_ = &log;
  }

  bool practice() const override { return false; }
  int64_t Score() const override { return score_; }
  const platform::PrefStore& view() const override { return *prefs_; }
  platform::PrefStore& store() const override { return *prefs_; }
  bool Commit(const ModelChange& change) override;
  void CapacitiesChanged() override;
  void RespawnTimesChanged() override;
  bool FacilityRowUsable(int row, bool affordable, bool afterPurchase) const override;

  // Reads "SCORE" again (start-up, and after something outside the model wrote it).
  void LoadScore();
  // The score in memory only; the next commit or save stores it.
  void SetScoreInMemory(int64_t score) { score_ = score; }

 private:
  platform::PrefStore* prefs_ = nullptr;
  const platform::Log* log_ = nullptr;
  int64_t score_ = 0;
};

}  // namespace orb
