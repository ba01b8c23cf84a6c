#include "core/score_popup.h"

#include <algorithm>

#include "engine/app.h"
#include "engine/node.h"

namespace orb {

void ScorePopupMotion::Start() {
  bornAt_ = app().realtimeSinceStartup();
  // The newest popup already queued at this spot, if it is still to rise or rising.
  const ScorePopupMotion* before = nullptr;
  if (engine::Node* parent = node().parent()) {
    for (const auto& sibling : parent->children()) {
      if (sibling.get() == &node() || sibling->destroyed()) continue;
      const auto* other = sibling->Get<ScorePopupMotion>();
      if (!other || !other->started()) continue;
      if (!before || other->startAt() > before->startAt()) before = other;
    }
  }
  startAt_ = bornAt_;
  if (before && before->startAt() + kSpacing > bornAt_) {
    startAt_ = std::min(before->startAt() + kSpacing, bornAt_ + kLongestWait);
    lane_ = (before->lane() + 1) % 3;
  }
  Update();
}

void ScorePopupMotion::Update() {
  engine::Node& n = node();
  const float t = static_cast<float>(app().realtimeSinceStartup() - startAt_);
  if (t < 0) {
    n.animAlpha = 0;  // waiting for the popup before it to rise clear
    return;
  }
  static constexpr float kLeanOf[3] = {0, -kLean, kLean};
  n.animOffset = {kLeanOf[lane_], kSpeed * t};
  // Fully visible until the last fifth of its life, then gone by its end.
  const float left = kLife - static_cast<float>(app().realtimeSinceStartup() - bornAt_);
  n.animAlpha = std::clamp(left / (0.2f * kLife), 0.f, 1.f);
}

}  // namespace orb
