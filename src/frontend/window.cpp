#include "frontend/window.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/html5.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/app.h"
#include "engine/math.h"
#include "engine/node.h"
#include "frontend/sdl_audio.h"

namespace orb::frontend {

namespace {

constexpr int kCanvasW = static_cast<int>(engine::kCanvasWidth);
constexpr int kCanvasH = static_cast<int>(engine::kCanvasHeight);
constexpr double kPausedFrameSeconds = 0.1;

// Events that mean someone is using the game (or the window changed and must
// be redrawn smoothly), as opposed to background notices.
bool IsActivity(Uint32 type) {
  return (type >= SDL_KEYDOWN && type <= SDL_MOUSEWHEEL) || (type >= SDL_FINGERDOWN && type <= SDL_MULTIGESTURE) ||
         type == SDL_WINDOWEVENT;
}

// SDL falls back to drivers that draw nowhere when it finds no screen; a game
// window there would run unseen. They count as a display only when asked for
// by name (SDL_VIDEODRIVER), as tests and smoke runs do.
bool ShowsNothing(const char* driver) {
  if (!driver) return true;
  for (const char* invisible : {"offscreen", "dummy", "evdev"})
    if (std::strcmp(driver, invisible) == 0) return true;
  return false;
}

bool DriverRequested() {
  const char* v = std::getenv("SDL_VIDEODRIVER");
  return v && *v;
}

}  // namespace

bool ShowStartupMessage(const std::string& title, const std::string& text, std::string& error) {
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0) return true;
  error = SDL_GetError();
  return false;
}

namespace {

int NoDisplay(const std::string& reason) {
  std::fprintf(stderr, "orbshrine: no display available (%s). Run with --headless to play without a window.\n",
               reason.c_str());
  SDL_Quit();
  return 2;
}

class WindowLoop {
 public:
  WindowLoop(engine::App& app, const WindowOptions& opts, SDL_Renderer* renderer)
      : app_(app), opts_(opts), renderer_(renderer) {}

  // False (with the reason on stderr) when the canvas cannot draw.
  bool Open();
  void Run();
#ifdef __EMSCRIPTEN__
  // Hands the loop to the browser, which calls it once per display frame.
  void RunInBrowser();
#endif

 private:
  // One pass: events, network, the App's step, sound, drawing. False once
  // the game is to end.
  bool Frame();
  void Finish();
  double Now() const { return static_cast<double>(SDL_GetPerformanceCounter()) / freq_; }
  void Handle(const SDL_Event& e);
  void Pause(bool paused);
  void SyncTextInput();
  void Draw();
  engine::Vec2 FingerPoint(const SDL_TouchFingerEvent& f) const;

  engine::App& app_;
  const WindowOptions& opts_;
  SDL_Renderer* renderer_;
  std::unique_ptr<CanvasRenderer> canvas_;
  std::unique_ptr<SdlAudio> audio_;
  bool quit_ = false;
  const engine::Node* textFocus_ = nullptr;
  bool mouseHeld_ = false;
  bool fingerDown_ = false;
  SDL_FingerID finger_ = 0;
  engine::Vec2 pointer_{};
  double freq_ = static_cast<double>(SDL_GetPerformanceFrequency());
  double last_ = 0, lastInput_ = 0;
  long frames_ = 0;
  // The page's visibility pauses the game in the browser; the window events
  // SDL derives from it arrive a frame late and are not needed then.
  bool pageVisibility_ = false;
};

bool WindowLoop::Open() {
  canvas_ = std::make_unique<CanvasRenderer>(renderer_, opts_.render);
  if (!canvas_->ok()) {
    std::fprintf(stderr, "orbshrine: %s\n", canvas_->error().c_str());
    return false;
  }
  audio_ = std::make_unique<SdlAudio>(app_, opts_.render.assetDir);
  // Desktop SDL starts with text input on; the game asks for it only while
  // an input field has the focus (on a phone that shows the keyboard).
  SDL_StopTextInput();
  return true;
}

engine::Vec2 WindowLoop::FingerPoint(const SDL_TouchFingerEvent& f) const {
  // With a logical size set, SDL's renderer has already made finger
  // coordinates relative to the letterboxed canvas (0..1 across it).
  return {std::clamp(f.x, 0.f, 1.f) * engine::kCanvasWidth, std::clamp(f.y, 0.f, 1.f) * engine::kCanvasHeight};
}

void WindowLoop::Pause(bool paused) {
  if (paused == app_.paused()) return;
  if (paused && (mouseHeld_ || fingerDown_)) app_.PointerUp(pointer_, true);
  mouseHeld_ = fingerDown_ = false;
  app_.SetPaused(paused);
  audio_->SetPaused(paused);
}

void WindowLoop::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
    case SDL_APP_TERMINATING:
      quit_ = true;
      break;
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      Pause(true);
      break;
    case SDL_APP_WILLENTERFOREGROUND:
    case SDL_APP_DIDENTERFOREGROUND:
      Pause(false);
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          if (!pageVisibility_) Pause(true);
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
          if (!pageVisibility_) Pause(false);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // A press that the window will never see released must not stay held.
          if (mouseHeld_ || fingerDown_) app_.PointerUp(pointer_, true);
          mouseHeld_ = fingerDown_ = false;
          break;
        default:
          break;
      }
      break;

    // Mouse coordinates arrive in canvas pixels (the renderer's logical size).
    // Touches also arrive as synthetic mouse events; those are skipped, the
    // finger events below carry them.
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || app_.paused()) break;
      pointer_ = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
      mouseHeld_ = true;
      app_.PointerDown(pointer_);
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || app_.paused()) break;
      pointer_ = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
      app_.PointerMove(pointer_, mouseHeld_ && (e.motion.state & SDL_BUTTON_LMASK) != 0);
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseHeld_) break;
      pointer_ = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
      mouseHeld_ = false;
      app_.PointerUp(pointer_);
      break;
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID || app_.paused()) break;
      float dy = e.wheel.preciseY;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
      app_.Wheel(dy, pointer_);
      break;
    }

    // Only the first finger down is the pointer; others are ignored until it lifts.
    case SDL_FINGERDOWN:
      if (fingerDown_ || mouseHeld_ || app_.paused()) break;
      fingerDown_ = true;
      finger_ = e.tfinger.fingerId;
      pointer_ = FingerPoint(e.tfinger);
      app_.PointerDown(pointer_);
      break;
    case SDL_FINGERMOTION:
      if (!fingerDown_ || e.tfinger.fingerId != finger_) break;
      pointer_ = FingerPoint(e.tfinger);
      app_.PointerMove(pointer_, true);
      break;
    case SDL_FINGERUP:
      if (!fingerDown_ || e.tfinger.fingerId != finger_) break;
      fingerDown_ = false;
      pointer_ = FingerPoint(e.tfinger);
      app_.PointerUp(pointer_);
      break;

    case SDL_TEXTINPUT:
      app_.TextInput(e.text.text);
      break;
    // What a Japanese or Chinese input method is composing, shown at the caret.
    case SDL_TEXTEDITING:
      app_.TextEditing(e.edit.text);
      break;
    case SDL_TEXTEDITING_EXT:
      app_.TextEditing(e.editExt.text ? e.editExt.text : "");
      SDL_free(e.editExt.text);
      break;
    case SDL_KEYDOWN: {
      const engine::Node* field = app_.focusedInput();
      // While an input method composes, the keys are its own.
      if (!field || !field->input->composition.empty()) break;
      const bool shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
      const bool command = (e.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
      using Move = engine::App::CaretMove;
      switch (e.key.keysym.sym) {
        case SDLK_BACKSPACE: app_.KeyBackspace(); break;
        case SDLK_DELETE: app_.KeyDelete(); break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: app_.KeyEnter(); break;
        case SDLK_LEFT: app_.MoveCaret(Move::Left, shift); break;
        case SDLK_RIGHT: app_.MoveCaret(Move::Right, shift); break;
        case SDLK_HOME: app_.MoveCaret(Move::Home, shift); break;
        case SDLK_END: app_.MoveCaret(Move::End, shift); break;
        case SDLK_a:
          if (command) app_.SelectAll();
          break;
        case SDLK_c:
        case SDLK_x:
          // A password field gives nothing to copy (SelectedText is empty there).
          if (command) {
            const std::string selected = app_.SelectedText();
            if (!selected.empty()) {
              SDL_SetClipboardText(selected.c_str());
              if (e.key.keysym.sym == SDLK_x) app_.KeyDelete();
            }
          }
          break;
        case SDLK_v:
          if (command && SDL_HasClipboardText()) {
            if (char* text = SDL_GetClipboardText()) {
              app_.TextInput(text);
              SDL_free(text);
            }
          }
          break;
        default:
          break;
      }
      break;
    }

    case SDL_RENDER_DEVICE_RESET:
      // Every texture died with the device; start the caches again.
      canvas_ = std::make_unique<CanvasRenderer>(renderer_, opts_.render);
      break;
    default:
      break;
  }
}

void WindowLoop::SyncTextInput() {
  const engine::Node* focus = app_.focusedInput();
  if (focus == textFocus_) return;
  textFocus_ = focus;
  if (!focus) {
    SDL_StopTextInput();
    return;
  }
  // Tell the input method where the field is, so its candidate list sits next to it.
  const engine::Rect r = focus->WorldRect();
  int x0, y0, x1, y1;
  SDL_RenderLogicalToWindow(renderer_, r.x, r.y, &x0, &y0);
  SDL_RenderLogicalToWindow(renderer_, r.x + r.w, r.y + r.h, &x1, &y1);
  SDL_Rect rect{x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)};
  SDL_SetTextInputRect(&rect);
  SDL_StartTextInput();
}

void WindowLoop::Draw() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (engine::Scene* s = app_.scene()) canvas_->Draw(*s);
  SDL_RenderPresent(renderer_);
}

bool WindowLoop::Frame() {
  const double frameStart = Now();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (IsActivity(e.type)) lastInput_ = frameStart;
    Handle(e);
  }
  if (quit_) return false;
  if (opts_.betweenFrames) opts_.betweenFrames();

  const double t = Now();
  const float dt = static_cast<float>(t - last_);
  last_ = t;
  // A paused App skips its frame; its clock still follows real time.
  app_.Step(dt);
  if (app_.paused()) app_.AdvanceClock(dt);
  SyncTextInput();
  audio_->Update();
  if (!app_.paused()) Draw();
  if (opts_.afterFrame) opts_.afterFrame(Now() - frameStart);
  return !(opts_.maxFrames > 0 && ++frames_ >= opts_.maxFrames);
}

void WindowLoop::Finish() {
  if (opts_.onQuit) opts_.onQuit();
  audio_.reset();
  canvas_.reset();
}

void WindowLoop::Run() {
  last_ = lastInput_ = Now();
  for (;;) {
    const double frameStart = Now();
    if (!Frame()) break;
    const bool idle = app_.paused() || Now() - lastInput_ >= opts_.idleAfterSeconds;
    const double remaining = frameStart + FrameSeconds(opts_, Now() - lastInput_, app_.paused()) - Now();
    if (remaining <= 0) continue;
    const Uint32 ms = static_cast<Uint32>(remaining * 1000);
    // While idle an input event ends the wait at once; at the full rate the
    // frame just sleeps, so a stream of mouse motion cannot speed the loop up.
    if (idle) SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
    else if (ms > 0) SDL_Delay(ms);
  }
  Finish();
}

#ifdef __EMSCRIPTEN__
void WindowLoop::RunInBrowser() {
  last_ = lastInput_ = Now();
  pageVisibility_ = true;
  // A hidden page gets no frames at all, so the game learns of it here, at
  // once: the sound stops and, back in view, the hidden time passes on the
  // App's clock as time spent paused, as it does on the desktop.
  emscripten_set_visibilitychange_callback(
      this, false, [](int, const EmscriptenVisibilityChangeEvent* e, void* self) -> EM_BOOL {
        auto& loop = *static_cast<WindowLoop*>(self);
        if (e->hidden) {
          loop.Pause(true);
        } else {
          const double now = loop.Now();
          loop.app_.AdvanceClock(now - loop.last_);
          loop.last_ = loop.lastInput_ = now;
          loop.Pause(false);
        }
        return false;
      });
  // The browser calls this at the display's rate; at the idle rate most calls
  // return at once, unless input is waiting.
  emscripten_set_main_loop_arg(
      [](void* self) {
        auto& loop = *static_cast<WindowLoop*>(self);
        const double now = loop.Now();
        const double due = loop.last_ + FrameSeconds(loop.opts_, now - loop.lastInput_, loop.app_.paused());
        // 2 ms early still counts: display frames do not land exactly on the idle rate's ticks.
        if (now + 0.002 < due && !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
        if (loop.Frame()) return;
        emscripten_cancel_main_loop();
        loop.Finish();
      },
      this, 0, true);
}
#endif

}  // namespace

double FrameSeconds(const WindowOptions& opts, double secondsSinceInput, bool paused) {
  if (paused) return kPausedFrameSeconds;
  const float fps = secondsSinceInput >= opts.idleAfterSeconds ? opts.idleFps : opts.fps;
  return 1.0 / std::max(1.f, fps);
}

int RunWindow(engine::App& app, const WindowOptions& opts) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // Input methods show their candidate list themselves; long compositions
  // arrive whole (SDL_TEXTEDITING_EXT) instead of cut at 32 bytes.
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return NoDisplay(SDL_GetError());
  if (const char* driver = SDL_GetCurrentVideoDriver(); ShowsNothing(driver) && !DriverRequested())
    return NoDisplay(std::string("no X11, Wayland or console display was found; SDL offered only \"") +
                     (driver ? driver : "none") + "\"");
  SDL_Window* window = SDL_CreateWindow(opts.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, opts.width,
                                        opts.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return NoDisplay(std::string("cannot open a window: ") + SDL_GetError());
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) {
    std::fprintf(stderr, "orbshrine: cannot draw in the window: %s\n", SDL_GetError());
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 1;
  }
  SDL_SetWindowMinimumSize(window, kCanvasW / 8, kCanvasH / 8);
  // The canvas keeps its portrait shape whatever the window; the rest is black bars.
  SDL_RenderSetLogicalSize(renderer, kCanvasW, kCanvasH);

  int rc = 0;
#ifdef __EMSCRIPTEN__
  // The page keeps running after main() has gone; so do the loop, its
  // options and the window.
  auto* kept = new WindowOptions(opts);
  auto* loop = new WindowLoop(app, *kept, renderer);
  if (loop->Open()) {
    loop->RunInBrowser();
    return 0;
  }
  delete loop;
  delete kept;
  rc = 1;
#else
  {
    WindowLoop loop(app, opts, renderer);
    if (loop.Open()) loop.Run();
    else rc = 1;
  }
#endif
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return rc;
}

}  // namespace orb::frontend
