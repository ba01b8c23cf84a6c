#pragma once
// A behaviour is game code attached to a screen object. The engine calls
// Start once (on the first frame its object is active), then Update every
// frame and FixedUpdate every fixed step, and OnApplicationPause when the app
// goes to the background and comes back.
#include <limits>
#include <memory>
#include <string>

#include "engine/routine.h"

namespace orb::engine {

class App;
class Node;
class Scene;
class Fields;
// A behaviour whose methods the scene files call ("Type.Method") names them
// itself, in `static void Handlers(TypeRegistration<T>& on)`, which
// BehaviourRegistry::Register<T> calls (engine/scene_loader.h).
template <class T>
class TypeRegistration;

class Behaviour {
 public:
  virtual ~Behaviour() = default;

  // Reads the fields the scene file gives this behaviour (references to other
  // objects, texts, numbers). Runs once, after the whole scene is built.
  virtual void Configure(Fields& fields) { (void)fields; }
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void OnApplicationPause(bool paused) { (void)paused; }
  // Lower values start and update first within a frame.
  virtual int ExecutionOrder() const { return 0; }

  static constexpr double kNever = std::numeric_limits<double>::infinity();
  // The first time on the App's clock at which this behaviour's Update or
  // FixedUpdate may change anything, input aside: `now` when it works every
  // frame, a later time when it waits (a countdown's next second), kNever
  // when it only answers what other code does. The window sleeps and the
  // runner's `wait` skips frames until the earliest such time, so every
  // Update and FixedUpdate must be matched by an honest answer here; the
  // registry refuses to compile a registered type that has one without the
  // other.
  virtual double NextWake(double now) const {
    (void)now;
    return kNever;
  }

  Node& node() const { return *node_; }
  Scene& scene() const;
  App& app() const;
  bool started() const { return started_; }
  bool enabled = true;

  // Runs the routine up to its first wait right away; the scene keeps it
  // until it finishes or this behaviour's object is destroyed.
  void StartCoroutine(Routine r);

 private:
  friend class Node;
  friend class Scene;
  Node* node_ = nullptr;
  bool started_ = false;
};

}  // namespace orb::engine
