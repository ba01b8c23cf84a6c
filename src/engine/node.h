#pragma once
// The screen tree: named objects with an optional text label, picture, and
// one control (button, toggle, slider, drop-down, text input, scroll view).
// Object names are the contract between code and scene files, so lookups go
// by name and by path.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace orb::engine {

class Behaviour;
class Scene;
class AnimatorPart;
class Node;

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct TextPart {
  std::string text;
  Color color{0.1f, 0.1f, 0.1f, 1};
  int fontSize = 28;
  HAlign align = HAlign::Center;
  VAlign valign = VAlign::Middle;
  bool wrap = true;
  // Above 0, the text shrinks down to this size where it would not fit its
  // rectangle at fontSize (a score of nineteen digits, a long translation).
  int minFontSize = 0;
  int outline = 0;  // outline thickness in pixels, 0 = none
  Color outlineColor{0, 0, 0, 1};
};

struct ImagePart {
  std::string path;  // resource path ("Images/orb_blue"); empty draws a plain rectangle
  Color color{1, 1, 1, 1};
  float fillAmount = 1;  // fraction shown from the left
  bool preserveAspect = false;
};

struct ButtonPart {
  bool interactable = true;
  // Shown in place of the node's picture while the button cannot be used;
  // the button and its labels are then drawn as they are, not dimmed (a
  // price on a button the player cannot afford yet must stay readable).
  std::string disabledPicture;
  std::function<void()> onClick;
};

struct TogglePart {
  bool isOn = false;
  bool interactable = true;
  std::string onPicture, offPicture;  // shown on the node's image when set
  std::function<void(bool)> onValueChanged;
};

struct SliderPart {
  float minValue = 0, maxValue = 1, value = 0;
  bool interactable = true;
  std::function<void(float)> onValueChanged;
  // The pointer let go of the slider (or was cancelled): the value the drag
  // ended on is the one worth keeping.
  std::function<void()> onRelease;
};

struct DropdownPart {
  std::vector<std::string> options;
  int value = 0;
  bool interactable = true;
  std::function<void(int)> onValueChanged;
};

struct InputPart {
  // What the field asks for, so that a phone offers the keyboard that fits
  // and a password manager the entry that fits (the browser build tells its
  // own text element). A password field (password = true) asks for the
  // player's current password unless it says NewPassword.
  enum class Purpose { Text, Email, NewPassword };

  std::string text;
  std::string placeholder;
  bool password = false;
  Purpose purpose = Purpose::Text;
  bool interactable = true;
  int maxLength = 0;  // 0 = unlimited
  std::function<void(const std::string&)> onValueChanged;
  std::function<void(const std::string&)> onEndEdit;
  // Editing, in bytes of `text` (always on character boundaries): the caret,
  // and the other end of the selection (== caret when nothing is selected).
  size_t caret = 0;
  size_t anchor = 0;
  // What an input method is composing at the caret: shown, not yet typed.
  std::string composition;
  // Where the caret, the selection and the composition fall in what the
  // "Text" child shows (masked for a password), in bytes of that text.
  size_t shownCaret = 0, shownSelFrom = 0, shownSelTo = 0, shownCompFrom = 0, shownCompTo = 0;
};

// A vertical scroll view: the node is the viewport, `content` the moving child.
struct ScrollPart {
  Node* content = nullptr;
  float scrollY = 0;  // how far the content has moved up, in pixels
};

class Node {
 public:
  explicit Node(std::string name = {});
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  std::string name;

  // Layout. The node's pivot sits at `position` from the anchor point inside
  // the parent's rectangle (anchor (0,0) is the parent's bottom-left, (0.5,0.5)
  // its centre). A stretched node takes the parent's rectangle, shifted by position.
  Vec3 position{};
  Vec2 anchor{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 size{100, 100};
  Vec3 scale{1, 1, 1};
  bool stretch = false;
  bool clipChildren = false;
  // Drawn after everything else of its screen (the top-level object it is
  // under), within the clip it stands in: a pointer at a control must not
  // disappear under the control's later siblings.
  bool drawOnTop = false;
  // While shown, it covers what is drawn before it (a modal overlay): the
  // animators of those objects hold still until it goes, so a screen left
  // under it rests (Scene::AdvanceAnimators).
  bool holdsBelow = false;
  // Written by the animator, on top of the layout values.
  Vec3 animScale{1, 1, 1};
  Vec2 animOffset{};
  float animAlpha = 1;

  bool activeSelf() const { return active_; }
  void SetActive(bool a);
  bool ActiveInHierarchy() const;

  // Whether the pointer stops at this object. Controls always take input;
  // a plain picture only when asked to.
  bool raycastTarget = false;
  bool TakesInput() const;

  std::unique_ptr<TextPart> text;
  std::unique_ptr<ImagePart> image;
  std::unique_ptr<ButtonPart> button;
  std::unique_ptr<TogglePart> toggle;
  std::unique_ptr<SliderPart> slider;
  std::unique_ptr<DropdownPart> dropdown;
  std::unique_ptr<InputPart> input;
  std::unique_ptr<ScrollPart> scroll;
  AnimatorPart* animator() const { return animator_.get(); }
  // Gives the object an animator (nullptr: takes it away). The scene keeps
  // a list of the animated objects, so this counts as a change of the tree.
  void SetAnimator(std::unique_ptr<AnimatorPart> a);

  TextPart& Text();      // creates the part when missing
  ImagePart& Image();
  ButtonPart& Button();
  // Pointer handlers: the pointer went down on the object, or entered it.
  std::function<void()> onPointerDown;
  std::function<void()> onPointerEnter;

  // Tree.
  Node* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
  Node* AddChild(std::unique_ptr<Node> child);
  Node* AddChild(std::string childName);
  // Inserts just before the child `before` (at the end when it is null or not
  // a child). The search for it starts at the end, so inserting below the
  // last few siblings costs nothing however many children there are.
  Node* InsertChild(std::unique_ptr<Node> child, const Node* before);
  // Moves this node under newParent (at the end of its children).
  void SetParent(Node* newParent);
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling();
  // Detaches and returns this node; the caller owns it.
  std::unique_ptr<Node> Detach();

  // Direct child by name, then any descendant by name (depth first, tree order).
  Node* Child(std::string_view childName) const;
  Node* FindDescendant(std::string_view descendantName, bool includeInactive = true) const;
  std::string Path() const;

  // Behaviours.
  Behaviour* AddBehaviour(std::unique_ptr<Behaviour> b);
  template <class T, class... A>
  T* Add(A&&... args) {
    return static_cast<T*>(AddBehaviour(std::make_unique<T>(std::forward<A>(args)...)));
  }
  template <class T>
  T* Get() const {
    for (const auto& b : behaviours_)
      if (auto* t = dynamic_cast<T*>(b.get())) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Behaviour>>& behaviours() const { return behaviours_; }

  // Alive token: weak copies tell routines and callbacks that the node is gone.
  std::weak_ptr<bool> AliveToken() const { return alive_; }
  bool destroyed() const { return destroyed_; }

  Scene* scene() const { return scene_; }

  // Layout on the canvas (computed from the ancestors each call).
  Rect WorldRect() const;
  Vec2 WorldScale() const;
  // The same, given the parent's: a walk down the tree computes each once.
  Rect WorldRectIn(const Rect& parentRect, Vec2 parentScale) const;
  Vec2 WorldScaleIn(Vec2 parentScale) const {
    return {scale.x * animScale.x * parentScale.x, scale.y * animScale.y * parentScale.y};
  }
  // Converts a canvas point to this node's local position space (the space of
  // its children's `position`).
  Vec3 CanvasToLocal(Vec2 canvasPoint) const;
  Vec2 LocalToCanvas(Vec3 local) const;

 private:
  friend class Scene;
  void SetSceneRecursive(Scene* s);
  void MarkDestroyedRecursive();
  // The scene's list of behaviours to run is out of date.
  void TreeChanged() const;

  bool active_ = true;
  bool destroyed_ = false;
  Node* parent_ = nullptr;
  Scene* scene_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::unique_ptr<Behaviour>> behaviours_;
  std::shared_ptr<bool> alive_;
  std::unique_ptr<AnimatorPart> animator_;
};

}  // namespace orb::engine
