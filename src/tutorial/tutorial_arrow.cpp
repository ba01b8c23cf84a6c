#include "tutorial/tutorial_arrow.h"

#include <algorithm>
#include <vector>

#include "engine/node.h"
#include "engine/scene_loader.h"

namespace orb {

using engine::Node;
using engine::Rect;

namespace {

Rect Intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return Rect{x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

bool Inside(const Rect& r, const Rect& area) {
  return r.x >= area.x && r.y >= area.y && r.x + r.w <= area.x + area.w && r.y + r.h <= area.y + area.h;
}

// What of the canvas shows below `n`: the canvas cut by every clipping ancestor.
Rect VisibleArea(const Node* n) {
  Rect area{0, 0, engine::kCanvasWidth, engine::kCanvasHeight};
  for (const Node* a = n; a; a = a->parent())
    if (a->clipChildren && a->parent()) area = Intersect(area, a->WorldRect());
  return area;
}

// A shown picture that stops the pointer: a backdrop or a panel over the
// control, not a frame or a label drawn on it.
bool Blocks(const Node& n) { return n.TakesInput() && n.image && n.image->color.a * n.animAlpha > 0; }

}  // namespace

bool CoveredOnItsScreen(const Node& control) {
  const Node* screen = &control;
  while (screen->parent() && screen->parent()->parent()) screen = screen->parent();
  const engine::Vec2 middle = control.WorldRect().Center();
  // Depth first in drawing order; the control's own subtree (its labels,
  // the arrow itself) does not count.
  bool after = false;
  std::vector<const Node*> stack{screen};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (!n->activeSelf()) continue;
    if (n == &control) {
      after = true;
      continue;
    }
    if (after && Blocks(*n) && n->WorldRect().Contains(middle)) return true;
    for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) stack.push_back(it->get());
  }
  return false;
}

void TutorialArrow::Configure(engine::Fields& f) {
  for (size_t i = 0; i < 4; ++i) f.Child(kSides[i], sides_[i]);
}

void TutorialArrow::Update() {
  Node* control = node().parent();
  const Rect visible = VisibleArea(control);
  Node* fit = nullptr;
  for (Node* side : sides_)
    if (side && !fit && Inside(side->WorldRect(), visible)) fit = side;
  if (!fit) fit = sides_[0];
  shown_ = control && CoveredOnItsScreen(*control) ? nullptr : fit;
  for (Node* side : sides_)
    if (side) side->SetActive(side == shown_);
}

}  // namespace orb
