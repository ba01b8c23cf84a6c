#pragma once
// One local backup a local day while the game stays open (every start makes
// one already, see frontend/session.cpp): when a new day begins on network
// time, by the rule every daily reset follows, the store is copied into the
// backups folder.
#include <string>

#include "core/daily_rule.h"
#include "engine/behaviour.h"

namespace orb::engine {
class Node;
}

namespace orb {

class GameManager;

// The day of the last copy in this run (an empty date before the first date
// was known), under the daily rule of core/daily_rule.h.
struct BackupDay {
  DayStamp day;
};

class DailyBackup : public engine::Behaviour {
 public:
  static constexpr double kCheckEverySeconds = 30;

  void Configure(engine::Fields& f) override;
  void Start() override;
  void Update() override;
  // Its next look at the date, once network time is known.
  double NextWake(double now) const override;

  engine::Node* gameManager = nullptr;

 private:
  GameManager* gm_ = nullptr;
  double lastCheck_ = -1;
};

}  // namespace orb
