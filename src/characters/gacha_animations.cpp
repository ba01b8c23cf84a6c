#include "characters/gacha_animations.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "engine/animator.h"
#include "engine/app.h"
#include "engine/node.h"

namespace orb {
namespace {

constexpr float kPi = 3.14159265f;

using Apply = std::function<void(engine::Node&, float)>;

// Opacity of an object and of its parts that have no motion of their own.
void AlphaTree(engine::Node& n, float a) {
  n.animAlpha = a;
  for (const auto& c : n.children())
    if (!c->animator()) AlphaTree(*c, a);
}

float Clamp01(float v) { return std::clamp(v, 0.f, 1.f); }
// 0 before `from`, 1 after `to` (seconds into a state of `length` seconds).
float Phase(float t, float length, float from, float to) { return Clamp01((t * length - from) / (to - from)); }
float EaseOut(float k) { return 1 - (1 - k) * (1 - k); }
// Up past 1 and back: a pop.
float Overshoot(float k) {
  const float c = 2.2f;
  const float x = k - 1;
  return 1 + (c + 1) * x * x * x + c * x * x;
}

// An entrance of `inLength` seconds followed by a looping idle of `idleLength`.
std::shared_ptr<engine::AnimController> InThenIdle(const char* name, float inLength, Apply in, float idleLength,
                                                   Apply idle) {
  auto c = std::make_shared<engine::AnimController>();
  c->name = name;
  const std::string base = std::string(name).substr(std::string(name).find('/') + 1);
  c->entry = "Base Layer.in@" + base;
  c->states.push_back({c->entry, inLength, false, "Base Layer.idle@" + base, std::move(in)});
  c->states.push_back({"Base Layer.idle@" + base, idleLength, true, "", std::move(idle)});
  return c;
}

std::shared_ptr<engine::AnimController> Once(const char* name, float length, bool loop, Apply apply) {
  auto c = std::make_shared<engine::AnimController>();
  c->name = name;
  c->entry = std::string("Base Layer.") + name;
  c->states.push_back({c->entry, length, loop, "", std::move(apply)});
  return c;
}

}  // namespace

void RegisterGachaAnimations(engine::App& app) {
  // The backdrop fades in and then breathes; its rays pulse on their own.
  app.AddAnimController(InThenIdle(
      "Animations/GachaBack", 0.4f,
      [](engine::Node& n, float t) {
        AlphaTree(n, EaseOut(t));
        const float k = 1.08f - 0.08f * EaseOut(t);
        n.animScale = {k, k, 1};
      },
      4, [](engine::Node& n, float) {
        AlphaTree(n, 1);
        n.animScale = {1, 1, 1};
      }));
  app.AddAnimController(Once("Animations/GachaRays", 3, true, [](engine::Node& n, float t) {
    const float k = 1 + 0.07f * std::sin(2 * kPi * t);
    n.animScale = {k, k, 1};
    n.animAlpha = 0.75f + 0.25f * std::sin(2 * kPi * t + 1);
  }));
  // The white flash: up at once, held, then gone within the first second.
  app.AddAnimController(Once("Animations/GachaFlash", 1.2f, false, [](engine::Node& n, float t) {
    const float s = t * 1.2f;
    n.animAlpha = s < 0.08f ? s / 0.08f : s < 0.3f ? 1.f : 1 - Clamp01((s - 0.3f) / 0.7f);
  }));
  // The draw effect bursts out and fades before it is removed.
  app.AddAnimController(Once("Animations/GachaBurst", 0.8f, false, [](engine::Node& n, float t) {
    const float k = 0.3f + 2.4f * EaseOut(t);
    n.animScale = {k, k, 1};
    AlphaTree(n, 1 - t * t);
  }));
  // The capsule pops open and then floats; its halo turns bright and dim.
  app.AddAnimController(InThenIdle(
      "Animations/GachaCapsule", 0.6f,
      [](engine::Node& n, float t) {
        const float k = std::max(0.f, Overshoot(Phase(t, 0.6f, 0.05f, 0.6f)));
        n.animScale = {k, k, 1};
        n.animOffset = {};
        AlphaTree(n, Phase(t, 0.6f, 0.05f, 0.25f));
      },
      2.6f, [](engine::Node& n, float t) {
        n.animScale = {1, 1, 1};
        n.animOffset = {0, 10 * std::sin(2 * kPi * t)};
        AlphaTree(n, 1);
      }));
  app.AddAnimController(Once("Animations/GachaHalo", 1.8f, true, [](engine::Node& n, float t) {
    const float k = 1 + 0.05f * std::sin(2 * kPi * t);
    n.animScale = {k, k, 1};
    n.animAlpha = 0.7f + 0.3f * std::sin(2 * kPi * t);
  }));
  // "GET!" lands from above the capsule, a moment after it opens.
  app.AddAnimController(InThenIdle(
      "Animations/GachaLogo", 0.8f,
      [](engine::Node& n, float t) {
        const float p = Phase(t, 0.8f, 0.35f, 0.8f);
        const float k = 2.2f - 1.2f * EaseOut(p);
        n.animScale = {k, k, 1};
        AlphaTree(n, p);
      },
      1.2f, [](engine::Node& n, float t) {
        const float k = 1 + 0.04f * std::sin(2 * kPi * t);
        n.animScale = {k, k, 1};
        AlphaTree(n, 1);
      }));
  // The level line slides up under the capsule.
  app.AddAnimController(Once("Animations/GachaLevel", 1.0f, false, [](engine::Node& n, float t) {
    const float p = EaseOut(Phase(t, 1.0f, 0.55f, 1.0f));
    n.animOffset = {0, -50 * (1 - p)};
    AlphaTree(n, p);
  }));
  // A marker pops in last and keeps pulsing.
  app.AddAnimController(InThenIdle(
      "Animations/GachaMarker", 1.3f,
      [](engine::Node& n, float t) {
        const float p = Phase(t, 1.3f, 0.85f, 1.3f);
        const float k = std::max(0.f, Overshoot(p));
        n.animScale = {k, k, 1};
        AlphaTree(n, p > 0 ? 1.f : 0.f);
      },
      0.9f, [](engine::Node& n, float t) {
        const float k = 1 + 0.06f * std::sin(2 * kPi * t);
        n.animScale = {k, k, 1};
        AlphaTree(n, 1);
      }));
  // Fast mode: each capsule drops into its place, shows, and fades for the panel.
  app.AddAnimController(Once("Animations/GachaFade", 2, false, [](engine::Node& n, float t) {
    const float s = t * 2;
    const float in = EaseOut(Clamp01(s / 0.25f));
    const float k = 0.5f + 0.5f * in;
    n.animScale = {k, k, 1};
    n.animOffset = {0, 60 * (1 - in)};
    AlphaTree(n, s < 1.5f ? in : 1 - Clamp01((s - 1.5f) / 0.5f));
  }));
  app.AddAnimController(Once("Animations/GachaPanel", 0.5f, false, [](engine::Node& n, float t) {
    const float k = 0.85f + 0.15f * EaseOut(t);
    n.animScale = {k, k, 1};
    AlphaTree(n, EaseOut(t));
  }));
  app.AddAnimController(Once("Animations/GachaTouchHint", 1.4f, true, [](engine::Node& n, float t) {
    n.animAlpha = 0.55f + 0.45f * std::sin(2 * kPi * t);
  }));
  app.AddAnimController(Once("Animations/GachaSparkle", 1, false, [](engine::Node& n, float t) {
    const float k = 0.4f + 0.9f * EaseOut(Clamp01(t * 2));
    n.animScale = {k, k, 1};
    n.animAlpha = t < 0.5f ? 1 : 1 - (t - 0.5f) * 2;
  }));
}

}  // namespace orb
