/*
 * Runs the application from frame to frame and turns pointer and keyboard events into control
 * actions. LoadScene only records a request; the next Step builds that scene, then moves the clock
 * and runs the scene's passes in a fixed order. Pointer events find a node through HitTest and
 * keep it, with an alive token, from press to release, where a click, an opened dropdown or a new
 * focus results. Text events edit the focused field by byte offsets kept on UTF-8 character
 * starts, and ShowInput then rebuilds what the field displays.
 */
#include "engine/app.h"

#include <algorithm>
#include <cmath>

#include "engine/behaviour.h"
#include "engine/node.h"
#include "engine/scene.h"

namespace orb::engine {

App::App() : overlay_(std::make_unique<Node>("")) {}

// Members die in reverse order of declaration, which would take overlay_ and animControllers_
// before scene_. Resetting the scene here ends it while the whole App it refers to still exists.
App::~App() { scene_.reset(); }

// Needs lo <= hi. Each call draws from the shared rng_, so the results after Seed depend on how
// many draws came before.
float App::Range(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }

void App::Log(LogLevel level, const std::string& text) const {
  if (logSink_) logSink_(level, text);
}

void App::AddScene(const std::string& name, SceneBuilder builder) {
  // Adding a known name again replaces its builder but keeps its number, so numbers already in use
  // stay valid.
  if (!builders_.count(name)) sceneNames_.push_back(name);
  builders_[name] = std::move(builder);
}

// Resolves the name to its number and hands over to the other overload. An unknown name leaves an
// earlier request in place.
bool App::LoadScene(std::string_view name) {
  for (size_t i = 0; i < sceneNames_.size(); ++i)
    if (sceneNames_[i] == name) return LoadScene(static_cast<int>(i));
  Log(LogLevel::Error, "no scene named \"" + std::string(name) + "\"");
  return false;
}

bool App::LoadScene(int index) {
  if (index < 0 || index >= static_cast<int>(sceneNames_.size())) {
    Log(LogLevel::Error, "no scene number " + std::to_string(index));
    return false;
  }
  // A second request before the switch replaces the first.
  pending_ = index;
  return true;
}

LoadResult App::ApplyPendingLoad() {
  LoadResult r;
  if (pending_ < 0) return r;
  const int index = pending_;
  // Cleared before the callback and the builder run, so a LoadScene made from either of them
  // survives and is applied on the next frame.
  pending_ = -1;
  if (onSceneChange) onSceneChange();
  const std::string& name = sceneNames_[index];
  // The old scene goes first: its objects must not see the new one.
  pressed_ = hovered_ = dragScroll_ = focus_ = dropdownList_ = nullptr;
  // scene_ stays null until the builder has returned, so scene() gives nullptr while a scene is
  // being built.
  scene_.reset();
  auto s = std::make_unique<Scene>(*this, name, index);
  r = builders_[name](*s);
  // A scene with errors still becomes the active one. lastLoadError_ keeps the first error and is
  // not cleared by a later load that succeeds.
  if (!r.ok()) {
    lastLoadError_ = r.errors.front();
    for (const auto& e : r.errors) Log(LogLevel::Error, e);
  }
  scene_ = std::move(s);
  return r;
}

LoadResult App::CheckScene(const std::string& name) {
  auto it = builders_.find(name);
  if (it == builders_.end()) return LoadResult{{"no scene named " + name}};
  // A local scene with number -1: it is gone on return, and scene_ and pending_ are not touched.
  // Template errors are added after the builder's own.
  Scene s(*this, name, -1);
  LoadResult r = it->second(s);
  LoadResult t = CheckTemplates(s);
  r.errors.insert(r.errors.end(), t.errors.begin(), t.errors.end());
  return r;
}

std::string App::ActiveSceneName() const { return scene_ ? scene_->name() : std::string(); }

// std::move is only a cast, so c->name can still be read for the key. A controller of the same
// name is replaced, while holders of the old pointer keep it alive.
void App::AddAnimController(std::shared_ptr<const AnimController> c) { animControllers_[c->name] = std::move(c); }

std::shared_ptr<const AnimController> App::FindAnimController(std::string_view name) const {
  auto it = animControllers_.find(name);
  return it == animControllers_.end() ? nullptr : it->second;
}

// When paused, nothing moves. With no scene, the clock and frame count move but fixed time does
// not build up. Both early returns leave fixedSteps as it was, so callers start it at 0.
bool App::AdvanceFrame(float dt, int& fixedSteps) {
  if (paused_) return false;
  realtime_ += dt;
  deltaTime_ = dt;
  ++frameCount_;
  audio_.now = realtime_;
  if (!scene_) return false;
  fixedAccum_ += dt;
  // Cap catch-up so one long frame cannot stall the loop.
  fixedSteps = 0;
  // The remainder carries over to the next frame: with 0.02 s steps, a 0.05 s frame runs 2 steps
  // and leaves about 0.01 s.
  while (fixedAccum_ >= fixedDeltaTime && fixedSteps < 10) {
    fixedAccum_ -= fixedDeltaTime;
    ++fixedSteps;
  }
  // Time beyond the tenth step is dropped, not owed: a 0.5 s frame from an empty accumulator runs
  // 10 steps and discards the other 0.3 s.
  if (fixedSteps == 10) fixedAccum_ = 0;
  return true;
}

void App::SkipFrame(float dt) {
  int fixedSteps = 0;
  // Fixed steps are counted and taken off the accumulator but not run, which keeps a later Step in
  // phase.
  if (!AdvanceFrame(dt, fixedSteps)) return;
  scene_->SkipAnimation(dt);
  audio_.mixer.Advance(dt);
}

bool App::Animating() const { return scene_ && scene_->Animating(); }

double App::NextEventTime() const {
  // Returning the present time means a frame is due now: a scene change waits, there is no scene,
  // or touches are still to be handled.
  if (pending_ >= 0 || !scene_ || !input_.touches().empty()) return realtime_;
  return scene_->NextEventTime();
}

void App::Step(float dt) {
  // The switch comes before the pause check, so a requested scene loads even while paused. A
  // LoadScene made during the passes below only sets pending_, so s stays valid to the end of the
  // frame.
  if (pending_ >= 0) ApplyPendingLoad();
  int steps = 0;
  if (!AdvanceFrame(dt, steps)) return;
  Scene* s = scene_.get();
  s->RunStarts();
  for (int i = 0; i < steps; ++i) s->RunFixedUpdate();
  s->RunUpdate();
  s->RunRoutines(false);
  s->RunAnimation(dt);
  audio_.mixer.Advance(dt);
  s->RunDestroys();
  s->RunRoutines(true);
  input_.EndFrame();
}

void App::SetPaused(bool paused) {
  // Only a real change goes on, so the scene is not told twice of the same state.
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) {
    input_.SetHeld(false);
    // With the press forgotten, a release that arrives after the pause clicks nothing.
    pressed_ = nullptr;
  }
  if (scene_) scene_->BroadcastPause(paused);
}

// ---------------------------------------------------------------- input

namespace {

// Finds the topmost node at p, children before their parent. An inactive node hides its whole
// subtree, and a clipping node does so for points outside its rectangle; without clipping,
// children can be hit beyond their parent's bounds. A root, having no parent, is never the result.
Node* HitTestIn(Node& n, Vec2 p) {
  if (!n.activeSelf()) return nullptr;
  if (n.clipChildren && n.parent() && !n.WorldRect().Contains(p)) return nullptr;
  // Later siblings draw on top, so they are hit first.
  for (auto it = n.children().rbegin(); it != n.children().rend(); ++it)
    if (Node* h = HitTestIn(**it, p)) return h;
  if (n.parent() && n.TakesInput() && n.WorldRect().Contains(p)) return &n;
  return nullptr;
}

// Text fields count characters, not bytes: a name limit must fit kana too.
bool Utf8Lead(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Counts the bytes that start a character: "あb" is 4 bytes long and gives 2.
size_t Utf8Length(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += Utf8Lead(c);
  return n;
}

// Bytes taken by the first `chars` characters of s.
size_t Utf8Prefix(const std::string& s, size_t chars) {
  size_t i = 0;
  for (size_t seen = 0; i < s.size(); ++i) {
    // seen rises only on lead bytes, and the break comes at the start of the first character too
    // many. For "あb" and chars = 1 the result is 3, the full length of the kana.
    if (Utf8Lead(s[i]) && seen++ == chars) break;
  }
  return i;
}

bool Interactable(const Node& n) {
  if (n.button) return n.button->interactable;
  if (n.toggle) return n.toggle->interactable;
  if (n.slider) return n.slider->interactable;
  if (n.dropdown) return n.dropdown->interactable;
  if (n.input) return n.input->interactable;
  // A node with none of these controls counts as interactable, so PointerUp passes it on to Click.
  return true;
}

}  // namespace

namespace {

// Steps back to the start of the character before i; 0 stays 0.
size_t PrevChar(const std::string& s, size_t i) {
  while (i > 0) {
    --i;
    if (Utf8Lead(s[i])) break;
  }
  return i;
}

size_t NextChar(const std::string& s, size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && !Utf8Lead(s[i])) ++i;
  return i;
}

// What the field shows: the text (a star per character of a password) with
// the composition at the caret, and where caret and selection fall in it.
void ShowInput(Node& n) {
  InputPart& in = *n.input;
  // Both are byte offsets into text, and substr throws when its start lies past the end, so they
  // are brought into range first.
  in.caret = std::min(in.caret, in.text.size());
  in.anchor = std::min(in.anchor, in.text.size());
  auto shownLength = [&in](size_t bytes) {
    // A star is one byte, so for a password the number of characters before an offset is also the
    // byte offset in the shown text.
    return in.password ? Utf8Length(in.text.substr(0, bytes)) : bytes;
  };
  const std::string comp = in.password ? std::string(Utf8Length(in.composition), '*') : in.composition;
  // Offsets after the caret shift by the composition's length. Text "abcd" with caret 1, anchor 3
  // and composition "xy" shows "axybcd", with the selection from 1 to 5 and the shown caret at 3.
  auto shownAt = [&](size_t bytes) { return shownLength(bytes) + (bytes > in.caret ? comp.size() : 0); };
  const std::string shownText = in.password ? std::string(Utf8Length(in.text), '*') : in.text;
  const size_t at = shownLength(in.caret);
  in.shownCompFrom = at;
  in.shownCompTo = at + comp.size();
  in.shownCaret = in.shownCompTo;
  in.shownSelFrom = shownAt(std::min(in.caret, in.anchor));
  in.shownSelTo = shownAt(std::max(in.caret, in.anchor));
  if (Node* t = n.Child("Text")) t->Text().text = shownText.substr(0, at) + comp + shownText.substr(at);
  if (Node* ph = n.Child("Placeholder")) ph->SetActive(in.text.empty() && in.composition.empty());
}

// Replaces bytes [from, to) of the field's text; the caret lands after the insert.
void Replace(Node& n, size_t from, size_t to, const std::string& insert) {
  // Needs from <= to, both on character starts and within the text.
  InputPart& in = *n.input;
  in.text = in.text.substr(0, from) + insert + in.text.substr(to);
  in.caret = in.anchor = from + insert.size();
  ShowInput(n);
  // Called last, so the handler finds text, caret and display already in agreement.
  if (in.onValueChanged) in.onValueChanged(in.text);
}

}  // namespace

Node* App::HitTest(Vec2 p) {
  if (Node* h = HitTestIn(*overlay_, p)) return h;
  if (!scene_) return nullptr;
  return HitTestIn(scene_->root(), p);
}

Node* App::ScrollAncestor(Node* n) const {
  // The search starts at n itself, and a null n gives nullptr.
  for (; n; n = n->parent())
    if (n->scroll) return n;
  return nullptr;
}

void App::Click(Node& n) {
  // On a node with both parts the toggle wins and the button's onClick does not run. The
  // interactable checks are made here because callers can come directly, without PointerUp.
  if (n.toggle) {
    if (n.toggle->interactable) SetToggle(n, !n.toggle->isOn);
  } else if (n.button) {
    if (n.button->interactable && n.button->onClick) n.button->onClick();
  }
}

void App::SetToggle(Node& n, bool on) {
  if (!n.toggle) return;
  // Picture and mark are set even when the value stays the same, so a call with the current value
  // brings the display in line without calling onValueChanged.
  const bool changed = n.toggle->isOn != on;
  n.toggle->isOn = on;
  const std::string& pic = on ? n.toggle->onPicture : n.toggle->offPicture;
  if (!pic.empty()) n.Image().path = pic;
  if (Node* mark = n.FindDescendant("Checkmark")) mark->SetActive(on);
  if (changed && n.toggle->onValueChanged) n.toggle->onValueChanged(on);
}

void App::SetSlider(Node& n, float v) {
  if (!n.slider) return;
  SliderPart& s = *n.slider;
  if (std::isnan(v)) v = std::min(s.minValue, s.maxValue);  // clamp lets a NaN through
  // minValue may be the larger of the two; std::clamp needs its bounds in order.
  v = std::clamp(v, std::min(s.minValue, s.maxValue), std::max(s.minValue, s.maxValue));
  const bool changed = v != s.value;
  s.value = v;
  if (Node* handle = n.Child("Handle")) {
    // The handle is placed from the centre of the track: value 7.5 in 0 to 10 on a track 200 wide
    // gives k = 0.75 and x = 50. An empty range gives 0 instead of a division by zero.
    const float k = s.maxValue == s.minValue ? 0 : (v - s.minValue) / (s.maxValue - s.minValue);
    handle->position.x = (k - 0.5f) * n.size.x;
  }
  if (Node* fill = n.Child("Fill"); fill && fill->image) {
    fill->image->fillAmount = s.maxValue == s.minValue ? 0 : (v - s.minValue) / (s.maxValue - s.minValue);
  }
  if (changed && s.onValueChanged) s.onValueChanged(v);
}

void App::SetDropdown(Node& n, int v) {
  if (!n.dropdown) return;
  const bool changed = n.dropdown->value != v;
  n.dropdown->value = v;
  // A value outside the options is still stored and reported, but the label keeps its old text.
  if (Node* label = n.Child("Label"); label && v >= 0 && v < static_cast<int>(n.dropdown->options.size()))
    label->Text().text = n.dropdown->options[v];
  if (changed && n.dropdown->onValueChanged) n.dropdown->onValueChanged(v);
}

void App::SetInputText(Node& n, const std::string& s) {
  if (!n.input) return;
  n.input->text = s;
  n.input->caret = n.input->anchor = s.size();
  n.input->composition.clear();
  ShowInput(n);
  // Called on every use, even for equal text. maxLength is not applied here; TextInput does that.
  if (n.input->onValueChanged) n.input->onValueChanged(s);
}

void App::OpenDropdown(Node& n) {
  CloseDropdown();
  if (!scene_) return;
  // The list opens below the control, on top of everything else.
  Node* list = scene_->root().AddChild("DropdownList");
  const Rect r = n.WorldRect();
  const float rowH = std::max(48.f, r.h);
  const float h = rowH * n.dropdown->options.size();
  list->stretch = false;
  list->anchor = {0, 1};
  list->pivot = {0, 1};
  list->size = {r.w, h};
  // WorldRect counts y downwards and position counts it upwards, hence the sign: a control at y =
  // 100 with height 40 puts the list's top at -140.
  list->position = {r.x, -(r.y + r.h), 0};
  list->Image().color = {0.98f, 0.96f, 0.9f, 1};
  list->raycastTarget = true;
  // The control can be destroyed while its list is open, so the item callbacks check this token
  // before they touch owner.
  auto alive = n.AliveToken();
  Node* owner = &n;
  // The items read like the closed control: its label's alignment, size,
  // colour and margins.
  const Node* label = n.Child("Label");
  const Rect lr = label && label->text ? label->WorldRect() : Rect{r.x + 16, r.y, r.w - 32, r.h};
  TextPart look;
  look.fontSize = 26;
  if (label && label->text) {
    look = *label->text;
    look.minFontSize = look.minFontSize > 0 ? look.minFontSize : look.fontSize * 3 / 4;
  }
  look.wrap = false;
  for (size_t i = 0; i < n.dropdown->options.size(); ++i) {
    Node* item = list->AddChild("Item" + std::to_string(i));
    item->anchor = {0.5f, 1};
    item->pivot = {0.5f, 1};
    item->size = {r.w - 8, rowH - 4};
    // Each item is 4 shorter than its row and starts 2 below the row's top, leaving a gap of 2 on
    // both sides. With rowH 48, item 2 sits at -98.
    item->position = {0, -(rowH * i + 2), 0};
    item->Image().color = static_cast<int>(i) == n.dropdown->value ? Color{1, 0.85f, 0.6f, 1} : Color{1, 1, 1, 1};
    Node* text = item->AddChild("Label");
    text->anchor = {0, 0.5f};
    text->pivot = {0, 0.5f};
    // Items begin 4 inside the control's left edge, so this lines their text up with the closed
    // label: r.x = 100 and lr.x = 116 give 12.
    text->position = {lr.x - (r.x + 4), 0, 0};
    text->size = {lr.w, rowH - 4};
    TextPart& t = text->Text();
    t = look;
    t.text = n.dropdown->options[i];
    item->Button().onClick = [this, alive, owner, i] {
      if (!alive.expired()) SetDropdown(*owner, static_cast<int>(i));
      CloseDropdown();
    };
  }
  dropdownList_ = list;
  dropdownListAlive_ = list->AliveToken();
}

void App::CloseDropdown() {
  if (dropdownList_ && scene_ && !dropdownListAlive_.expired()) scene_->Destroy(dropdownList_);
  dropdownList_ = nullptr;
}

void App::PointerDown(Vec2 p) {
  input_.SetHeld(true);
  input_.SetPosition(p);
  input_.AddTouch({TouchPhase::Began, p});
  downPos_ = p;
  dragged_ = false;
  Node* hit = HitTest(p);
  // Items are direct children of the list, so a press on any node with another parent, or on
  // nothing, closes it.
  if (dropdownList_ && (!hit || hit->parent() != dropdownList_)) CloseDropdown();
  pressed_ = hit;
  pressedAlive_ = hit ? hit->AliveToken() : std::weak_ptr<bool>();
  hovered_ = hit;
  dragScroll_ = ScrollAncestor(hit);
  dragScrollAlive_ = dragScroll_ ? dragScroll_->AliveToken() : std::weak_ptr<bool>();
  // Moves are measured from this value and downPos_, not added up event by event, so clamping at
  // an end builds up no error.
  if (dragScroll_) dragStartScroll_ = dragScroll_->scroll->scrollY;
  if (!hit) return;
  if (hit->onPointerDown) hit->onPointerDown();
  // onPointerDown may have destroyed the node, so the token is checked again before hit is used.
  if (!pressedAlive_.expired() && hit->slider && hit->slider->interactable) {
    const Rect r = hit->WorldRect();
    const float k = r.w <= 0 ? 0 : std::clamp((p.x - r.x) / r.w, 0.f, 1.f);
    // Pressing the track jumps to that point: 50 into a width of 200 is k = 0.25, or 2.5 on a
    // range of 0 to 10.
    SetSlider(*hit, hit->slider->minValue + k * (hit->slider->maxValue - hit->slider->minValue));
  }
}

void App::PointerMove(Vec2 p, bool held) {
  input_.SetPosition(p);
  input_.SetHeld(held);
  if (held) input_.AddTouch({TouchPhase::Moved, p});
  // Movement of up to 12 pixels still counts as a click. Once set, dragged_ stays set until the
  // next press, so returning to the start does not bring the click back.
  if (held && std::hypot(p.x - downPos_.x, p.y - downPos_.y) > 12) dragged_ = true;
  // Either may have been destroyed since the pointer went down.
  Node* pressed = pressedAlive_.expired() ? nullptr : pressed_;
  Node* scroll = dragScrollAlive_.expired() ? nullptr : dragScroll_;
  // A pressed slider keeps the drag to itself, even inside a scroll area.
  if (held && scroll && dragged_ && !(pressed && pressed->slider)) {
    // The content follows the finger: moving it up (smaller y) scrolls further down the list.
    ScrollPart& s = *scroll->scroll;
    // Content 900 high in a view of 600 scrolls by at most 300; shorter or absent content does not
    // scroll.
    const float maxScroll = s.content ? std::max(0.f, s.content->size.y - scroll->size.y) : 0;
    // Dividing by the world scale turns canvas pixels into the node's own units: from 100, a
    // finger moved up 50 at scale 2 gives 125.
    s.scrollY = std::clamp(dragStartScroll_ - (p.y - downPos_.y) / scroll->WorldScale().y, 0.f, maxScroll);
  }
  if (held && pressed && pressed->slider && pressed->slider->interactable) {
    const Rect r = pressed->WorldRect();
    const float k = r.w <= 0 ? 0 : std::clamp((p.x - r.x) / r.w, 0.f, 1.f);
    SetSlider(*pressed, pressed->slider->minValue + k * (pressed->slider->maxValue - pressed->slider->minValue));
  }
  Node* hit = HitTest(p);
  if (hit != hovered_) {
    hovered_ = hit;
    if (hit && hit->onPointerEnter) hit->onPointerEnter();
  }
}

void App::PointerUp(Vec2 p, bool cancel) {
  input_.SetHeld(false);
  input_.SetPosition(p);
  input_.AddTouch({TouchPhase::Ended, p});
  Node* hit = HitTest(p);
  Node* pressed = pressedAlive_.expired() ? nullptr : pressed_;
  pressed_ = nullptr;
  dragScroll_ = nullptr;
  // Comes before the click test, so a slider hears of its release after a drag or a cancel too.
  if (pressed && pressed->slider && pressed->slider->onRelease) pressed->slider->onRelease();
  // A click needs press and release on the same living node. A release over nothing also ends
  // here, so it leaves the focus as it is.
  if (cancel || !pressed || hit != pressed || dragged_) return;
  if (!pressed->ActiveInHierarchy() || !Interactable(*pressed)) return;
  if (pressed->dropdown) {
    OpenDropdown(*pressed);
  } else if (pressed->input) {
    if (focus_ && focus_ != pressed) KeyEnter();  // the field left behind gets its end of edit
    // Clicking the field that already has the focus keeps its caret and selection.
    if (focus_ != pressed) {
      // A field taken up again starts with the caret after its text.
      pressed->input->caret = pressed->input->anchor = pressed->input->text.size();
      pressed->input->composition.clear();
    }
    focus_ = pressed;
    focusAlive_ = pressed->AliveToken();
  } else {
    if (focus_ && focus_ != pressed) KeyEnter();
    Click(*pressed);
  }
}

void App::Wheel(float dy, Vec2 p) {
  Node* s = ScrollAncestor(HitTest(p));
  if (!s) return;
  ScrollPart& sp = *s->scroll;
  const float maxScroll = sp.content ? std::max(0.f, sp.content->size.y - s->size.y) : 0;
  // Positive dy moves towards the top, 60 per unit: dy = 1 takes scrollY from 150 to 90.
  sp.scrollY = std::clamp(sp.scrollY - dy * 60, 0.f, maxScroll);
}


void App::TextInput(const std::string& utf8) {
  if (!focus_ || focusAlive_.expired() || !focus_->input) return;
  InputPart& in = *focus_->input;
  const size_t lo = std::min(in.caret, in.anchor), hi = std::max(in.caret, in.anchor);
  std::string add = utf8;
  in.composition.clear();
  if (const int max = in.maxLength; max > 0) {
    // Selected characters are about to go, so they do not count: with a limit of 5, "abcde" and
    // two characters selected, there is room for 2.
    const size_t have = Utf8Length(in.text) - Utf8Length(in.text.substr(lo, hi - lo));
    const size_t room = have >= static_cast<size_t>(max) ? 0 : static_cast<size_t>(max) - have;
    add.resize(Utf8Prefix(add, room));  // what fits of a longer paste
    // Nothing fits: the text and its selection stay, onValueChanged is not called, and only the
    // ended composition is redrawn.
    if (add.empty()) {
      ShowInput(*focus_);
      return;
    }
  }
  Replace(*focus_, lo, hi, add);
}

void App::TextEditing(const std::string& utf8) {
  if (!focus_ || focusAlive_.expired() || !focus_->input) return;
  // The composition stays apart from text, so neither the value nor onValueChanged is affected
  // until TextInput delivers the result.
  focus_->input->composition = utf8;
  ShowInput(*focus_);
}

void App::KeyBackspace() {
  if (!focus_ || focusAlive_.expired() || !focus_->input) return;
  InputPart& in = *focus_->input;
  if (in.caret != in.anchor) return Replace(*focus_, std::min(in.caret, in.anchor), std::max(in.caret, in.anchor), "");
  // One whole character, however many bytes.
  if (in.caret > 0) Replace(*focus_, PrevChar(in.text, in.caret), in.caret, "");
}

void App::KeyDelete() {
  if (!focus_ || focusAlive_.expired() || !focus_->input) return;
  InputPart& in = *focus_->input;
  if (in.caret != in.anchor) return Replace(*focus_, std::min(in.caret, in.anchor), std::max(in.caret, in.anchor), "");
  if (in.caret < in.text.size()) Replace(*focus_, in.caret, NextChar(in.text, in.caret), "");
}

void App::MoveCaret(CaretMove move, bool select) {
  if (!focus_ || focusAlive_.expired() || !focus_->input) return;
  InputPart& in = *focus_->input;
  const size_t lo = std::min(in.caret, in.anchor), hi = std::max(in.caret, in.anchor);
  const bool selected = lo != hi;
  switch (move) {
    // Without select, Left and Right first collapse a selection to its near end and go no further:
    // bytes 2 to 5 give 2 for Left and 5 for Right.
    case CaretMove::Left: in.caret = selected && !select ? lo : PrevChar(in.text, in.caret); break;
    case CaretMove::Right: in.caret = selected && !select ? hi : NextChar(in.text, in.caret); break;
    case CaretMove::Home: in.caret = 0; break;
    case CaretMove::End: in.caret = in.text.size(); break;
  }
  if (!select) in.anchor = in.caret;
  ShowInput(*focus_);
}

void App::SelectAll() {
  if (!focus_ || focusAlive_.expired() || !focus_->input) return;
  focus_->input->anchor = 0;
  focus_->input->caret = focus_->input->text.size();
  ShowInput(*focus_);
}

void App::Select(size_t caret, size_t anchor) {
  if (!focus_ || focusAlive_.expired() || !focus_->input) return;
  InputPart& in = *focus_->input;
  // Limits an offset to the text and steps back to a lead byte: 2 in "あb" lies inside the kana and
  // becomes 0. The end of the text is a valid place.
  auto onChar = [&in](size_t at) {
    at = std::min(at, in.text.size());
    while (at > 0 && at < in.text.size() && !Utf8Lead(in.text[at])) --at;
    return at;
  };
  in.caret = onChar(caret);
  in.anchor = onChar(anchor);
  ShowInput(*focus_);
}

std::string App::SelectedText() const {
  if (!focus_ || focusAlive_.expired() || !focus_->input || focus_->input->password) return "";
  const InputPart& in = *focus_->input;
  const size_t lo = std::min(in.caret, in.anchor), hi = std::max(in.caret, in.anchor);
  return in.text.substr(lo, hi - lo);
}

void App::KeyEnter() {
  if (!focus_ || focusAlive_.expired() || !focus_->input) return;
  Node* f = focus_;
  // The focus goes before onEndEdit runs, so the handler sees no focused field and a KeyEnter made
  // from it does not end the edit twice.
  focus_ = nullptr;
  // Text still being composed is dropped, not added to the value passed to onEndEdit.
  f->input->composition.clear();
  ShowInput(*f);
  if (f->input->onEndEdit) f->input->onEndEdit(f->input->text);
}

}  // namespace orb::engine
