/*
 * Sizes and places a scroll bar's thumb on each Update from the view's height, the content's
 * height and the scroll offset.
 */
#include "scenes/scroll_indicator.h"

#include <algorithm>

#include "engine/node.h"
#include "engine/scene_loader.h"

namespace orb {

void ScrollIndicator::Configure(engine::Fields& f) {
  f.Ref("track", track);
  f.Ref("thumb", thumb);
  f.Value("minThumb", minThumb);
  if (!node().scroll) f.Error("ScrollIndicator needs a scroll view");
}

void ScrollIndicator::Update() {
  const engine::ScrollPart* s = node().scroll.get();
  if (!s || !s->content || !track || !thumb) return;
  const float view = node().size.y, content = s->content->size.y;
  const bool scrolls = content > view + 0.5f;
  track->SetActive(scrolls);
  if (!scrolls) return;
  const float trackH = track->size.y;
  // A view of 400 over content of 1600 on a track of 400 gives a thumb of 100. The inner min keeps
  // clamp's lower bound from passing its upper one when the track is shorter than minThumb.
  const float h = std::clamp(trackH * view / content, std::min(minThumb, trackH), trackH);
  // The return above keeps this divisor over 0.5.
  const float at = std::clamp(s->scrollY / (content - view), 0.f, 1.f);
  thumb->anchor = {0.5f, 1};
  thumb->pivot = {0.5f, 1};
  thumb->size.y = h;
  thumb->position.y = -(trackH - h) * at;
}

}  // namespace orb
