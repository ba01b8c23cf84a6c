#pragma once
// The line under the play screen's network error overlay that tells the
// player the game is trying again, and when: a countdown in whole seconds to
// the back-off's next round, or that a round is out now. It changes the
// label only when the shown words change, and wakes the game only for
// that: once a second at most, and not at all while a round is out (its end
// comes with the network's answer).
#include <optional>
#include <string>

#include "data/lang.h"
#include "engine/behaviour.h"

namespace orb {

class TimeSync;

class NetworkRetryNotice : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  void Start() override;
  void Update() override;
  // While the overlay shows: the next second of the countdown (its last one
  // is the round itself), never while a round is out; never while hidden.
  double NextWake(double now) const override;

  // "Trying again in 12 seconds", with the count as the player reads it.
  static std::string MesRetryIn(Language lang, int seconds);
  // A round is out.
  static std::string MesRetrying(Language lang);
  // The whole seconds the countdown shows for a round due at `retryAt`
  // (1 in its last second), or nothing when no round waits.
  static std::optional<int> SecondsLeft(std::optional<double> retryAt, double now);

  engine::Node* gameManager = nullptr;  // its GameManager owns the back-off
  engine::Node* canvasError = nullptr;  // the overlay: told only while it shows
  engine::Node* textRetry = nullptr;

 private:
  const TimeSync* Sync() const;
  bool Shown() const;
  std::string Wanted(double now) const;
};

}  // namespace orb
