#include "scenes/animations.h"

#include <cmath>
#include <memory>

#include "engine/animator.h"
#include "engine/app.h"
#include "engine/node.h"

namespace orb {
namespace {

constexpr float kPi = 3.14159265f;

std::shared_ptr<engine::AnimController> Single(const char* name, float length, bool loop,
                                               std::function<void(engine::Node&, float)> apply) {
  auto c = std::make_shared<engine::AnimController>();
  c->name = name;
  c->entry = std::string("Base Layer.") + name;
  c->states.push_back({c->entry, length, loop, "", std::move(apply)});
  return c;
}

}  // namespace

void RegisterAnimations(engine::App& app) {
  // The striking instrument rests, and gives a squash and a hop on each collection.
  auto mokugyo = std::make_shared<engine::AnimController>();
  mokugyo->name = "Animations/ImageMokugyo";
  mokugyo->entry = "Base Layer.idle@ImageMokugyo";
  mokugyo->states.push_back({"Base Layer.idle@ImageMokugyo", 1, true, "",
                             [](engine::Node& n, float) {
                               n.animScale = {1, 1, 1};
                               n.animOffset = {};
                             },
                             true});
  mokugyo->states.push_back({"Base Layer.get@ImageMokugyo", 0.25f, false, "Base Layer.idle@ImageMokugyo",
                             [](engine::Node& n, float t) {
                               const float k = std::sin(kPi * t);
                               n.animScale = {1 + 0.12f * k, 1 - 0.16f * k, 1};
                               n.animOffset = {0, -6 * k};
                             }});
  mokugyo->triggers["isGetScore"] = "Base Layer.get@ImageMokugyo";
  app.AddAnimController(mokugyo);

  // A combined orb breathes so it reads as special.
  app.AddAnimController(Single("Animations/ImageOrbBig", 1.2f, true, [](engine::Node& n, float t) {
    const float k = 1 + 0.06f * std::sin(2 * kPi * t);
    n.animScale = {k, k, 1};
  }));
  // The main character sways gently.
  app.AddAnimController(Single("Animations/Bonz", 3, true, [](engine::Node& n, float t) {
    n.animOffset = {0, 4 * std::sin(2 * kPi * t)};
  }));
  // A level-100 slot whose reward waits bobs and breathes.
  app.AddAnimController(Single("Animations/Lv100Waiting", 1.0f, true, [](engine::Node& n, float t) {
    const float k = std::sin(2 * kPi * t);
    n.animOffset = {0, 5 * k};
    n.animScale = {1 + 0.04f * k, 1 + 0.04f * k, 1};
  }));
  // A level-100 reward item rises from its slot and fades within its second.
  app.AddAnimController(Single("Animations/Lv100Popup", 1.0f, false, [](engine::Node& n, float t) {
    n.animOffset = {0, 90 * t};
    n.animAlpha = t < 0.6f ? 1 : 1 - (t - 0.6f) / 0.4f;
  }));
  // Score popups rise and fade within their half second.
  app.AddAnimController(Single("Animations/ScorePopup", 0.5f, false, [](engine::Node& n, float t) {
    n.animOffset = {0, 70 * t};
    n.animAlpha = 1 - t * t;
  }));
  // Touch rings grow and fade.
  app.AddAnimController(Single("Animations/TapEffect", 0.45f, false, [](engine::Node& n, float t) {
    const float k = 0.4f + 1.0f * t;
    n.animScale = {k, k, 1};
    n.animAlpha = 1 - t;
  }));
  app.AddAnimController(Single("Animations/DragEffect", 0.35f, false, [](engine::Node& n, float t) {
    const float k = 1 - 0.6f * t;
    n.animScale = {k, k, 1};
    n.animAlpha = 1 - t;
  }));
  // The level-up burst pops and fades.
  app.AddAnimController(Single("Animations/LevelUp", 1, false, [](engine::Node& n, float t) {
    const float k = t < 0.2f ? 0.5f + 3.f * t : 1.1f;
    n.animScale = {k, k, 1};
    n.animAlpha = t < 0.6f ? 1 : 1 - (t - 0.6f) / 0.4f;
  }));
  // The tutorial's arrows nod at the control they point at.
  app.AddAnimController(Single("Animations/TutorialArrowV", 0.8f, true, [](engine::Node& n, float t) {
    n.animOffset = {0, 8 * std::sin(2 * kPi * t)};
  }));
  app.AddAnimController(Single("Animations/TutorialArrowH", 0.8f, true, [](engine::Node& n, float t) {
    n.animOffset = {8 * std::sin(2 * kPi * t), 0};
  }));
  // The message box's "touch to go on" mark bobs.
  app.AddAnimController(Single("Animations/TutorialNext", 1.0f, true, [](engine::Node& n, float t) {
    n.animOffset = {0, -4 * std::fabs(std::sin(kPi * t))};
  }));
  // The error emblem pulses while the network is away.
  app.AddAnimController(Single("Animations/Pulse", 1.4f, true, [](engine::Node& n, float t) {
    n.animAlpha = 0.75f + 0.25f * std::sin(2 * kPi * t);
  }));
  // A tap's hearts drift up behind the character and fade; a doubled tap's
  // big heart pops first.
  app.AddAnimController(Single("Animations/HeartEffect", 1.0f, false, [](engine::Node& n, float t) {
    n.animOffset = {8 * std::sin(2 * kPi * t), 40 + 90 * t};
    n.animScale = {0.8f + 0.3f * t, 0.8f + 0.3f * t, 1};
    n.animAlpha = 1 - t * t;
  }));
  app.AddAnimController(Single("Animations/HeartEffectLarge", 1.0f, false, [](engine::Node& n, float t) {
    const float k = t < 0.15f ? 0.4f + 5 * t : 1.15f - 0.15f * t;
    n.animScale = {k, k, 1};
    n.animOffset = {0, 60 + 60 * t};
    n.animAlpha = t < 0.5f ? 1 : 1 - (t - 0.5f) * 2;
  }));
}

}  // namespace orb
