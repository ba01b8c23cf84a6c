#pragma once
// A text element of the platform's own that stands in for the game's focused
// text field. In a page, a phone opens its keyboard (and its input methods)
// only for a focused element of the page itself, never for a canvas, so the
// browser build puts a hidden <input> over the field and lets it do the
// editing: typed words, an input method's composition, deletion, selection.
// What the element holds is brought into the game's field in the turn, as
// keys are, through the field's own edits (so its length limit and handlers
// apply); what the game's field holds goes back to the element at the end of
// every turn in which it changed.
//
// The element counts in UTF-16 code units, the game in UTF-8 bytes.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/math.h"

namespace orb::engine {
class App;
class Node;
}  // namespace orb::engine

namespace orb::frontend {

// What the window's loop asks of such an element.
class FieldProxy {
 public:
  virtual ~FieldProxy() = default;
  // Edits are waiting: the loop takes a turn for them at once, as for a key.
  virtual bool Pending() const = 0;
  // Applies what waits for the App's focused field. Called before and after
  // the turn's events, so an edit made before a tap on another field lands
  // in the field it was made in; after them, what waits for a field that has
  // not the focus now is dropped.
  virtual void Apply(engine::App& app, bool afterEvents) = 0;
  // At the end of every turn: the field that has the keyboard (null: none).
  virtual void Focused(const engine::Node* field) = 0;
};

// What the element holds after an edit, offsets in UTF-16 code units.
struct ProxyEdit {
  std::string path;   // the game field it was made in (Node::Path)
  std::string value;  // UTF-8
  size_t selFrom = 0, selTo = 0;
  bool backward = false;           // the caret is at selFrom
  size_t compFrom = 0, compTo = 0;  // what an input method is composing; empty when nothing
  bool enter = false;              // the player pressed Enter (or the keyboard's Done) after it
};

// What the element is told of the game's focused field, offsets in UTF-16
// code units. `text` is a password's too: the element must hold it to edit
// it, and forgets it when the field loses the focus.
struct ProxyField {
  std::string path;
  std::string kind;  // "text", "email", "password" or "new-password"
  engine::Rect rect;  // on the 720x1280 canvas
  std::string text;
  size_t selFrom = 0, selTo = 0;
  bool backward = false;
  int maxLength = 0;  // characters; 0 = no limit
  bool operator==(const ProxyField& o) const;
  bool operator!=(const ProxyField& o) const { return !(*this == o); }
};

// The field as the element should show it. Not focused yet: as a tap will
// leave it, the caret after its text.
ProxyField DescribeField(const engine::Node& field, bool focused);

// The input field a tap at canvas point p would give the focus to; null
// when none would.
const engine::Node* FieldAt(engine::App& app, engine::Vec2 p);

// Brings the App's focused field in line with the element: the text between
// what is unchanged at its two ends replaced by what the element has there
// (the field's own edit, so its limit holds), then the selection, then the
// composition shown at the caret. Nothing when the focused field is not the
// one the edit was made in.
void ApplyProxyEdit(engine::App& app, const ProxyEdit& edit);

// Bytes of the first `units` UTF-16 code units of s (at most s.size(); an
// offset inside a pair of units stops before its character), and back.
size_t Utf8OffsetOfUtf16(const std::string& s, size_t units);
size_t Utf16Units(const std::string& s, size_t bytes);

// The element's edits waiting for the loop, the latest of each field (each
// holds the whole state), and what the element was last told.
class FieldMirror : public FieldProxy {
 public:
  // `tell` is called with the field when what the element should show
  // changed, and with nothing when no field has the focus any more.
  explicit FieldMirror(std::function<void(const std::optional<ProxyField>&)> tell) : tell_(std::move(tell)) {}
  void Push(ProxyEdit edit);

  bool Pending() const override { return !pending_.empty(); }
  void Apply(engine::App& app, bool afterEvents) override;
  void Focused(const engine::Node* field) override;

 private:
  std::function<void(const std::optional<ProxyField>&)> tell_;
  std::vector<ProxyEdit> pending_;
  std::optional<ProxyField> told_;
};

}  // namespace orb::frontend
