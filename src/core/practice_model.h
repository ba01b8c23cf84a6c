#pragma once
// The tutorial's game model. It starts from the practice values (score 100,
// every facility at level 0, no tickets, only the default character owned at
// level 1, the base capacities and respawn times) whatever the stored game
// holds, and keeps every practice change in memory. Keys it does not
// practise (settings, affection, the interstitial count) read through to the
// stored game. A change marked Stored() is written to the stored game and
// flushed, as the tutorial's few real writes need.
#include <memory>

#include "core/game_model.h"

namespace orb {

class PracticeGameModel : public GameModel {
 public:
  static constexpr int64_t kStartScore = 100;

  explicit PracticeGameModel(platform::PrefStore& stored);
  ~PracticeGameModel() override;

  bool practice() const override { return true; }
  int64_t Score() const override { return score_; }
  const platform::PrefStore& view() const override;
  platform::PrefStore& store() const override { return stored_; }
  bool Commit(const ModelChange& change) override;
  void CapacitiesChanged() override {}
  void RespawnTimesChanged() override {}
  bool FacilityRowUsable(int row, bool affordable, bool afterPurchase) const override;

  // Whether `key` is one of the values the tutorial practises on.
  static bool Practised(const std::string& key);

 private:
  class View;
  platform::PrefStore& stored_;
  std::unique_ptr<View> view_;
  int64_t score_ = kStartScore;
};

}  // namespace orb
