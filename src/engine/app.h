#pragma once
// The application object: everything that outlives a scene. Scenes by name
// and number, the clock, input, audio, the behaviour registry, the random
// source and the game's process-wide values (Shared<T>()). A test creates a
// fresh App and gets a fresh world; nothing lives in globals.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/input.h"
#include "engine/math.h"
#include "engine/scene_loader.h"

namespace orb::engine {

class Node;
class Scene;

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Process-wide values of the game, created on first use.
  template <class T>
  T& Shared() {
    auto it = shared_.find(std::type_index(typeid(T)));
    if (it == shared_.end()) it = shared_.emplace(std::type_index(typeid(T)), std::make_unique<Holder<T>>()).first;
    return static_cast<Holder<T>*>(it->second.get())->value;
  }

  BehaviourRegistry& registry() { return registry_; }
  AudioSystem& audio() { return audio_; }
  Input& input() { return input_; }
  std::mt19937_64& rng() { return rng_; }
  void Seed(uint64_t seed) { rng_.seed(seed); }
  // Uniform float in [lo, hi].
  float Range(float lo, float hi);

  using LogSink = std::function<void(LogLevel, const std::string&)>;
  void SetLogSink(LogSink sink) { logSink_ = std::move(sink); }
  void Log(LogLevel level, const std::string& text) const;

  // Scenes. A builder fills a fresh scene and returns the problems it found.
  using SceneBuilder = std::function<LoadResult(Scene&)>;
  void AddScene(const std::string& name, SceneBuilder builder);
  // Requests a scene; the switch happens between frames.
  bool LoadScene(std::string_view name);
  bool LoadScene(int index);
  // Switches to the requested scene now (the runner uses it before the first frame).
  LoadResult ApplyPendingLoad();
  bool HasPendingLoad() const { return pending_ >= 0; }
  // Runs just before a requested scene replaces the current one (the front
  // end makes what the old scene saved durable there).
  std::function<void()> onSceneChange;
  Scene* scene() { return scene_.get(); }
  // A layer above every scene for what the platform puts over the game (a
  // full-screen ad, a banner, a notice). It outlives scene loads, draws after
  // the scene and takes the pointer first. Its objects carry no behaviours.
  Node& overlay() { return *overlay_; }
  const Node& overlay() const { return *overlay_; }
  std::string ActiveSceneName() const;
  const std::vector<std::string>& sceneNames() const { return sceneNames_; }
  const std::string& lastLoadError() const { return lastLoadError_; }
  // Builds a scene by name without making it active (--check-data).
  LoadResult CheckScene(const std::string& name);

  // The language the screens are written in now (BCP 47: "ja", "zh-Hans",
  // "en"). The front end draws text in that language's fonts, and line
  // breaking follows its rules.
  const std::string& textLanguage() const { return textLanguage_; }
  void SetTextLanguage(std::string tag) { textLanguage_ = std::move(tag); }

  void AddAnimController(std::shared_ptr<const AnimController> c);
  std::shared_ptr<const AnimController> FindAnimController(std::string_view name) const;

  // Clock. realtimeSinceStartup runs on while the app is paused.
  double realtimeSinceStartup() const { return realtime_; }
  float deltaTime() const { return deltaTime_; }
  float fixedDeltaTime = 0.02f;
  uint64_t frameCount() const { return frameCount_; }

  // One frame of dt seconds.
  void Step(float dt);
  // A frame of dt seconds in which nothing is due (NextEventTime is later
  // than the frame's time): the clock, the frame count and the fixed-step
  // count move exactly as Step would move them, and no behaviour runs. A run
  // of these followed by a Step gives the same game as a run of Steps.
  void SkipFrame(float dt);
  // The first clock time at which a frame may change anything without
  // input (Scene::NextEventTime); now while a scene change waits.
  double NextEventTime() const;
  // Some animator would still change what is shown (Scene::Animating).
  bool Animating() const;
  // Time passes without frames (the app is in the background).
  void AdvanceClock(double seconds) { realtime_ += seconds; }
  void SetPaused(bool paused);
  bool paused() const { return paused_; }

  // Pointer and keyboard, in canvas pixels.
  void PointerDown(Vec2 p);
  void PointerMove(Vec2 p, bool held);
  void PointerUp(Vec2 p, bool cancel = false);
  void Wheel(float dy, Vec2 p);
  // Typed text replaces the selection of the focused field (a paste too).
  void TextInput(const std::string& utf8);
  // An input method's text being composed; "" when it ends or is cancelled.
  void TextEditing(const std::string& utf8);
  void KeyBackspace();
  void KeyDelete();
  void KeyEnter();
  // Caret moves; with `select` the selection grows from where it was.
  enum class CaretMove { Left, Right, Home, End };
  void MoveCaret(CaretMove move, bool select);
  void SelectAll();
  // Puts the caret and the other end of the selection at these bytes of the
  // focused field's text (each kept within it, on a character's start).
  void Select(size_t caret, size_t anchor);
  // The selected text, for a copy; nothing from a password field.
  std::string SelectedText() const;
  Node* HitTest(Vec2 p);
  Node* focusedInput() const { return focusAlive_.expired() ? nullptr : focus_; }

  // Control actions shared by pointer input and the automation.
  static void Click(Node& n);
  static void SetToggle(Node& n, bool on);
  static void SetSlider(Node& n, float v);
  static void SetDropdown(Node& n, int v);
  static void SetInputText(Node& n, const std::string& s);

 private:
  struct HolderBase {
    virtual ~HolderBase() = default;
  };
  template <class T>
  struct Holder : HolderBase {
    T value{};
  };

  // The clock part of a frame; false when the frame does not run (paused, no scene).
  bool AdvanceFrame(float dt, int& fixedSteps);
  void OpenDropdown(Node& n);
  void CloseDropdown();
  Node* ScrollAncestor(Node* n) const;

  std::unordered_map<std::type_index, std::unique_ptr<HolderBase>> shared_;
  BehaviourRegistry registry_;
  AudioSystem audio_;
  Input input_;
  std::mt19937_64 rng_{0};
  LogSink logSink_;
  std::string textLanguage_ = "ja";

  std::vector<std::string> sceneNames_;
  std::map<std::string, SceneBuilder, std::less<>> builders_;
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<Node> overlay_;
  int pending_ = -1;
  std::string lastLoadError_;
  std::map<std::string, std::shared_ptr<const AnimController>, std::less<>> animControllers_;

  double realtime_ = 0;
  float deltaTime_ = 0;
  double fixedAccum_ = 0;
  uint64_t frameCount_ = 0;
  bool paused_ = false;

  Node* pressed_ = nullptr;
  std::weak_ptr<bool> pressedAlive_;
  Node* hovered_ = nullptr;
  Node* dragScroll_ = nullptr;
  std::weak_ptr<bool> dragScrollAlive_;
  Vec2 downPos_{};
  float dragStartScroll_ = 0;
  bool dragged_ = false;
  Node* focus_ = nullptr;
  std::weak_ptr<bool> focusAlive_;
  Node* dropdownList_ = nullptr;
  std::weak_ptr<bool> dropdownListAlive_;
};

}  // namespace orb::engine
