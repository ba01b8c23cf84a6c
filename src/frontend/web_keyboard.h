#pragma once
// The page's hidden <input> (web/keyboard.js) standing in for the game's
// focused text field, so that a phone shows its keyboard for it.
namespace orb::engine {
class App;
}

namespace orb::frontend {

struct WindowOptions;

// Hooks the page's element on the window's loop for this App (one a page).
void AttachPageKeyboard(engine::App& app, WindowOptions& window);

}  // namespace orb::frontend
