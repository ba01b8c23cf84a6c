/*
 * Plays one named state of a controller at a time and hands its normalised time to the state's
 * apply function. SetTrigger only queues a name; Advance works off the queue, moves the time,
 * follows `next` at the end of a state and then applies the pose. Play and Advance switch states
 * through Enter, which clears applied_ so that Settled can tell whether the new pose has been
 * shown.
 */
#include "engine/animator.h"

#include <algorithm>

#include "engine/node.h"

namespace orb::engine {

const AnimState* AnimController::Find(const std::string& state) const {
  for (const auto& s : states)
    if (s.name == state) return &s;
  return nullptr;
}

AnimatorPart::AnimatorPart(std::shared_ptr<const AnimController> c) { SetController(std::move(c)); }

void AnimatorPart::SetController(std::shared_ptr<const AnimController> c) {
  controller_ = std::move(c);
  pendingTriggers_.clear();
  time_ = 0;
  applied_ = false;
  state_ = controller_ ? controller_->entry : std::string();
}

void AnimatorPart::SetTrigger(const std::string& trigger) { pendingTriggers_.insert(trigger); }

void AnimatorPart::Play(const std::string& state, int layer, float normalizedTime) {
  (void)layer;  // one layer is all the game uses
  ++restarts_;
  Enter(state, normalizedTime);
}

float AnimatorPart::normalizedTime() const {
  const AnimState* s = controller_ ? controller_->Find(state_) : nullptr;
  // An unknown or zero-length state counts as finished, which also avoids dividing by zero.
  if (!s || s->length <= 0) return 1;
  return time_ / s->length;
}

void AnimatorPart::Enter(const std::string& state, float normalizedTime) {
  const AnimState* s = controller_ ? controller_->Find(state) : nullptr;
  state_ = state;
  time_ = s ? normalizedTime * s->length : 0;
  applied_ = false;
}

bool AnimatorPart::Settled() const {
  if (!controller_) return true;
  if (!pendingTriggers_.empty()) return false;
  const AnimState* s = controller_->Find(state_);
  if (!s) return true;
  // A pose is applied on the frame it is entered; after that it stays.
  if (s->still) return applied_;
  return !s->loop && s->next.empty() && time_ >= s->length && applied_;
}

void AnimatorPart::Advance(Node& node, float dt) {
  if (!controller_) return;
  // The queue is a set: a trigger set twice fires once, and of several the last known one in name
  // order wins.
  for (const auto& t : pendingTriggers_) {
    auto it = controller_->triggers.find(t);
    if (it != controller_->triggers.end()) Enter(it->second, 0);
  }
  pendingTriggers_.clear();
  const AnimState* s = controller_->Find(state_);
  if (!s) return;
  time_ += dt * speed;
  if (time_ >= s->length) {
    // Without the length test, the subtraction below would never end for a zero length.
    if (s->loop && s->length > 0) {
      while (time_ >= s->length) time_ -= s->length;
    } else if (!s->next.empty()) {
      // Shows the end pose before leaving, so what the next state does not touch keeps its final
      // value. Time beyond the end is dropped.
      if (s->apply) s->apply(node, 1);
      Enter(s->next, 0);
      s = controller_->Find(state_);
      if (!s) return;
    } else {
      time_ = s->length;
    }
  }
  if (s->apply) s->apply(node, s->length > 0 ? std::clamp(time_ / s->length, 0.f, 1.f) : 1.f);
  applied_ = true;
}

}  // namespace orb::engine
