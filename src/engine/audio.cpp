/*
 * Turns play and stop calls into timestamped events and works out each group's gain in decibels. A
 * source hands its event to the system, which puts it both in a queue emptied by Drain and in a
 * bounded history. The gain is sampled when the event is recorded, so later mixer changes don't
 * alter it. A mix transition progresses only through Advance.
 */
#include "engine/audio.h"

#include <algorithm>
#include <cmath>

namespace orb::engine {

// Decibels to an amplitude factor: -20 dB gives 10^-1 = 0.1, and -80 dB or lower gives exactly 0.
float DbToLinear(float db) { return db <= -80 ? 0.f : std::pow(10.f, db / 20.f); }

void AudioSource::PlayOneShot(const std::string& clip, float volumeScale) {
  if (clip.empty()) return;
  sys_->Record({AudioEvent::OneShot, name_, group_, clip, volume * volumeScale, sys_->mixer.GroupDb(group_), sys_->now});
}

void AudioSource::Play() {
  playing_ = true;
  sys_->Record({AudioEvent::Play, name_, group_, clip_, volume, sys_->mixer.GroupDb(group_), sys_->now});
}

void AudioSource::Stop() {
  if (!playing_) return;
  playing_ = false;
  sys_->Record({AudioEvent::Stop, name_, group_, clip_, volume, sys_->mixer.GroupDb(group_), sys_->now});
}

float AudioMixer::GetFloat(const std::string& param, float def) const {
  auto it = params_.find(param);
  return it == params_.end() ? def : it->second;
}

bool AudioMixer::TransitionTo(const std::string& state, float seconds) {
  if (!states_.count(state)) return false;
  // Start from the mix as it is now, which may be partway through another
  // transition: a dialog closed mid-fade must not make the music jump.
  std::map<std::string, float> now;
  for (const auto& [name, st] : states_)
    for (const auto& [group, db] : st.groupDb) now[group] = StateOffset(group);
  // Replace these fields only after the loop, because StateOffset reads the old target, times and
  // offsets.
  fromDb_ = std::move(now);
  target_ = state;
  transition_ = std::max(0.f, seconds);
  elapsed_ = 0;
  return true;
}

void AudioMixer::Advance(float dt) { elapsed_ = std::min(transition_, elapsed_ + dt); }

float AudioMixer::StateDb(const MixState* s, const std::string& group) const {
  if (!s) return 0;
  auto it = s->groupDb.find(group);
  return it == s->groupDb.end() ? 0 : it->second;
}

float AudioMixer::StateOffset(const std::string& group) const {
  auto it = states_.find(target_);
  const float to = StateDb(it == states_.end() ? nullptr : &it->second, group);
  auto f = fromDb_.find(group);
  const float from = f == fromDb_.end() ? 0 : f->second;
  // A zero-length transition counts as finished, which also avoids dividing by zero. Going from
  // -10 dB to 0 dB, 1 s into 4 s gives k = 0.25 and -7.5 dB.
  const float k = transition_ <= 0 ? 1 : elapsed_ / transition_;
  return from + (to - from) * k;
}

float AudioMixer::GroupDb(const std::string& group) const {
  float db = GetFloat("MasterVol", 0);
  auto p = groupParam.find(group);
  if (p != groupParam.end()) db += GetFloat(p->second, 0);
  return db + StateOffset(group);
}

AudioSource& AudioSystem::Source(const std::string& name, const std::string& group) {
  auto it = sources_.find(name);
  // The group matters only on the first use of a name; later calls return the existing source with
  // its original group.
  if (it == sources_.end()) it = sources_.emplace(name, AudioSource(this, name, group)).first;
  return it->second;
}

void AudioSystem::Record(AudioEvent e) {
  // Copy first, because the next line moves from e.
  pending_.push_back(e);
  history_.push_back(std::move(e));
  // The history is for tests and the runner; keep a long game from growing it without end.
  if (history_.size() > 4096) history_.erase(history_.begin(), history_.begin() + 2048);
}

std::vector<AudioEvent> AudioSystem::Drain() {
  std::vector<AudioEvent> out;
  out.swap(pending_);
  return out;
}

}  // namespace orb::engine
