#pragma once
// The game in a desktop or phone window: a resizable window showing the
// 720x1280 portrait canvas scaled and letterboxed, mouse and touch turned
// into the App's pointer events, keyboard text for input fields, sound
// through SdlAudio, and a loop that steps the App with real time.
//
// The loop runs the game only when something is due (input, a network
// answer, an animation, a routine's wait, a countdown's next second: see
// App::NextEventTime) and presents only when the picture changed
// (DrawnParts); in between it sleeps until the next due moment, so a
// still screen costs nothing and a countdown one frame a second. While only
// animators move, the frame advances them without running the game code.
// Where the renderer draws on the CPU anyway (SDL's software renderer, Mesa's
// llvmpipe), the frame is composed in the game's own software canvas and
// copied into the window's own surface, only the part that changed. While the window is minimised (or the phone app
// is in the background) the App is paused and only its clock runs on.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"
#include "frontend/render.h"

struct SDL_Window;

namespace orb::engine {
class App;
class Scene;
}

namespace orb::frontend {

class FieldProxy;

struct WindowOptions {
  RenderConfig render;
  std::string title = "Orb Shrine";
  int width = 450, height = 800;  // initial window size in screen pixels
  float fps = 60;               // while something moves
  double longestSleep = 1.0;    // seconds the loop sleeps at most when nothing is due
  // Runs before each frame (network completions); may be empty. It may
  // change what is shown only when networkDelivered says so just after it
  // (without networkDelivered: when networkBusy said so just before it), or
  // when platformDue has come: otherwise the loop takes the frame to be one
  // in which only animators moved.
  std::function<void()> betweenFrames;
  // Whether a network answer is on its way or waiting to be delivered (the
  // loop then polls often); may be empty.
  std::function<bool()> networkBusy;
  // Whether the last betweenFrames handed the game an answer; may be empty.
  // A poll that delivered nothing leaves the game as it was, so a request
  // left open for seconds costs the loop its polls only.
  std::function<bool()> networkDelivered;
  // When the platform next delivers something on its own (an ad, a notice
  // going), on the App's clock; may be empty.
  std::function<double()> platformDue;
  // Runs after every frame's game code, before the frame is drawn or heard,
  // and at once when the app pauses or the loop ends (the frame's one commit
  // of the saved game: what the player is shown is on disk); may be empty.
  std::function<void()> endOfFrame;
  // Runs after each turn with the seconds its work took (events, the App's
  // step, sound, drawing; not the wait for the next one); may be empty.
  std::function<void(double)> afterFrame;
  // Runs once when the loop ends, before the window and sound close.
  std::function<void()> onQuit;
  long maxFrames = 0;  // stop after this many turns of the loop (smoke tests); 0 = until closed
  // Runs after each present (tests and benchmarks count them); may be empty.
  std::function<void()> onPresent;
  // The platform's own text element that stands in for the focused field
  // (the browser's), told of the focus every turn; null where keys and the
  // input method reach the window (SDL's text input).
  FieldProxy* fieldProxy = nullptr;
};

// Draws frames into a window: with its renderer (a GPU), or composed on the
// CPU in the game's software canvas and copied, scaled and letterboxed, into
// the window's own surface. The CPU way redraws and sends only the part of
// the canvas that changed when it can tell which (a character swaying, a
// countdown's digits), so a frame that changes little costs little.
class WindowCanvas {
 public:
  // renderer null: the CPU way (the window then must have no renderer).
  WindowCanvas(SDL_Window* window, SDL_Renderer* renderer, const RenderConfig& config);
  ~WindowCanvas();
  WindowCanvas(const WindowCanvas&) = delete;
  WindowCanvas& operator=(const WindowCanvas&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // Draws the scene (none: black) and shows it. `parts`: what DrawnParts
  // gives for the scene now, when the caller has it already.
  void Present(const engine::Scene* scene, const std::vector<DrawnPart>* parts = nullptr);
  // The next Present draws and sends everything (the window was resized or uncovered).
  void Invalidate() { whole_ = true; }
  // The CPU way: the canvas rectangle ({x, y, w, h}) the last Present drew
  // anew, w = 0 when it sent nothing (tests and benchmarks).
  const std::array<int, 4>& redrawn() const { return redrawn_; }
  // The renderer lost its textures (a device reset): make everything again.
  void Reset();
  // The CPU way: canvas pixels for a point in window coordinates (as mouse
  // events give them), and back. The renderer's logical size does this otherwise.
  engine::Vec2 ToCanvas(float x, float y) const;
  engine::Vec2 ToWindow(float x, float y) const;

 private:
  struct Parts;
  void Open();
  void Close();
  void PresentOnCpu(const engine::Scene* scene, const std::vector<DrawnPart>* parts);
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  RenderConfig config_;
  SDL_Surface* surface_ = nullptr;  // the canvas, the CPU way
  std::unique_ptr<CanvasRenderer> canvas_;
  std::unique_ptr<Parts> shown_;  // what the window shows now, the CPU way
  bool whole_ = true;
  std::array<int, 4> redrawn_{};
  std::string error_;
};

// Runs until the window is closed. Returns 0, or 2 with a message on stderr
// when there is no display (the message suggests --headless), or 1 when the
// window cannot be made for another reason.
int RunWindow(engine::App& app, const WindowOptions& opts);

// A window user sees nothing of standard error: a start that cannot go on
// says why in a message box. Works before any window exists. False (with
// SDL's reason) when no box could be shown, as without a display.
bool ShowStartupMessage(const std::string& title, const std::string& text, std::string& error);

// How long the loop may sleep after a frame: to the next frame while
// something moves, to the next due moment (untilDue seconds away) otherwise,
// a short poll while a network answer is on its way, a slow tick while
// paused, never longer than longestSleep.
double SleepSeconds(const WindowOptions& opts, bool moving, double untilDue, bool networkBusy, bool paused);

// Whether a renderer of this name draws on the CPU ("software", or OpenGL
// on Mesa's llvmpipe, softpipe or swrast, named by glRendererName).
bool RendererIsSoftware(const std::string& rendererName, const std::string& glRendererName);

}  // namespace orb::frontend
