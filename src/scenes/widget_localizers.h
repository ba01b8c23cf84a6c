#pragma once
// The behaviours "TextLocalizer" and "ImgLocalizer" of the scene files: they
// carry the English and Chinese values of a label or picture laid out in
// Japanese and apply the current language once, when the widget starts.
#include "data/localizer.h"
#include "engine/behaviour.h"

namespace orb {

class TextLocalizerBehaviour : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  void Start() override;
  TextLocalizer values;
};

class ImgLocalizerBehaviour : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  void Start() override;
  ImgLocalizer values;
};

}  // namespace orb
