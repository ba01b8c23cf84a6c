#pragma once
// The audio model: players (one-shot sounds, a clip to play or stop, a
// volume, an output group) and a mixer with named parameters in decibels and
// mix states reached over a transition time. The engine only keeps the model
// and a record of what was played; a front end turns it into sound.
#include <map>
#include <string>
#include <vector>

namespace orb::engine {

class AudioSystem;

class AudioSource {
 public:
  AudioSource(AudioSystem* sys, std::string name, std::string group) : sys_(sys), name_(std::move(name)), group_(std::move(group)) {}
  void PlayOneShot(const std::string& clip, float volumeScale = 1);
  void Play();
  void Stop();
  void SetClip(const std::string& clip) { clip_ = clip; }
  const std::string& clip() const { return clip_; }
  bool playing() const { return playing_; }
  bool loop = true;
  float volume = 1;
  const std::string& name() const { return name_; }
  const std::string& group() const { return group_; }

 private:
  AudioSystem* sys_;
  std::string name_, group_;
  std::string clip_;
  bool playing_ = false;
};

// A mix state: decibel offsets per output group (the groups are the game's).
struct MixState {
  std::map<std::string, float> groupDb;
};

class AudioMixer {
 public:
  void SetFloat(const std::string& param, float db) { params_[param] = db; }
  float GetFloat(const std::string& param, float def = 0) const;
  void AddState(const std::string& name, MixState s) { states_[name] = std::move(s); }
  // Moves to the named mix state over `seconds`.
  bool TransitionTo(const std::string& state, float seconds);
  const std::string& currentState() const { return target_; }
  void Advance(float dt);
  // Gain of an output group in decibels: master + its parameter + the mix state.
  float GroupDb(const std::string& group) const;

  // Which parameter drives each group; the game names its groups at start.
  std::map<std::string, std::string> groupParam;

 private:
  float StateDb(const MixState* s, const std::string& group) const;
  float StateOffset(const std::string& group) const;
  std::map<std::string, float> params_;
  std::map<std::string, MixState> states_;
  std::string target_;
  std::map<std::string, float> fromDb_;  // each group's offset when the transition began
  float transition_ = 0, elapsed_ = 0;
};

struct AudioEvent {
  enum Kind { OneShot, Play, Stop } kind;
  std::string source;
  std::string group;
  std::string clip;
  float volume;   // the player's volume times the one-shot scale
  float groupDb;  // the mixer's gain for the group at that moment
  double time;
};

class AudioSystem {
 public:
  AudioMixer mixer;
  AudioSource& Source(const std::string& name, const std::string& group);
  const std::map<std::string, AudioSource>& sources() const { return sources_; }

  // Events since the last Drain (for the front end) and the whole history (tests).
  std::vector<AudioEvent> Drain();
  const std::vector<AudioEvent>& history() const { return history_; }
  void ClearHistory() { history_.clear(); }
  void Record(AudioEvent e);
  double now = 0;

 private:
  std::map<std::string, AudioSource> sources_;
  std::vector<AudioEvent> pending_, history_;
};

float DbToLinear(float db);

}  // namespace orb::engine
