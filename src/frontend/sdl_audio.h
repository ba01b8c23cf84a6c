#pragma once
// Plays the engine's audio model through SDL2_mixer. Each frame it drains the
// App's audio events: one-shot sounds go to a free channel at the level they
// were played with; a player's Play/Stop starts and stops its clip on a
// channel kept for that player (music loops there). The level of every
// playing player follows its volume and its mixer group at once, so moving a
// volume slider is heard while it moves.
//
// Sound is never worth failing the game over: without an audio device the
// events are still drained and the game plays on silently (logged once).
#include <memory>
#include <string>

namespace orb::engine {
class App;
}

namespace orb::frontend {

class SdlAudio {
 public:
  // assetDir "" = the game's own (FindAssetDir); clips are <assetDir>/Sounds/x.wav.
  SdlAudio(engine::App& app, std::string assetDir);
  ~SdlAudio();
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  bool open() const;
  // Once a frame, after the App's step.
  void Update();
  // The app went to the background (or came back).
  void SetPaused(bool paused);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orb::frontend
