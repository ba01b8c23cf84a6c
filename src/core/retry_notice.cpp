#include "core/retry_notice.h"

#include <cmath>

#include "core/game_manager.h"
#include "core/time_sync.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene_loader.h"

namespace orb {

std::string NetworkRetryNotice::MesRetryIn(Language lang, int seconds) {
  const std::string n = std::to_string(seconds);
  return SelectText(lang, "Trying again in " + n + (seconds == 1 ? " second" : " seconds"),
                    n + "秒後にもう一度接続します", n + "秒后重新连接");
}

std::string NetworkRetryNotice::MesRetrying(Language lang) {
  return SelectText(lang, "Trying again…", "もう一度接続しています…", "正在重新连接…");
}

std::optional<int> NetworkRetryNotice::SecondsLeft(std::optional<double> retryAt, double now) {
  if (!retryAt) return std::nullopt;
  // The round goes out in the first frame at or past retryAt.
  const double left = std::ceil(*retryAt - now);
  return left < 1 ? 1 : static_cast<int>(std::min(left, 1e9));
}

void NetworkRetryNotice::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasError", canvasError);
  f.Ref("textRetry", textRetry);
}

const TimeSync* NetworkRetryNotice::Sync() const {
  const GameManager* gm = gameManager ? gameManager->Get<GameManager>() : nullptr;
  return gm ? gm->timeSync() : nullptr;
}

bool NetworkRetryNotice::Shown() const { return canvasError && textRetry && canvasError->ActiveInHierarchy(); }

std::string NetworkRetryNotice::Wanted(double now) const {
  const Language lang = app().Shared<LangState>().language;
  const TimeSync* sync = Sync();
  const std::optional<int> left = SecondsLeft(sync ? sync->retryAt() : std::nullopt, now);
  return left ? MesRetryIn(lang, *left) : MesRetrying(lang);
}

void NetworkRetryNotice::Start() { Update(); }

void NetworkRetryNotice::Update() {
  if (!Shown()) return;
  std::string wanted = Wanted(app().realtimeSinceStartup());
  if (textRetry->Text().text != wanted) textRetry->Text().text = std::move(wanted);
}

double NetworkRetryNotice::NextWake(double now) const {
  if (!Shown()) return kNever;
  if (!textRetry->text || textRetry->text->text != Wanted(now)) return now;
  const TimeSync* sync = Sync();
  const std::optional<double> at = sync ? sync->retryAt() : std::nullopt;
  const std::optional<int> left = SecondsLeft(at, now);
  if (!left) return kNever;
  // The count drops when the time still to wait reaches the next whole
  // second below it; the last one ends with the round.
  return *at - (*left - 1);
}

}  // namespace orb
