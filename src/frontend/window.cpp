#include "frontend/window.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/html5.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/app.h"
#include "engine/math.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "frontend/canvas_stretch.h"
#include "frontend/field_proxy.h"
#include "frontend/picture_cache.h"
#include "frontend/sdl_audio.h"

namespace orb::frontend {

namespace {

constexpr int kCanvasW = static_cast<int>(engine::kCanvasWidth);
constexpr int kCanvasH = static_cast<int>(engine::kCanvasHeight);
constexpr double kPausedFrameSeconds = 0.1;
// While a network answer is on its way and nothing else is due.
constexpr double kNetworkPollSeconds = 0.05;

// Events that mean someone is using the game, as opposed to background notices.
bool IsActivity(Uint32 type) {
  return (type >= SDL_KEYDOWN && type <= SDL_MOUSEWHEEL) || (type >= SDL_FINGERDOWN && type <= SDL_MULTIGESTURE);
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
  WindowLoop(engine::App& app, const WindowOptions& opts, SDL_Window* window, SDL_Renderer* renderer)
      : app_(app), opts_(opts), window_(window), renderer_(renderer) {}

  ~WindowLoop();
  // False (with the reason on stderr) when the canvas cannot draw.
  bool Open();
  void Run();
#ifdef __EMSCRIPTEN__
  // Hands the loop to the browser, which calls it once per display frame.
  void RunInBrowser();
#endif

 private:
  // One turn: events, network, the App's step (or only its animators, or
  // nothing when nothing is due), sound, drawing what changed; works out when
  // the next turn is due. False once the game is to end.
  bool Frame();
  void Finish();
  double Now() const { return static_cast<double>(SDL_GetPerformanceCounter()) / freq_; }

  void Handle(const SDL_Event& e);
  void Pause(bool paused);
  void SyncTextInput();
  void Draw();
  engine::Vec2 FingerPoint(const SDL_TouchFingerEvent& f) const;
  engine::Vec2 MousePoint(int x, int y) const;

  engine::App& app_;
  const WindowOptions& opts_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  std::unique_ptr<WindowCanvas> canvas_;
  std::unique_ptr<SdlAudio> audio_;
  bool quit_ = false;
  bool redraw_ = true;
  double freq_ = static_cast<double>(SDL_GetPerformanceFrequency());
  double last_ = 0;       // the real time the App's clock stands at
  double nextTurn_ = 0;   // when the next turn is due (real time)
  bool moving_ = false;   // something moves: the next turn comes at the frame rate
  bool skippedSinceStep_ = false;
  double nextDue_ = 0;    // when the game is next due (App::NextEventTime), as the last turn left it
  long turns_ = 0;
  std::vector<SDL_Event> events_;
  // The page's visibility pauses the game in the browser; the window events
  // SDL derives from it arrive a frame late and are not needed then.
  bool pageVisibility_ = false;
  bool settle_ = false;  // the last frame ran for its own sake: one more follows
  std::vector<DrawnPart> parts_, shownParts_;  // what the frame shows, what the window shows
  // What the objects the animators move looked like last turn, and now.
  std::vector<DrawnPart> movedParts_, shownMovedParts_;
  const engine::Node* textFocus_ = nullptr;
  bool mouseHeld_ = false;
  bool fingerDown_ = false;
  SDL_FingerID finger_ = 0;
  engine::Vec2 pointer_{};
};

WindowLoop::~WindowLoop() = default;

bool WindowLoop::Open() {
  canvas_ = std::make_unique<WindowCanvas>(window_, renderer_, opts_.render);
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
  if (!renderer_) {
    // Fingers come 0..1 across the window.
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const engine::Vec2 p = canvas_->ToCanvas(f.x * static_cast<float>(w), f.y * static_cast<float>(h));
    return {std::clamp(p.x, 0.f, engine::kCanvasWidth), std::clamp(p.y, 0.f, engine::kCanvasHeight)};
  }
  // With a logical size set, SDL's renderer has already made finger
  // coordinates relative to the letterboxed canvas (0..1 across it).
  return {std::clamp(f.x, 0.f, 1.f) * engine::kCanvasWidth, std::clamp(f.y, 0.f, 1.f) * engine::kCanvasHeight};
}

engine::Vec2 WindowLoop::MousePoint(int x, int y) const {
  // With a renderer, SDL gives canvas pixels already (its logical size).
  if (renderer_) return {static_cast<float>(x), static_cast<float>(y)};
  return canvas_->ToCanvas(static_cast<float>(x), static_cast<float>(y));
}

void WindowLoop::Pause(bool paused) {
  if (paused == app_.paused()) return;
  if (paused && (mouseHeld_ || fingerDown_)) app_.PointerUp(pointer_, true);
  mouseHeld_ = fingerDown_ = false;
  app_.SetPaused(paused);
  audio_->SetPaused(paused);
  // The game heard of it (its pause handlers ran): what is due is asked anew.
  nextDue_ = 0;
  // A phone may end a paused app without a word.
  if (paused && opts_.endOfFrame) opts_.endOfFrame();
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
      pointer_ = MousePoint(e.button.x, e.button.y);
      mouseHeld_ = true;
      app_.PointerDown(pointer_);
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || app_.paused()) break;
      pointer_ = MousePoint(e.motion.x, e.motion.y);
      app_.PointerMove(pointer_, mouseHeld_ && (e.motion.state & SDL_BUTTON_LMASK) != 0);
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseHeld_) break;
      pointer_ = MousePoint(e.button.x, e.button.y);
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
    case SDL_RENDER_TARGETS_RESET:
      // Every texture died with the device; start the caches again.
      if (renderer_) canvas_->Reset();
      redraw_ = true;
      break;
    default:
      break;
  }
}

void WindowLoop::SyncTextInput() {
  const engine::Node* focus = app_.focusedInput();
  if (opts_.fieldProxy) opts_.fieldProxy->Focused(focus);
  if (focus == textFocus_) return;
  textFocus_ = focus;
  if (!focus) {
    SDL_StopTextInput();
    return;
  }
  // Tell the input method where the field is, so its candidate list sits next to it.
  const engine::Rect r = focus->WorldRect();
  int x0, y0, x1, y1;
  if (renderer_) {
    SDL_RenderLogicalToWindow(renderer_, r.x, r.y, &x0, &y0);
    SDL_RenderLogicalToWindow(renderer_, r.x + r.w, r.y + r.h, &x1, &y1);
  } else {
    const engine::Vec2 a = canvas_->ToWindow(r.x, r.y), b = canvas_->ToWindow(r.x + r.w, r.y + r.h);
    x0 = static_cast<int>(a.x), y0 = static_cast<int>(a.y), x1 = static_cast<int>(b.x), y1 = static_cast<int>(b.y);
  }
  SDL_Rect rect{x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)};
  SDL_SetTextInputRect(&rect);
  SDL_StartTextInput();
}

void WindowLoop::Draw() {
  canvas_->Present(app_.scene(), &parts_);
  if (opts_.onPresent) opts_.onPresent();
}

bool WindowLoop::Frame() {
  const double frame = 1.0 / std::max(1.f, opts_.fps);
  const double frameStart = Now();
  events_.clear();
  for (SDL_Event e; SDL_PollEvent(&e);) events_.push_back(e);
  // The platform's text element edited the field: that is typing too.
  bool input = opts_.fieldProxy && opts_.fieldProxy->Pending();
  const bool proxyEdits = input;
  for (const SDL_Event& e : events_) {
    if (e.type == SDL_WINDOWEVENT) redraw_ = true;  // exposed, resized, shown
    else if (IsActivity(e.type)) input = true;
  }
  const double elapsed = frameStart - last_;
  const double clock = app_.realtimeSinceStartup();
  // Asked of every behaviour, so asked again only where something may have
  // run since.
  auto nextEvent = [this] {
    const double game = app_.NextEventTime();
    return opts_.platformDue ? std::min(game, opts_.platformDue()) : game;
  };
  // Nothing ran since the last turn worked it out.
  double next = nextDue_;
  // Nothing but the clock can have changed anything this turn: no input, no
  // network answer delivered, nothing of the platform's due.
  const bool busy = opts_.networkBusy && opts_.networkBusy();
  bool ran = (busy && !opts_.networkDelivered) || !events_.empty() || redraw_ || proxyEdits;
  // The game code has not run for a while (nothing was due): before the
  // input or event at hand, one frame brings what follows the clock alone
  // up to date, as if every frame had run.
  const bool due = input || settle_ || next <= clock + elapsed;
  if (due && !app_.paused() && (skippedSinceStep_ || elapsed > 1.5 * frame)) {
    const double catchUp = std::max(0.0, elapsed - frame);
    app_.Step(static_cast<float>(catchUp));
    last_ += catchUp;
    skippedSinceStep_ = false;
    ran = true;
  }
  if (proxyEdits) opts_.fieldProxy->Apply(app_, false);
  for (const SDL_Event& e : events_) Handle(e);
  if (proxyEdits) opts_.fieldProxy->Apply(app_, true);
  if (quit_) return false;
  if (opts_.betweenFrames) opts_.betweenFrames();
  if (busy && opts_.networkDelivered && opts_.networkDelivered()) ran = true;
  // Input and a pause decide this frame without it.
  if (ran && !input && !app_.paused()) next = nextEvent();

  const double t = Now();
  const float dt = static_cast<float>(t - last_);
  if (app_.paused()) {
    // A paused App skips its frame; its clock still follows real time.
    app_.AdvanceClock(dt);
    last_ = t;
    ran = true;
  } else if (const bool own = input || app_.HasPendingLoad() || next <= app_.realtimeSinceStartup() + dt;
             own || settle_) {
    app_.Step(dt);
    last_ = t;
    skippedSinceStep_ = false;
    // A frame that ran for its own sake is followed by one more, so what
    // other code makes of its changes shows at once.
    settle_ = own;
    ran = true;
  } else if (app_.Animating() || app_.focusedInput()) {
    // Only animators move (or a focused field's caret, which blinks by the
    // clock): they follow the clock, the game code waits.
    app_.SkipFrame(dt);
    last_ = t;
    skippedSinceStep_ = true;
  }
  // What the frame saved is on disk before the player sees or hears it.
  if (opts_.endOfFrame) opts_.endOfFrame();
  SyncTextInput();
  audio_->Update();
  if (!app_.paused() && app_.scene()) {
    // A turn in which only animators moved can change only what they move:
    // when that looks as it did, so does the rest, and the walk over every
    // object (hundreds of orbs) is spared.
    DrawnPartsOf(app_.scene()->animatedNodes(), movedParts_);
    const bool still = !ran && !app_.focusedInput() && movedParts_ == shownMovedParts_;
    movedParts_.swap(shownMovedParts_);
    if (!still) {
      DrawnParts(*app_.scene(), parts_);
      if (parts_ != shownParts_ || redraw_) {
        if (redraw_) canvas_->Invalidate();
        Draw();
        shownParts_.swap(parts_);
        redraw_ = false;
      }
    }
  }
  if (opts_.afterFrame) opts_.afterFrame(Now() - frameStart);

  // When the next turn is due.
  const double clockNow = app_.realtimeSinceStartup() + (Now() - last_);
  if (ran && !app_.paused()) next = nextEvent();  // a pause ends by starting afresh
  nextDue_ = next;
  moving_ = !app_.paused() && (settle_ || app_.Animating() || next <= app_.realtimeSinceStartup());
  double untilDue = next - clockNow;
  if (app_.focusedInput()) untilDue = std::min(untilDue, 0.5 - std::fmod(clockNow, 0.5));  // the caret blinks
  const bool stillBusy = opts_.networkBusy && opts_.networkBusy();
  const double sleep = SleepSeconds(opts_, moving_, untilDue, stillBusy, app_.paused());
  nextTurn_ = moving_ ? frameStart + sleep : Now() + sleep;
  return !(opts_.maxFrames > 0 && ++turns_ >= opts_.maxFrames);
}

void WindowLoop::Finish() {
  if (opts_.endOfFrame) opts_.endOfFrame();
  if (opts_.onQuit) opts_.onQuit();
  audio_.reset();
  canvas_.reset();
}

void WindowLoop::Run() {
  last_ = Now();
  while (Frame()) {
    const double remaining = nextTurn_ - Now();
    if (remaining <= 0 || (opts_.fieldProxy && opts_.fieldProxy->Pending())) continue;
    if (moving_) {
      // At the full rate the frame just sleeps, so a stream of mouse motion cannot speed the loop up.
      SDL_Delay(static_cast<Uint32>(remaining * 1000));
    } else {
      // Any event ends the wait at once.
      SDL_WaitEventTimeout(nullptr, std::max(1, static_cast<int>(remaining * 1000)));
    }
  }
  Finish();
}

#ifdef __EMSCRIPTEN__
void WindowLoop::RunInBrowser() {
  last_ = Now();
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
          loop.last_ = now;
          loop.Pause(false);
        }
        return false;
      });
  // The browser calls this at the display's rate; until the next turn is due
  // most calls return at once, unless input is waiting.
  emscripten_set_main_loop_arg(
      [](void* self) {
        auto& loop = *static_cast<WindowLoop*>(self);
        // 2 ms early still counts: display frames do not land exactly on the turns.
        if (loop.Now() + 0.002 < loop.nextTurn_ && !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) &&
            !(loop.opts_.fieldProxy && loop.opts_.fieldProxy->Pending()))
          return;
        if (loop.Frame()) return;
        emscripten_cancel_main_loop();
        loop.Finish();
      },
      this, 0, true);
}
#endif

}  // namespace

static std::string GlRendererName() {
  // Only meaningful with the renderer's OpenGL context current, as SDL leaves it.
  if (!SDL_GL_GetCurrentContext()) return "";
  using GetString = const unsigned char* (*)(unsigned);
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get ? get(0x1F01 /* GL_RENDERER */) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : "";
}

// Whether frames go through the CPU: where the renderer has no GPU.
static bool ComposeOnCpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  return RendererIsSoftware(info.name ? info.name : "", GlRendererName());
}

struct WindowCanvas::Parts {
  std::vector<DrawnPart> parts;
  // Where each label shown now paints its text, for the fingerprint it was
  // shown with: a label that changes redraws only that and its new room.
  struct Box {
    uint64_t print;
    std::array<int, 4> box;
  };
  std::unordered_map<const void*, Box> text;
  CanvasStretch stretch;
};

WindowCanvas::WindowCanvas(SDL_Window* window, SDL_Renderer* renderer, const RenderConfig& config)
    : window_(window), renderer_(renderer), config_(config), shown_(std::make_unique<Parts>()) {
  Open();
}

WindowCanvas::~WindowCanvas() { Close(); }

void WindowCanvas::Open() {
  error_.clear();
  whole_ = true;
  if (!renderer_) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, kCanvasW, kCanvasH, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) {
      error_ = std::string("cannot make the canvas: ") + SDL_GetError();
      return;
    }
    canvas_ = std::make_unique<CanvasRenderer>(surface_, config_);
  } else {
    canvas_ = std::make_unique<CanvasRenderer>(renderer_, config_);
  }
  if (!canvas_->ok()) error_ = canvas_->error();
}

void WindowCanvas::Close() {
  canvas_.reset();
  if (surface_) SDL_FreeSurface(surface_);
  surface_ = nullptr;
}

void WindowCanvas::Reset() {
  Close();
  Open();
}

namespace {

// Where the canvas sits in a w x h window: scale and offset of the letterbox.
struct Letterbox {
  float scale, x, y;
  Letterbox(int w, int h) {
    scale = std::min(static_cast<float>(w) / kCanvasW, static_cast<float>(h) / kCanvasH);
    if (scale <= 0) scale = 1;
    x = (static_cast<float>(w) - kCanvasW * scale) / 2;
    y = (static_cast<float>(h) - kCanvasH * scale) / 2;
  }
};

}  // namespace

engine::Vec2 WindowCanvas::ToCanvas(float x, float y) const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  const Letterbox b(w, h);
  return {(x - b.x) / b.scale, (y - b.y) / b.scale};
}

engine::Vec2 WindowCanvas::ToWindow(float x, float y) const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  const Letterbox b(w, h);
  return {b.x + x * b.scale, b.y + y * b.scale};
}

void WindowCanvas::Present(const engine::Scene* scene, const std::vector<DrawnPart>* parts) {
  if (!renderer_) return PresentOnCpu(scene, parts);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (scene && canvas_) canvas_->Draw(*scene);
  SDL_RenderPresent(renderer_);
}

void WindowCanvas::PresentOnCpu(const engine::Scene* scene, const std::vector<DrawnPart>* given) {
  SDL_Surface* win = SDL_GetWindowSurface(window_);
  if (!win || !surface_ || !canvas_) return;
  std::vector<DrawnPart> mine;
  if (scene && !given) DrawnParts(*scene, mine);
  const std::vector<DrawnPart>& parts = given ? *given : mine;
  // A label's text may reach past its rectangle: what it covers is asked
  // of the canvas, which lays it out as it will draw it.
  std::vector<std::pair<const void*, Parts::Box>> laidOut;
  auto textBox = [&](const DrawnPart& p) -> std::optional<std::array<int, 4>> {
    const auto* n = static_cast<const engine::Node*>(p.node);
    if (n->clipChildren && n->parent()) return std::nullopt;  // what it clips moves with it
    const std::array<int, 4> box = canvas_->TextBox(*n, p.dim).value_or(std::array<int, 4>{0, 0, 0, 0});
    laidOut.push_back({p.node, {p.print, box}});
    return box;
  };
  PartExtent extent = [&](const DrawnPart& p, bool wasShown) -> std::optional<std::array<int, 4>> {
    if (p.w == 0 && p.h == 0) return std::nullopt;  // a caret: the blink is drawn whole
    if (!wasShown) return textBox(p);
    const auto it = shown_->text.find(p.node);
    if (it == shown_->text.end() || it->second.print != p.print) return std::nullopt;
    return it->second.box;
  };
  std::optional<std::array<int, 4>> changed;
  if (!whole_ && scene) changed = ChangedRegion(shown_->parts, parts, extent);
  shown_->parts = parts;
  if (!changed) {
    // Drawn whole: every label's room, for the next partial redraw.
    shown_->text.clear();
    if (scene)
      for (const DrawnPart& p : parts)
        if (!p.bounded && p.node && (p.w || p.h)) textBox(p);
  }
  for (const auto& [node, box] : laidOut) shown_->text[node] = box;
  redrawn_ = {0, 0, 0, 0};
  if (changed && (*changed)[2] == 0) return;  // nothing to show that is not shown
  const bool whole = !changed;
  whole_ = false;

  // The canvas: all of it, or the part that changed.
  SDL_Rect region{0, 0, kCanvasW, kCanvasH};
  if (!whole) region = {(*changed)[0], (*changed)[1], (*changed)[2], (*changed)[3]};
  redrawn_ = {region.x, region.y, region.w, region.h};
  SDL_SetClipRect(surface_, nullptr);
  SDL_FillRect(surface_, &region, SDL_MapRGB(surface_->format, 0, 0, 0));
  if (scene) canvas_->Draw(*scene, true, whole ? nullptr : &region);

  // Into the window, scaled: the window's pixels that the region covers.
  const Letterbox b(win->w, win->h);
  const SDL_Rect area{static_cast<int>(std::lround(b.x)), static_cast<int>(std::lround(b.y)),
                      static_cast<int>(std::lround(kCanvasW * b.scale)), static_cast<int>(std::lround(kCanvasH * b.scale))};
  if (area.w <= 0 || area.h <= 0) return;
  shown_->stretch.Fit(kCanvasW, kCanvasH, area.w, area.h);
  int x0 = 0, y0 = 0, x1 = area.w, y1 = area.h;
  if (!whole) shown_->stretch.Covering(region.x, region.y, region.x + region.w, region.y + region.h, x0, y0, x1, y1);
  if (x1 <= x0 || y1 <= y0) return;
  const SDL_Rect dst{area.x + x0, area.y + y0, x1 - x0, y1 - y0};
  if (whole) SDL_FillRect(win, nullptr, SDL_MapRGB(win->format, 0, 0, 0));  // the bars
  const auto* canvas = static_cast<const uint32_t*>(surface_->pixels);
  // A window of 32-bit pixels in the canvas's order takes the pixels
  // directly; any other goes through a copy in the canvas's format.
  const bool direct = win->format->BytesPerPixel == 4 && win->format->Rmask == 0x00FF0000 &&
                      win->format->Gmask == 0x0000FF00 && win->format->Bmask == 0x000000FF;
  if (direct) {
    if (SDL_MUSTLOCK(win)) SDL_LockSurface(win);
    auto* out = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(win->pixels) + static_cast<size_t>(dst.y) * win->pitch) + dst.x;
    shown_->stretch.Run(canvas, surface_->pitch, x0, y0, x1, y1, out, win->pitch);
    if (SDL_MUSTLOCK(win)) SDL_UnlockSurface(win);
  } else if (SDL_Surface* tmp = SDL_CreateRGBSurfaceWithFormat(0, dst.w, dst.h, 32, SDL_PIXELFORMAT_ARGB8888)) {
    shown_->stretch.Run(canvas, surface_->pitch, x0, y0, x1, y1, static_cast<uint32_t*>(tmp->pixels), tmp->pitch);
    SDL_Rect to = dst;
    SDL_BlitSurface(tmp, nullptr, win, &to);
    SDL_FreeSurface(tmp);
  }
  if (whole) SDL_UpdateWindowSurface(window_);
  else SDL_UpdateWindowSurfaceRects(window_, &dst, 1);
}

double SleepSeconds(const WindowOptions& opts, bool moving, double untilDue, bool networkBusy, bool paused) {
  if (paused) return kPausedFrameSeconds;
  if (moving) return 1.0 / std::max(1.f, opts.fps);
  double s = std::clamp(untilDue, 0.0, opts.longestSleep);
  if (networkBusy) s = std::min(s, kNetworkPollSeconds);
  return s;
}

bool RendererIsSoftware(const std::string& rendererName, const std::string& glRendererName) {
  if (rendererName == "software") return true;
  if (rendererName.rfind("opengl", 0) != 0) return false;
  for (const char* cpu : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (glRendererName.find(cpu) != std::string::npos) return true;
  return false;
}

int RunWindow(engine::App& app, const WindowOptions& given) {
  // The first frame's pictures are rasterised on workers while SDL opens the
  // display and the renderer, which is mostly waiting.
  WindowOptions opts = given;
  opts.render.pictures = OpenPictureFiles(opts.render);
  if (app.scene()) WantPictures(*app.scene(), *opts.render.pictures);
  // No worker may still be at work when SDL closes down.
  auto quit = [&opts] {
    opts.render.pictures.reset();
    SDL_Quit();
  };
  auto noDisplay = [&opts](const std::string& reason) {
    opts.render.pictures.reset();
    return NoDisplay(reason);
  };

  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // Input methods show their candidate list themselves; long compositions
  // arrive whole (SDL_TEXTEDITING_EXT) instead of cut at 32 bytes.
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return noDisplay(SDL_GetError());
  if (const char* driver = SDL_GetCurrentVideoDriver(); ShowsNothing(driver) && !DriverRequested())
    return noDisplay(std::string("no X11, Wayland or console display was found; SDL offered only \"") +
                     (driver ? driver : "none") + "\"");
  SDL_Window* window = SDL_CreateWindow(opts.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, opts.width,
                                        opts.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return noDisplay(std::string("cannot open a window: ") + SDL_GetError());
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) {
    std::fprintf(stderr, "orbshrine: cannot draw in the window: %s\n", SDL_GetError());
    SDL_DestroyWindow(window);
    quit();
    return 1;
  }
  SDL_SetWindowMinimumSize(window, kCanvasW / 8, kCanvasH / 8);
  if (ComposeOnCpu(renderer)) {
    // The CPU draws every pixel anyway: straight into the window's surface,
    // which a renderer may not share.
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    // SDL would otherwise put the window's surface on an OpenGL texture,
    // which is the very cost this way avoids.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  } else {
    // The canvas keeps its portrait shape whatever the window; the rest is black bars.
    SDL_RenderSetLogicalSize(renderer, kCanvasW, kCanvasH);
  }

  int rc = 0;
#ifdef __EMSCRIPTEN__
  // The page keeps running after main() has gone; so do the loop, its
  // options and the window.
  auto* kept = new WindowOptions(opts);
  auto* loop = new WindowLoop(app, *kept, window, renderer);
  if (loop->Open()) {
    loop->RunInBrowser();
    return 0;
  }
  delete loop;
  delete kept;
  rc = 1;
#else
  {
    WindowLoop loop(app, opts, window, renderer);
    if (loop.Open()) loop.Run();
    else rc = 1;
  }
#endif
  if (renderer) SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  quit();
  return rc;
}

}  // namespace orb::frontend
