#pragma once
// The line under the play screen's network error overlay that tells the
// player the game is trying again, and when: a countdown in whole seconds to
// the back-off's next round, or that a round is out now (once it has been
// for a moment: a round that fails at once would only flash the words). It
// changes the label only when the shown words change, and wakes the game
// only for that: once a second at most, and while a round is out only to
// say so (its end comes with the network's answer).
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
  // is the round itself); while a round is out, the moment the line says so,
  // then never; never while hidden.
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
  // A round that is out for less than this keeps the count on the line.
  static constexpr double kQuietSeconds = 0.5;
  const TimeSync* Sync() const;
  bool Shown() const;
  std::string Wanted(double now) const;
  std::optional<double> outSince_;  // when the line saw the round that is out go out
  bool counting_ = false;           // the line shows a countdown
};

}  // namespace orb
