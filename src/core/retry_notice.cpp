#include "core/retry_notice.h"

#include <algorithm>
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
  const std::optional<double> at = sync ? sync->retryAt() : std::nullopt;
  if (const std::optional<int> left = SecondsLeft(at, now)) return MesRetryIn(lang, *left);
  // A round is out. One that fails at once (a refused connection) is not
  // worth a word for the frame it lasts: the count stays a moment.
  if (counting_ && (!outSince_ || now < *outSince_ + kQuietSeconds)) return textRetry->Text().text;
  return MesRetrying(lang);
}

void NetworkRetryNotice::Start() { Update(); }

void NetworkRetryNotice::Update() {
  if (!Shown()) return;
  const double now = app().realtimeSinceStartup();
  const TimeSync* sync = Sync();
  const bool waiting = sync && sync->retryAt();
  if (waiting) outSince_.reset();
  else if (!outSince_) outSince_ = now;
  std::string wanted = Wanted(now);
  counting_ = waiting || (counting_ && wanted == textRetry->Text().text);
  if (textRetry->Text().text != wanted) textRetry->Text().text = std::move(wanted);
}

double NetworkRetryNotice::NextWake(double now) const {
  if (!Shown()) return kNever;
  const TimeSync* sync = Sync();
  const std::optional<double> at = sync ? sync->retryAt() : std::nullopt;
  // A round went out since the line last looked.
  if (!at && !outSince_) return now;
  if (!textRetry->text || textRetry->text->text != Wanted(now)) return now;
  if (const std::optional<int> left = SecondsLeft(at, now))
    // The count drops when the time still to wait reaches the next whole
    // second below it; the last one ends with the round.
    return *at - (*left - 1);
  // The round is out: the line says so once it has lasted a moment, and
  // then waits for its end, which comes with the network's answer.
  return counting_ ? *outSince_ + kQuietSeconds : kNever;
}

}  // namespace orb
