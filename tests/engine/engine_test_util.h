#pragma once
// Helpers shared by the engine tests: an App with one scene built by a lambda,
// and a probe behaviour that writes what the engine calls into a log.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/behaviour.h"
#include "engine/node.h"
#include "engine/scene.h"

namespace orb::engine::test {

using Log = std::vector<std::string>;

// Records Start/Update/FixedUpdate/pause calls as "label.Event".
class Probe : public Behaviour {
 public:
  Probe(Log* log, std::string label, int order = 0) : log_(log), label_(std::move(label)), order_(order) {}
  ~Probe() override {
    if (log_) log_->push_back(label_ + ".Destroyed");
  }
  void Start() override { Write("Start"); }
  void Update() override {
    Write("Update");
    if (onUpdate) onUpdate();
  }
  void FixedUpdate() override { Write("Fixed"); }
  void OnApplicationPause(bool paused) override { Write(paused ? "Pause" : "Resume"); }
  int ExecutionOrder() const override { return order_; }

  std::function<void()> onUpdate;

 private:
  void Write(const char* what) { log_->push_back(label_ + "." + what); }
  Log* log_;
  std::string label_;
  int order_;
};

// An App whose scene "Test" (number 0) is built by the given function.
class EngineTest : public ::testing::Test {
 protected:
  // Most tests look at frames only; the fixed-step tests set their own step.
  EngineTest() { app.fixedDeltaTime = 1000; }
  Scene& Load(std::function<void(Scene&)> build) {
    app.AddScene("Test", [build = std::move(build)](Scene& s) {
      build(s);
      return LoadResult{};
    });
    EXPECT_TRUE(app.LoadScene("Test"));
    app.ApplyPendingLoad();
    return *app.scene();
  }
  // Runs n frames of dt seconds.
  void Frames(int n, float dt = 0.125f) {
    for (int i = 0; i < n; ++i) app.Step(dt);
  }
  // Entries of the log that start with the given prefix.
  static Log Only(const Log& log, const std::string& prefix) {
    Log out;
    for (const auto& e : log)
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }

  Log log;  // outlives the app: behaviours write to it as they are destroyed
  App app;
};

}  // namespace orb::engine::test
