#pragma once
// A loaded scene: the screen tree, the routines and tweens running in it, the
// objects waiting to be destroyed, and the templates it can instantiate.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/node.h"
#include "engine/routine.h"

namespace orb::engine {

class App;
struct Template;

enum class Ease { Linear, OutQuad };

struct PathMatch {
  std::vector<Node*> nodes;
  std::string error;  // set when the path is malformed
};

class Scene {
 public:
  Scene(App& app, std::string name, int index);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  int index() const { return index_; }
  App& app() const { return app_; }
  Node& root() { return *root_; }
  const Node& root() const { return *root_; }

  // First object with this name, in tree order.
  Node* Find(std::string_view name, bool includeInactive = true) const;
  // Path lookup: names separated by '/'. The first name matches anywhere in
  // the scene, each next one among the descendants of the previous match
  // (nearest matches; the search stops descending at a match). '*' matches
  // any name; a trailing [i] takes the i-th match in tree order.
  PathMatch FindPath(std::string_view path, bool includeInactive) const;
  // The same lookup within one subtree (a template instance): the first name
  // may match `scope` itself or any object below it.
  PathMatch FindPathIn(const Node& scope, std::string_view path, bool includeInactive) const;

  // Templates.
  void AddTemplate(std::shared_ptr<const Template> t);
  const Template* FindTemplate(std::string_view name) const;
  const std::map<std::string, std::shared_ptr<const Template>, std::less<>>& templates() const { return templates_; }
  Node* Instantiate(const Template& t, Node* parent);
  // The same, placed just before the child `before` of parent.
  Node* Instantiate(const Template& t, Node* parent, const Node* before);

  // Destroys the object at the end of this frame, or after `delay` seconds.
  void Destroy(Node* node, float delay = 0);
  void DestroyImmediate(Node* node);

  // Routines.
  void StartRoutine(Routine r, std::weak_ptr<bool> owner);
  size_t RoutineCount() const { return routines_.size(); }

  // Tweens.
  void MovePath(Node* node, std::vector<Vec3> waypoints, float duration, Ease ease, int resolution,
                std::function<void()> onComplete);
  void ScaleTo(Node* node, Vec3 target, float duration, std::function<void()> onComplete = {});
  size_t TweenCount() const { return tweens_.size(); }

  // Frame phases, called by the App in this order.
  void RunStarts();
  void RunFixedUpdate();
  void RunUpdate();
  void RunRoutines(bool endOfFrame);
  void RunAnimation(float dt);
  void RunDestroys();
  void BroadcastPause(bool paused);

  double time() const;

  // Something in the tree changed that may change which behaviours run, or
  // their order (a node added, moved, shown, hidden or destroyed).
  void TreeChanged() { ++treeVersion_; }
  // The first time on the clock at which a frame's game code may change
  // anything, input aside: time() when something runs every frame (a tween,
  // a routine waiting a frame, a Start to run), else the earliest timed wait,
  // delayed destroy or behaviour's NextWake, or Behaviour::kNever. Animators
  // do not count: they only follow the clock, and a skipped frame advances them.
  double NextEventTime() const;
  // Some animator would still change what is shown.
  bool Animating() const;
  // The animators of the active tree advanced by dt, in a frame that runs
  // nothing else (App::SkipFrame). Those drawn before a shown object that
  // holds what is below it (Node::holdsBelow) hold still.
  void SkipAnimation(float dt);
  // The objects the last advance of the animators moved: in a skipped
  // frame the only ones whose look can have changed. Empty once the tree
  // changed since (objects destroyed at the end of the frame, after the
  // animators ran, would still be on the list).
  const std::vector<Node*>& animatedNodes() const;

 private:
  struct RoutineSlot;
  struct Tween;
  struct Item;
  template <class F>
  void ForEachBehaviour(F&& f);
  void RebuildBehaviours();
  void AdvanceAnimators(float dt);

  App& app_;
  std::string name_;
  int index_;
  std::unique_ptr<Node> root_;
  std::map<std::string, std::shared_ptr<const Template>, std::less<>> templates_;
  std::vector<std::unique_ptr<RoutineSlot>> routines_;
  std::vector<std::unique_ptr<Tween>> tweens_;
  struct PendingDestroy {
    std::weak_ptr<bool> alive;
    Node* node;
    double at;
  };
  std::vector<PendingDestroy> destroys_;
  // The behaviours of the active tree in running order, rebuilt only after
  // the tree changed.
  std::vector<Item> behaviours_;
  uint64_t treeVersion_ = 1;
  uint64_t behavioursVersion_ = 0;
  int passes_ = 0;
  // Nodes with an animator in the active tree, in drawing order, but for
  // those under a shown Node::holdsBelow.
  std::vector<Node*> animated_;
  uint64_t animatedVersion_ = 0;
};

}  // namespace orb::engine
