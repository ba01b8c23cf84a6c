#pragma once
// How a score popup moves. Every collected orb has its own popup at the same
// spot, so a swipe over eleven orbs makes eleven of them within a few frames:
// each new popup waits until the one before it has risen clear, then rises
// fast and fades at the end of its half second, and the swipe reads as a
// quick column of numbers going up to the score. The spot and the lifetime
// stay as the game sets them; only the motion is this behaviour's.
#include "engine/behaviour.h"

namespace orb {

class ScorePopupMotion : public engine::Behaviour {
 public:
  void Start() override;
  void Update() override;
  // It rises every frame while it lives.
  double NextWake(double now) const override { return now; }

  // When this popup starts to rise, in the App's real time.
  double startAt() const { return startAt_; }
  int lane() const { return lane_; }

  // Rising speed (pixels a second), the time a popup waits for the one
  // before it (a line of text at that speed), and the longest wait (eleven
  // orbs of one swipe still each get a place in the column; the last one
  // shows for what is left of its half second).
  static constexpr float kSpeed = 1000;
  static constexpr float kSpacing = 0.036f;
  static constexpr float kLongestWait = 0.36f;
  static constexpr float kLife = 0.5f;
  // Neighbours in a column lean left and right of the spot by this much.
  static constexpr float kLean = 18;

 private:
  double bornAt_ = 0, startAt_ = 0;
  int lane_ = 0;
};

}  // namespace orb
