/*
 * Registers the character screens' behaviours with their named handlers, then adds the two heart
 * motions of a tap. Each motion is a controller with a single state that plays once, and its
 * function sets a node's offset, scale and opacity from the progress t alone, with nothing kept
 * between frames.
 */
#include "characters/chara_registry.h"

#include <cmath>
#include <memory>

#include "characters/chara_list.h"
#include "characters/main_chara.h"
#include "engine/animator.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene_loader.h"

namespace orb {

namespace {

std::shared_ptr<engine::AnimController> Once(const char* name, float length,
                                             std::function<void(engine::Node&, float)> apply) {
  auto c = std::make_shared<engine::AnimController>();
  c->name = name;
  // Set before the state is pushed, because the state takes its own name from this string and the
  // two must match.
  c->entry = std::string("Base Layer.") + name;
  c->states.push_back({c->entry, length, false, "", std::move(apply)});
  return c;
}

}  // namespace

void RegisterCharaScreens(engine::App& app) {
  engine::BehaviourRegistry& r = app.registry();
  r.Register<ButtonChara>("ButtonChara")
      .On("OnClick", &ButtonChara::OnClick);
  r.Register<ScrollControllerChara>("ScrollControllerChara");
  r.Register<CharaRow>("CharaRow");
  r.Register<ButtonScrollCharaOrder>("ButtonScrollCharaOrder")
      .On("OnClick", &ButtonScrollCharaOrder::OnClick);
  r.Register<ButtonSd>("ButtonSd")
      .On("onClick", &ButtonSd::onClick);
  r.Register<CharaDetail>("CharaDetail");
  r.Register<DialogBox>("DialogBox")
      .On("onButtonYes", &DialogBox::onButtonYes)
      .On("onButtonNo", &DialogBox::onButtonNo);
  r.Register<ShowCharaDetail>("ShowCharaDetail")
      .On("onClick", &ShowCharaDetail::onClick);
  r.Register<ToggleMainChara>("ToggleMainChara")
      .On("changeToggle", &ToggleMainChara::changeToggle);
  r.Register<CharaManager>("CharaManager")
      .On("tapChara", &CharaManager::tapChara);

  // A tap's hearts drift up behind the character and fade; a doubled tap's
  // big heart pops first.
  app.AddAnimController(Once("Animations/HeartEffect", 1.0f, [](engine::Node& n, float t) {
    n.animOffset = {8 * std::sin(6.2832f * t), 40 + 90 * t};
    n.animScale = {0.8f + 0.3f * t, 0.8f + 0.3f * t, 1};
    // The square keeps the heart bright early on: opacity is 0.75 half way and 0 at the end.
    n.animAlpha = 1 - t * t;
  }));
  app.AddAnimController(Once("Animations/HeartEffectLarge", 1.0f, [](engine::Node& n, float t) {
    // Grows from 0.4 to 1.15 over the first 0.15 of the motion, then settles slowly to 1.0; at t =
    // 0.1 the scale is 0.9.
    const float k = t < 0.15f ? 0.4f + 5 * t : 1.15f - 0.15f * t;
    n.animScale = {k, k, 1};
    n.animOffset = {0, 60 + 60 * t};
    n.animAlpha = t < 0.5f ? 1 : 1 - (t - 0.5f) * 2;
  }));
}

}  // namespace orb
