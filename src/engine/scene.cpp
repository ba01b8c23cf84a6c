#include "engine/scene.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/animator.h"
#include "engine/app.h"
#include "engine/behaviour.h"

namespace orb::engine {

struct Scene::RoutineSlot {
  Routine::Handle handle;
  std::weak_ptr<bool> owner;
  ~RoutineSlot() {
    if (handle) handle.destroy();
  }
};

struct Scene::Tween {
  std::weak_ptr<bool> alive;
  Node* node;
  float duration, elapsed = 0;
  Ease ease;
  bool isPath;
  std::vector<Vec3> samples;  // path samples, evenly spaced by arc length
  Vec3 from, to;              // scale tween
  std::function<void()> onComplete;
};

struct Scene::Item {
  Behaviour* b;
  std::weak_ptr<bool> alive;
  int order;
};

Scene::Scene(App& app, std::string name, int index)
    : app_(app), name_(std::move(name)), index_(index), root_(std::make_unique<Node>("")) {
  root_->SetSceneRecursive(this);
}

Scene::~Scene() {
  // Routines may refer to objects; end them before the tree goes.
  routines_.clear();
  tweens_.clear();
  root_.reset();
}

double Scene::time() const { return app_.realtimeSinceStartup(); }

Node* Scene::Find(std::string_view name, bool includeInactive) const {
  return root_->FindDescendant(name, includeInactive);
}

namespace {

// Nearest descendants of `from` whose name matches; the search does not go
// on inside a match.
void CollectNearest(const Node& from, std::string_view seg, bool includeInactive, std::vector<Node*>& out) {
  for (const auto& c : from.children()) {
    if (!includeInactive && !c->activeSelf()) continue;
    if (seg == "*" || c->name == seg)
      out.push_back(c.get());
    else
      CollectNearest(*c, seg, includeInactive, out);
  }
}

// Path lookup from `start`; with startMayMatch the first name may match
// `start` itself (a template instance's root), otherwise only objects below it.
PathMatch MatchPath(const Node& start, bool startMayMatch, std::string_view path, bool includeInactive) {
  PathMatch result;
  if (path.empty()) {
    result.error = "empty path";
    return result;
  }
  std::vector<const Node*> current{&start};
  bool first = true;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    std::string_view seg = path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    if (seg.empty()) {
      result.error = "empty name in path \"" + std::string(path) + "\"";
      return result;
    }
    // A name may end in one [digits] index; any other bracket is a typo in
    // the path, and saying so beats silently matching nothing.
    int index = -1;
    const size_t open = seg.find('[');
    if (open != std::string_view::npos || seg.find(']') != std::string_view::npos) {
      const std::string_view num =
          open == std::string_view::npos || seg.back() != ']' ? std::string_view() : seg.substr(open + 1, seg.size() - open - 2);
      const bool digits = !num.empty() && num.size() <= 6 &&
                          std::all_of(num.begin(), num.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
      if (!digits || open == 0) {
        result.error = "bad index in \"" + std::string(seg) + "\"";
        return result;
      }
      index = std::stoi(std::string(num));
      seg = seg.substr(0, open);
    }
    std::vector<Node*> next;
    if (first && startMayMatch && (seg == "*" || start.name == seg) && (includeInactive || start.activeSelf()))
      next.push_back(const_cast<Node*>(&start));
    else
      for (const Node* c : current) CollectNearest(*c, seg, includeInactive, next);
    first = false;
    // A node may be reached from two earlier matches; keep the first.
    std::vector<Node*> unique;
    for (Node* n : next)
      if (std::find(unique.begin(), unique.end(), n) == unique.end()) unique.push_back(n);
    if (index >= 0) {
      if (index >= static_cast<int>(unique.size())) {
        unique.clear();
      } else {
        unique = {unique[index]};
      }
    }
    current.assign(unique.begin(), unique.end());
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  for (const Node* n : current) result.nodes.push_back(const_cast<Node*>(n));
  return result;
}

}  // namespace

PathMatch Scene::FindPath(std::string_view path, bool includeInactive) const {
  return MatchPath(*root_, false, path, includeInactive);
}

PathMatch Scene::FindPathIn(const Node& scope, std::string_view path, bool includeInactive) const {
  return MatchPath(scope, true, path, includeInactive);
}

void Scene::Destroy(Node* node, float delay) {
  if (!node || node == root_.get()) return;
  destroys_.push_back({node->AliveToken(), node, time() + std::max(0.f, delay)});
}

void Scene::DestroyImmediate(Node* node) {
  if (!node || node == root_.get() || node->destroyed()) return;
  node->MarkDestroyedRecursive();
  auto owned = node->Detach();
  // Destroying while behaviours iterate is safe: they check the alive token.
}

void Scene::StartRoutine(Routine r, std::weak_ptr<bool> owner) {
  auto h = r.release();
  if (!h) return;
  h.promise().scheduler = nullptr;
  auto slot = std::make_unique<RoutineSlot>();
  slot->handle = h;
  slot->owner = std::move(owner);
  h.resume();  // run up to the first wait
  if (h.done()) return;  // slot destroys it
  h.promise().waitFrame = app_.frameCount();
  if (h.promise().wait == WaitKind::Seconds) h.promise().resumeAt = time() + h.promise().seconds;
  routines_.push_back(std::move(slot));
}

void Scene::RunRoutines(bool endOfFrame) {
  // Routines started while this runs wait for the next pass.
  const size_t n = routines_.size();
  for (size_t i = 0; i < n && i < routines_.size(); ++i) {
    RoutineSlot& s = *routines_[i];
    if (!s.handle || s.handle.done()) continue;
    if (s.owner.expired()) {
      s.handle.destroy();
      s.handle = {};
      continue;
    }
    auto& p = s.handle.promise();
    // A wait begun during this frame (in a Start, an Update or a routine)
    // ends on a later frame, never in this frame's routine phase.
    const bool laterFrame = app_.frameCount() > p.waitFrame;
    bool ready = false;
    switch (p.wait) {
      case WaitKind::EndOfFrame: ready = endOfFrame; break;
      case WaitKind::NextFrame: ready = !endOfFrame && laterFrame; break;
      case WaitKind::Seconds: ready = !endOfFrame && laterFrame && time() >= p.resumeAt; break;
      case WaitKind::Until: ready = !endOfFrame && laterFrame && (!p.until || p.until()); break;
      case WaitKind::None: ready = !endOfFrame && laterFrame; break;
    }
    if (!ready) continue;
    p.wait = WaitKind::None;
    s.handle.resume();
    if (s.handle.done()) {
      s.handle.destroy();
      s.handle = {};
      continue;
    }
    s.handle.promise().waitFrame = app_.frameCount();
    if (s.handle.promise().wait == WaitKind::Seconds) s.handle.promise().resumeAt = time() + s.handle.promise().seconds;
  }
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const auto& s) { return !s->handle; }),
                  routines_.end());
}

namespace {

Vec3 CatmullRom(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t) {
  const float t2 = t * t, t3 = t2 * t;
  auto f = [&](float a, float b, float c, float d) {
    return 0.5f * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
  };
  return {f(p0.x, p1.x, p2.x, p3.x), f(p0.y, p1.y, p2.y, p3.y), f(p0.z, p1.z, p2.z, p3.z)};
}

float Length(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

float ApplyEase(Ease e, float t) {
  if (e == Ease::OutQuad) return 1 - (1 - t) * (1 - t);
  return t;
}

Vec3 SampleByDistance(const std::vector<Vec3>& pts, const std::vector<float>& cum, float d) {
  if (pts.size() == 1) return pts[0];
  auto it = std::upper_bound(cum.begin(), cum.end(), d);
  size_t i = static_cast<size_t>(std::max<std::ptrdiff_t>(1, it - cum.begin()));
  if (i >= pts.size()) return pts.back();
  const float seg = cum[i] - cum[i - 1];
  const float k = seg <= 0 ? 0 : (d - cum[i - 1]) / seg;
  return pts[i - 1] + (pts[i] - pts[i - 1]) * k;
}

}  // namespace

void Scene::MovePath(Node* node, std::vector<Vec3> waypoints, float duration, Ease ease, int resolution,
                     std::function<void()> onComplete) {
  if (!node) return;
  std::vector<Vec3> ctrl{node->position};
  ctrl.insert(ctrl.end(), waypoints.begin(), waypoints.end());
  resolution = std::max(1, resolution);
  std::vector<Vec3> pts;
  for (size_t i = 0; i + 1 < ctrl.size(); ++i) {
    const Vec3 p0 = i == 0 ? ctrl[0] : ctrl[i - 1];
    const Vec3 p3 = i + 2 < ctrl.size() ? ctrl[i + 2] : ctrl[i + 1];
    for (int k = 0; k < resolution; ++k)
      pts.push_back(CatmullRom(p0, ctrl[i], ctrl[i + 1], p3, static_cast<float>(k) / resolution));
  }
  pts.push_back(ctrl.back());
  auto t = std::make_unique<Tween>();
  t->alive = node->AliveToken();
  t->node = node;
  t->duration = duration;
  t->ease = ease;
  t->isPath = true;
  t->samples = std::move(pts);
  t->onComplete = std::move(onComplete);
  tweens_.push_back(std::move(t));
}

void Scene::ScaleTo(Node* node, Vec3 target, float duration, std::function<void()> onComplete) {
  if (!node) return;
  auto t = std::make_unique<Tween>();
  t->alive = node->AliveToken();
  t->node = node;
  t->duration = duration;
  t->ease = Ease::Linear;
  t->isPath = false;
  t->from = node->scale;
  t->to = target;
  t->onComplete = std::move(onComplete);
  tweens_.push_back(std::move(t));
}

void Scene::RunAnimation(float dt) {
  std::vector<std::function<void()>> done;
  for (auto& tp : tweens_) {
    Tween& t = *tp;
    if (t.alive.expired()) {
      t.duration = -1;
      continue;
    }
    t.elapsed += dt;
    const float k = t.duration <= 0 ? 1 : std::min(1.f, t.elapsed / t.duration);
    const float e = ApplyEase(t.ease, k);
    if (t.isPath) {
      std::vector<float> cum{0};
      for (size_t i = 1; i < t.samples.size(); ++i) cum.push_back(cum.back() + Length(t.samples[i] - t.samples[i - 1]));
      t.node->position = SampleByDistance(t.samples, cum, e * cum.back());
    } else {
      t.node->scale = t.from + (t.to - t.from) * e;
    }
    if (k >= 1) {
      if (t.onComplete) done.push_back(std::move(t.onComplete));
      t.duration = -1;
    }
  }
  tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](const auto& t) { return t->duration < 0; }),
                tweens_.end());
  for (auto& f : done) f();
  AdvanceAnimators(dt);
}

void Scene::RunDestroys() {
  const double now = time();
  std::vector<PendingDestroy> due;
  auto keep = std::remove_if(destroys_.begin(), destroys_.end(), [&](const PendingDestroy& d) {
    if (d.alive.expired()) return true;
    if (d.at <= now) {
      due.push_back(d);
      return true;
    }
    return false;
  });
  destroys_.erase(keep, destroys_.end());
  for (auto& d : due)
    if (!d.alive.expired()) DestroyImmediate(d.node);
}

void Scene::RebuildBehaviours() {
  behavioursVersion_ = treeVersion_;
  behaviours_.clear();
  std::vector<Node*> stack{root_.get()};
  // Tree order: depth first, children in sibling order.
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (!n->activeSelf()) continue;
    for (const auto& b : n->behaviours()) behaviours_.push_back({b.get(), n->AliveToken(), b->ExecutionOrder()});
    for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) stack.push_back(it->get());
  }
  std::stable_sort(behaviours_.begin(), behaviours_.end(), [](const Item& a, const Item& b) { return a.order < b.order; });
}

template <class F>
void Scene::ForEachBehaviour(F&& f) {
  // The list stays as it was when the pass began (a pass inside a pass, as a
  // pause sent from an Update, keeps it too); a change during the pass (an
  // object destroyed, shown or hidden by a behaviour) takes effect in the
  // next pass, except that nothing gone or hidden runs. Until something
  // changes, the list is known to be right and nothing is checked.
  if (behavioursVersion_ != treeVersion_ && passes_ == 0) RebuildBehaviours();
  ++passes_;
  const size_t n = behaviours_.size();
  for (size_t i = 0; i < n; ++i) {
    const Item& it = behaviours_[i];
    if (behavioursVersion_ != treeVersion_ && (it.alive.expired() || !it.b->node().ActiveInHierarchy())) continue;
    f(*it.b);
  }
  --passes_;
}

double Scene::NextEventTime() const {
  const double now = time();
  if (!tweens_.empty()) return now;
  double next = Behaviour::kNever;
  for (const auto& r : routines_) {
    if (!r->handle || r->handle.done()) continue;
    const auto& p = r->handle.promise();
    if (p.wait != WaitKind::Seconds) return now;
    next = std::min(next, p.resumeAt);
  }
  for (const PendingDestroy& d : destroys_)
    if (!d.alive.expired()) next = std::min(next, d.at);
  if (behavioursVersion_ != treeVersion_) return now;  // the tree changed since the last pass
  for (const Item& it : behaviours_) {
    if (it.alive.expired()) return now;
    const Behaviour& b = *it.b;
    if (!b.enabled) continue;
    if (!b.started()) return now;
    next = std::min(next, b.NextWake(now));
    if (next <= now) return now;
  }
  return std::max(next, now);
}

const std::vector<Node*>& Scene::animatedNodes() const {
  static const std::vector<Node*> none;
  return animatedVersion_ == treeVersion_ ? animated_ : none;
}

bool Scene::Animating() const {
  if (animatedVersion_ != treeVersion_) return true;  // not known until the next advance
  for (const Node* n : animated_)
    if (n->animator() && !n->animator()->Settled()) return true;
  return false;
}

void Scene::AdvanceAnimators(float dt) {
  // Giving an object an animator or taking it away changes the tree.
  if (animatedVersion_ != treeVersion_) {
    animatedVersion_ = treeVersion_;
    animated_.clear();
    std::vector<Node*> stack{root_.get()};
    // In drawing order: an object that holds what is below it drops every
    // animated object found before it.
    while (!stack.empty()) {
      Node* n = stack.back();
      stack.pop_back();
      if (!n->activeSelf()) continue;
      if (n->holdsBelow) animated_.clear();
      if (n->animator()) animated_.push_back(n);
      for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) stack.push_back(it->get());
    }
  }
  // An animator only moves its own object, so the list cannot change under it.
  for (Node* n : animated_)
    if (n->animator()) n->animator()->Advance(*n, dt);
}

void Scene::SkipAnimation(float dt) { AdvanceAnimators(dt); }

void Scene::RunStarts() {
  // A Start may activate further objects; run until nothing new starts.
  for (int pass = 0; pass < 8; ++pass) {
    bool any = false;
    ForEachBehaviour([&](Behaviour& b) {
      if (b.started_ || !b.enabled) return;
      b.started_ = true;
      any = true;
      b.Start();
    });
    if (!any) break;
  }
}

void Scene::RunFixedUpdate() {
  ForEachBehaviour([](Behaviour& b) {
    if (b.started_ && b.enabled) b.FixedUpdate();
  });
}

void Scene::RunUpdate() {
  ForEachBehaviour([](Behaviour& b) {
    if (b.started_ && b.enabled) b.Update();
  });
}

void Scene::BroadcastPause(bool paused) {
  ForEachBehaviour([paused](Behaviour& b) {
    if (b.started_) b.OnApplicationPause(paused);
  });
}

}  // namespace orb::engine
