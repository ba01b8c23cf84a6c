/*
 * Watches for the turn of the day and has the store copied once per turn. Update and NextWake test
 * the same conditions, so the component sleeps while it has no game manager, backup service or
 * fresh time. The day stamp sits in app-wide shared state, while the pace of checking belongs to
 * the component.
 */
#include "core/daily_backup.h"

#include <algorithm>

#include "core/encodings.h"
#include "core/game_manager.h"
#include "core/services.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene_loader.h"
#include "platform/local_backups.h"
#include "platform/log.h"

namespace orb {

void DailyBackup::Configure(engine::Fields& f) { f.Ref("gameManager", gameManager); }

void DailyBackup::Start() { gm_ = gameManager ? gameManager->Get<GameManager>() : nullptr; }

double DailyBackup::NextWake(double now) const {
  const GameServices& sv = Services(app());
  if (!gm_ || !sv.backups || !gm_->timeFresh()) return kNever;
  return lastCheck_ < 0 ? now : std::max(now, lastCheck_ + kCheckEverySeconds);
}

void DailyBackup::Update() {
  GameServices& sv = Services(app());
  if (!gm_ || !sv.backups || !gm_->timeFresh()) return;
  const double now = app().realtimeSinceStartup();
  if (lastCheck_ >= 0 && now - lastCheck_ < kCheckEverySeconds) return;
  // Set before the clock is asked for: without a clock the next try still waits 30 seconds, where
  // NextWake would otherwise keep answering "now".
  lastCheck_ = now;
  const std::optional<DailyClock> clock = gm_->DailyClockNow();
  if (!clock) return;
  DayStamp& day = app().Shared<BackupDay>().day;
  // Every start makes a copy (when there is a game to copy): the first day
  // seen in a run has had its copy.
  if (day.date.empty()) {
    day = AfterUse(day, *clock);
    return;
  }
  const SettledDay settled = Settle(day, *clock);
  if (settled.askAgain) gm_->AskTimeAgain();
  day = settled.stamp;
  if (!settled.newDay) return;
  // The stamp moves on before the copy is tried, so a failed copy is logged and not repeated until
  // the next day turns.
  day = AfterUse(day, *clock);
  std::string error;
  if (sv.backups->Take(DeviceTime(sv), error).empty()) sv.log->Warn("local backups: the daily copy failed: " + error);
}

}  // namespace orb
