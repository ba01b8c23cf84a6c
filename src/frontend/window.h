#pragma once
// The game in a desktop or phone window: a resizable window showing the
// 720x1280 portrait canvas scaled and letterboxed, mouse and touch turned
// into the App's pointer events, keyboard text for input fields, sound
// through SdlAudio, and a loop that steps the App with real time.
//
// The loop sleeps to its frame rate and drops to a lower one while the
// player leaves the game alone, so an idle game does not keep a core busy;
// any input brings the full rate back at once. While the window is
// minimised (or the phone app is in the background) the App is paused and
// only its clock runs on.
#include <functional>
#include <string>

#include "frontend/render.h"

namespace orb::engine {
class App;
}

namespace orb::frontend {

struct WindowOptions {
  RenderConfig render;
  std::string title = "Orb Shrine";
  int width = 450, height = 800;  // initial window size in screen pixels
  float fps = 60;
  float idleFps = 20;
  float idleAfterSeconds = 5;  // without any input event
  // Runs before each frame (network completions); may be empty.
  std::function<void()> betweenFrames;
  // Runs after each frame with the seconds its work took (events, the
  // App's step, sound, drawing; not the wait for the next one); may be empty.
  std::function<void(double)> afterFrame;
  // Runs once when the loop ends, before the window and sound close.
  std::function<void()> onQuit;
  long maxFrames = 0;  // stop after this many frames (smoke tests); 0 = until closed
};

// Runs until the window is closed. Returns 0, or 2 with a message on stderr
// when there is no display (the message suggests --headless), or 1 when the
// window cannot be made for another reason.
int RunWindow(engine::App& app, const WindowOptions& opts);

// A window user sees nothing of standard error: a start that cannot go on
// says why in a message box. Works before any window exists. False (with
// SDL's reason) when no box could be shown, as without a display.
bool ShowStartupMessage(const std::string& title, const std::string& text, std::string& error);

// Seconds one frame should take: the full rate, the idle rate after
// idleAfterSeconds without input, a slow tick while paused.
double FrameSeconds(const WindowOptions& opts, double secondsSinceInput, bool paused);

}  // namespace orb::frontend
