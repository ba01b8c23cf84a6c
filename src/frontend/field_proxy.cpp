/*
 * Mirrors the focused text field to an outside editor and plays that editor's changes back into
 * the app. Focused describes the field and reports it through tell_ when the description changed.
 * In the other direction Push queues edits by field path, and Apply hands the one for the focused
 * field to ApplyProxyEdit. The editor counts positions in UTF-16 units and the app in UTF-8 bytes,
 * so positions are converted at this border.
 */
#include "frontend/field_proxy.h"

#include <algorithm>

#include "engine/app.h"
#include "engine/node.h"

namespace orb::frontend {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a character.
bool Lead(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Bytes of the character that starts at s[i].
size_t CharBytes(const std::string& s, size_t i) {
  // Starting at 1 makes the callers' loops advance even on a stray continuation byte.
  size_t n = 1;
  while (i + n < s.size() && !Lead(s[i + n])) ++n;
  return n;
}

const char* Kind(const engine::InputPart& in) {
  using P = engine::InputPart::Purpose;
  if (in.password) return in.purpose == P::NewPassword ? "new-password" : "password";
  return in.purpose == P::Email ? "email" : "text";
}

}  // namespace

// Rounds down to a whole character: with one ASCII letter followed by a four-byte emoji, 2 units
// give byte 1 and 3 units give byte 5. Units past the end give the text's size.
size_t Utf8OffsetOfUtf16(const std::string& s, size_t units) {
  size_t i = 0, seen = 0;
  while (i < s.size()) {
    const size_t bytes = CharBytes(s, i);
    // Four bytes of UTF-8 are a pair of UTF-16 units.
    const size_t u = bytes >= 4 ? 2 : 1;
    if (seen + u > units) break;
    seen += u;
    i += bytes;
  }
  return i;
}

// An offset inside a character counts that whole character; one past the end counts the whole
// text.
size_t Utf16Units(const std::string& s, size_t bytes) {
  size_t units = 0;
  for (size_t i = 0; i < std::min(bytes, s.size());) {
    const size_t n = CharBytes(s, i);
    units += n >= 4 ? 2 : 1;
    i += n;
  }
  return units;
}

bool ProxyField::operator==(const ProxyField& o) const {
  return path == o.path && kind == o.kind && rect.x == o.rect.x && rect.y == o.rect.y && rect.w == o.rect.w &&
         rect.h == o.rect.h && text == o.text && selFrom == o.selFrom && selTo == o.selTo && backward == o.backward &&
         maxLength == o.maxLength;
}

ProxyField DescribeField(const engine::Node& field, bool focused) {
  const engine::InputPart& in = *field.input;
  ProxyField f;
  f.path = field.Path();
  f.kind = Kind(in);
  f.rect = field.WorldRect();
  f.text = in.text;
  // An unfocused field reports an empty selection at the end of its text.
  const size_t caret = focused ? std::min(in.caret, in.text.size()) : in.text.size();
  const size_t anchor = focused ? std::min(in.anchor, in.text.size()) : caret;
  f.selFrom = Utf16Units(in.text, std::min(caret, anchor));
  f.selTo = Utf16Units(in.text, std::max(caret, anchor));
  f.backward = caret < anchor;
  f.maxLength = in.maxLength;
  return f;
}

const engine::Node* FieldAt(engine::App& app, engine::Vec2 p) {
  const engine::Node* n = app.HitTest(p);
  if (!n || !n->input || !n->input->interactable || !n->ActiveInHierarchy()) return nullptr;
  return n;
}

// Replaces only the changed middle of the field's text, then sets the selection and the
// composition. An edit for a field that is no longer focused is dropped.
void ApplyProxyEdit(engine::App& app, const ProxyEdit& e) {
  engine::Node* field = app.focusedInput();
  if (!field || field->Path() != e.path) return;
  const std::string& v = e.value;
  const size_t cf = Utf8OffsetOfUtf16(v, std::min(e.compFrom, e.compTo));
  const size_t ct = Utf8OffsetOfUtf16(v, std::max(e.compFrom, e.compTo));
  // The value includes the unfinished composition: "abXc" composing from 2 to 3 splits into
  // committed "abc" and composing "X".
  const std::string committed = v.substr(0, cf) + v.substr(ct);
  const std::string composing = v.substr(cf, ct - cf);

  const std::string old = field->input->text;
  if (old != committed) {
    // What the edit left alone at either end, on whole characters: only the
    // part between goes through the field's edit.
    size_t p = 0;
    while (p < old.size() && p < committed.size() && old[p] == committed[p]) ++p;
    while (p > 0 && ((p < old.size() && !Lead(old[p])) || (p < committed.size() && !Lead(committed[p])))) --p;
    size_t s = 0;
    // Limits the common end to what the common start left over, so the two cannot overlap. From
    // "cat" to "cart", p is 2, room is 1 and s becomes 1, so "r" goes in at byte 2.
    const size_t room = std::min(old.size(), committed.size()) - p;
    while (s < room && old[old.size() - 1 - s] == committed[committed.size() - 1 - s]) ++s;
    while (s > 0 && !Lead(old[old.size() - s])) --s;
    app.Select(old.size() - s, p);
    const std::string insert = committed.substr(p, committed.size() - s - p);
    if (insert.empty()) app.KeyBackspace();
    else app.TextInput(insert);
  }

  size_t caret, anchor;
  if (ct > cf) {
    // The composition shows at the caret.
    caret = anchor = cf;
  } else {
    // Without a composition the committed text equals v, so offsets taken in v fit it.
    const size_t from = Utf8OffsetOfUtf16(v, e.selFrom), to = Utf8OffsetOfUtf16(v, std::max(e.selFrom, e.selTo));
    caret = e.backward ? from : to;
    anchor = e.backward ? to : from;
  }
  app.Select(caret, anchor);
  app.TextEditing(composing);
}

// Holds at most one waiting edit per field path; a newer one takes the older one's place.
void FieldMirror::Push(ProxyEdit edit) {
  for (ProxyEdit& p : pending_) {
    if (p.path == edit.path) {
      // Each edit holds the whole state; an Enter still waiting is kept.
      edit.enter = edit.enter || p.enter;
      p = std::move(edit);
      return;
    }
  }
  pending_.push_back(std::move(edit));
}

// An edit whose field is not focused yet stays queued until a call with afterEvents set, which
// discards whatever remains.
void FieldMirror::Apply(engine::App& app, bool afterEvents) {
  const engine::Node* field = app.focusedInput();
  const std::string path = field ? field->Path() : std::string();
  const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const ProxyEdit& e) { return e.path == path; });
  if (field && it != pending_.end()) {
    const ProxyEdit edit = std::move(*it);
    pending_.erase(it);
    ApplyProxyEdit(app, edit);
    // Enter comes after the edit, so it acts on the updated text.
    if (edit.enter) app.KeyEnter();
  }
  // A tap that was to focus a field did not, after all.
  if (afterEvents) pending_.clear();
}

// Losing focus is reported once as an empty value, since told_ keeps the last report for
// comparison.
void FieldMirror::Focused(const engine::Node* field) {
  std::optional<ProxyField> now;
  if (field && field->input) now = DescribeField(*field, true);
  if (now == told_) return;
  told_ = std::move(now);
  tell_(told_);
}

}  // namespace orb::frontend
