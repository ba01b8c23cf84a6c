/*
 * Keeps a tree in which parents own their children, and computes where a node falls on the canvas.
 * Structural changes, active flags, animators and behaviours are reported through TreeChanged, so
 * that the scene can tell when its lists of behaviours and animated objects are out of date.
 * Reparenting detaches a node and adds it again, which renews its parent and scene pointers.
 * Layout is not cached: rectangles and scales are derived from the ancestors on every call.
 */
#include "engine/node.h"

#include <algorithm>

#include "engine/animator.h"
#include "engine/behaviour.h"
#include "engine/scene.h"

namespace orb::engine {

Node::Node(std::string n) : name(std::move(n)), alive_(std::make_shared<bool>(true)) {}

Node::~Node() {
  // Children first, so that behaviours see an intact parent while they go.
  children_.clear();
  behaviours_.clear();
  *alive_ = false;
}

void Node::SetActive(bool a) {
  if (a == active_) return;
  active_ = a;
  TreeChanged();
}

void Node::SetAnimator(std::unique_ptr<AnimatorPart> a) {
  animator_ = std::move(a);
  TreeChanged();
}

void Node::TreeChanged() const {
  if (scene_) scene_->TreeChanged();
}

bool Node::ActiveInHierarchy() const {
  for (const Node* n = this; n; n = n->parent_)
    if (!n->active_) return false;
  return true;
}

// Only the presence of a control counts, so a button that is not interactable still stops the
// pointer.
bool Node::TakesInput() const {
  return raycastTarget || button || toggle || slider || dropdown || input || scroll || onPointerDown ||
         onPointerEnter;
}

TextPart& Node::Text() {
  if (!text) text = std::make_unique<TextPart>();
  return *text;
}
ImagePart& Node::Image() {
  if (!image) image = std::make_unique<ImagePart>();
  return *image;
}
ButtonPart& Node::Button() {
  if (!button) button = std::make_unique<ButtonPart>();
  return *button;
}

// The child must not be null. The returned pointer survives later growth of children_, since the
// vector moves the owning pointers and not the nodes.
Node* Node::AddChild(std::unique_ptr<Node> child) {
  child->parent_ = this;
  child->SetSceneRecursive(scene_);
  children_.push_back(std::move(child));
  TreeChanged();
  return children_.back().get();
}

Node* Node::AddChild(std::string childName) { return AddChild(std::make_unique<Node>(std::move(childName))); }

Node* Node::InsertChild(std::unique_ptr<Node> child, const Node* before) {
  auto at = children_.end();
  if (before)
    for (auto it = children_.end(); it != children_.begin();) {
      --it;
      if (it->get() == before) {
        at = it;
        break;
      }
    }
  child->parent_ = this;
  child->SetSceneRecursive(scene_);
  TreeChanged();
  return children_.insert(at, std::move(child))->get();
}

std::unique_ptr<Node> Node::Detach() {
  if (!parent_) return nullptr;
  auto& sib = parent_->children_;
  auto it = std::find_if(sib.begin(), sib.end(), [this](const auto& p) { return p.get() == this; });
  // Ownership leaves the slot before the erase; otherwise erasing it would delete this node.
  std::unique_ptr<Node> self = std::move(*it);
  sib.erase(it);
  parent_->TreeChanged();
  parent_ = nullptr;
  return self;
}

// Layout values are kept as they are, so the node can land elsewhere on the canvas under its new
// parent. A node without a parent stays put, because Detach returns null.
void Node::SetParent(Node* newParent) {
  if (!newParent || newParent == parent_) return;
  for (Node* a = newParent; a; a = a->parent_)
    if (a == this) return;  // would make a cycle
  auto self = Detach();
  if (self) newParent->AddChild(std::move(self));
}

int Node::SiblingIndex() const {
  if (!parent_) return 0;
  const auto& sib = parent_->children_;
  for (size_t i = 0; i < sib.size(); ++i)
    if (sib[i].get() == this) return static_cast<int>(i);
  return 0;
}

void Node::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& sib = parent_->children_;
  const int from = SiblingIndex();
  // The index is the final position, after removal: moving B to 2 in A B C D leaves A C D, then
  // gives A C B D.
  index = std::clamp(index, 0, static_cast<int>(sib.size()) - 1);
  if (from == index) return;
  auto self = std::move(sib[from]);
  sib.erase(sib.begin() + from);
  sib.insert(sib.begin() + index, std::move(self));
  TreeChanged();
}

void Node::SetAsLastSibling() {
  if (parent_) SetSiblingIndex(static_cast<int>(parent_->children_.size()) - 1);
}
void Node::SetAsFirstSibling() { SetSiblingIndex(0); }

Node* Node::Child(std::string_view childName) const {
  for (const auto& c : children_)
    if (c->name == childName) return c.get();
  return nullptr;
}

// Skipping an inactive child skips its whole subtree. This node's own name and active flag are not
// tested.
Node* Node::FindDescendant(std::string_view descendantName, bool includeInactive) const {
  for (const auto& c : children_) {
    if (!includeInactive && !c->active_) continue;
    if (c->name == descendantName) return c.get();
    if (Node* d = c->FindDescendant(descendantName, includeInactive)) return d;
  }
  return nullptr;
}

std::string Node::Path() const {
  if (!parent_) return name;
  // The scene root is not part of paths; the top of a detached subtree is.
  if (!parent_->parent_ && parent_->scene_ && &parent_->scene_->root() == parent_) return name;
  return parent_->Path() + "/" + name;
}

Behaviour* Node::AddBehaviour(std::unique_ptr<Behaviour> b) {
  b->node_ = this;
  behaviours_.push_back(std::move(b));
  TreeChanged();
  return behaviours_.back().get();
}

void Node::SetSceneRecursive(Scene* s) {
  scene_ = s;
  for (auto& c : children_) c->SetSceneRecursive(s);
}

// Scene::DestroyImmediate calls this before detaching, so a second destroy of any node in the
// subtree returns early.
void Node::MarkDestroyedRecursive() {
  destroyed_ = true;
  *alive_ = false;
  for (auto& c : children_) c->MarkDestroyedRecursive();
}

Vec2 Node::WorldScale() const {
  Vec2 s{scale.x * animScale.x, scale.y * animScale.y};
  if (parent_) {
    Vec2 p = parent_->WorldScale();
    s.x *= p.x;
    s.y *= p.y;
  }
  return s;
}

Rect Node::WorldRect() const {
  if (!parent_) return Rect{0, 0, kCanvasWidth, kCanvasHeight};
  return WorldRectIn(parent_->WorldRect(), parent_->WorldScale());
}

Rect Node::WorldRectIn(const Rect& pr, Vec2 ps) const {
  if (!parent_) return Rect{0, 0, kCanvasWidth, kCanvasHeight};
  float offY = 0;
  // Only the content node adds the scroll offset; its descendants get it through their parent's
  // rectangle.
  if (parent_->scroll && parent_->scroll->content == this) offY = parent_->scroll->scrollY;
  const Vec2 ws = WorldScaleIn(ps);
  // The parent's rectangle already includes its scale, so only the node's own scale applies here.
  // At scale 0.5 and pivot 0.5 in a 720 wide parent, w is 360 and the left edge moves in by 180.
  if (stretch) {
    // A scaled stretched panel (a dialog popping open) grows about its pivot.
    const float w = pr.w * scale.x * animScale.x, h = pr.h * scale.y * animScale.y;
    return Rect{pr.x + (position.x + animOffset.x) * ps.x + pivot.x * (pr.w - w),
                pr.y - (position.y + animOffset.y + offY) * ps.y + (1 - pivot.y) * (pr.h - h), w, h};
  }
  // Anchor and pivot count y from the bottom, the canvas from the top, hence the 1 - y terms.
  // Under a 720x1280 parent at scale 1, a centred 100x100 node at position (100, 50) has its pivot
  // at (460, 590) and its corner at (410, 540).
  const float ax = pr.x + anchor.x * pr.w;
  const float ay = pr.y + (1 - anchor.y) * pr.h;
  const float px = ax + (position.x + animOffset.x) * ps.x;
  const float py = ay - (position.y + animOffset.y + offY) * ps.y;
  const float w = size.x * ws.x, h = size.y * ws.y;
  return Rect{px - pivot.x * w, py - (1 - pivot.y) * h, w, h};
}

Vec3 Node::CanvasToLocal(Vec2 p) const {
  // Position space of this node's children with the default centre anchor.
  const Rect r = WorldRect();
  const Vec2 s = WorldScale();
  const Vec2 c = r.Center();
  // Inverse of LocalToCanvas while the scale is not zero; a zero scale divides by 1 to keep the
  // result finite.
  return Vec3{(p.x - c.x) / (s.x == 0 ? 1 : s.x), (c.y - p.y) / (s.y == 0 ? 1 : s.y), 0};
}

Vec2 Node::LocalToCanvas(Vec3 local) const {
  const Rect r = WorldRect();
  const Vec2 s = WorldScale();
  const Vec2 c = r.Center();
  return Vec2{c.x + local.x * s.x, c.y - local.y * s.y};
}

}  // namespace orb::engine
