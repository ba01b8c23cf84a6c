// The game's side of web/keyboard.js: the page's hidden <input> tells the
// game what it holds after each edit (orb_web_field_edit), asks which field
// a tap is about to focus (orb_web_field_at) so that it can take the focus
// within the tap, as a phone's browser requires before it shows a keyboard,
// and is told at the end of each turn what the focused field holds now.
#include <emscripten.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/app.h"
#include "engine/node.h"
#include "frontend/field_proxy.h"
#include "frontend/web_keyboard.h"
#include "frontend/window.h"

namespace orb::frontend {

namespace {

engine::App* g_app = nullptr;
FieldMirror* g_mirror = nullptr;

std::string ToJson(const ProxyField& f) {
  return nlohmann::json{{"path", f.path},       {"kind", f.kind},       {"x", f.rect.x},
                        {"y", f.rect.y},         {"w", f.rect.w},        {"h", f.rect.h},
                        {"text", f.text},        {"selFrom", f.selFrom}, {"selTo", f.selTo},
                        {"backward", f.backward}, {"maxLength", f.maxLength}}
      .dump();
}

void Tell(const std::optional<ProxyField>& field) {
  const std::string json = field ? ToJson(*field) : "";
  EM_ASM({ if (Module.orbKeyboard) Module.orbKeyboard.report(UTF8ToString($0)); }, json.c_str());
}

}  // namespace

void AttachPageKeyboard(engine::App& app, WindowOptions& window) {
  g_app = &app;
  if (!g_mirror) g_mirror = new FieldMirror(Tell);
  window.fieldProxy = g_mirror;
}

}  // namespace orb::frontend

using orb::frontend::g_app;
using orb::frontend::g_mirror;

// What the element holds after an edit, in the field `path` (offsets in
// UTF-16 code units); enter: the player pressed Enter after it.
extern "C" EMSCRIPTEN_KEEPALIVE void orb_web_field_edit(const char* path, const char* value, int selFrom, int selTo,
                                                        int backward, int compFrom, int compTo, int enter) {
  if (!g_mirror) return;
  auto offset = [](int v) { return static_cast<size_t>(v < 0 ? 0 : v); };
  orb::frontend::ProxyEdit e;
  e.path = path;
  e.value = value;
  e.selFrom = offset(selFrom);
  e.selTo = offset(selTo);
  e.backward = backward != 0;
  e.compFrom = offset(compFrom);
  e.compTo = offset(compTo);
  e.enter = enter != 0;
  g_mirror->Push(std::move(e));
}

// The field a tap at this canvas point would focus, as the element should
// show it ("" when none): asked during the tap, before the game has seen it.
extern "C" EMSCRIPTEN_KEEPALIVE const char* orb_web_field_at(float x, float y) {
  static std::string answer;
  answer.clear();
  if (!g_app) return answer.c_str();
  if (const orb::engine::Node* f = orb::frontend::FieldAt(*g_app, {x, y}))
    answer = orb::frontend::ToJson(orb::frontend::DescribeField(*f, f == g_app->focusedInput()));
  return answer.c_str();
}

// The focused field now ("" when none), for an element that took the focus
// back (the page came back to the front).
extern "C" EMSCRIPTEN_KEEPALIVE const char* orb_web_field_focused() {
  static std::string answer;
  answer.clear();
  if (g_app)
    if (const orb::engine::Node* f = g_app->focusedInput())
      answer = orb::frontend::ToJson(orb::frontend::DescribeField(*f, true));
  return answer.c_str();
}
