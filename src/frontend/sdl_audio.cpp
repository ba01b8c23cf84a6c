#include "frontend/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <future>
#include <map>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "engine/app.h"
#include "engine/audio.h"
#include "frontend/asset_dir.h"

namespace orb::frontend {

namespace {

constexpr int kChannels = 32;
// Channels 0..kPlayerChannels-1 belong to players (music, loops); the rest
// take one-shots, stealing the oldest when all are busy.
constexpr int kPlayerChannels = 8;
constexpr int kOneShotGroup = 1;

// ALSA reports every step of a failed device lookup on stderr (nine lines on
// a machine without a sound card) before SDL can say "no device". Its error
// handler is process-wide: pointed at a function that drops the messages, the
// game falls back to silence quietly and says so once in its own log. The
// library is opened here only to set that; SDL opens the same copy.
#ifndef __EMSCRIPTEN__
void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
#endif

void* QuietAlsa() {
#ifdef __EMSCRIPTEN__
  // A page's sound is the browser's: there is no ALSA, and no dlopen either.
  return nullptr;
#else
  void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return nullptr;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"))) set(&DropAlsaMessage);
  return lib;
#endif
}

#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
// Clips at least this large (the music: a WAV of a minute is megabytes once
// decoded and converted to the device's rate) are loaded on a thread of
// their own and start when loaded; a short sound loads at once, in a few
// milliseconds at most.
constexpr std::uintmax_t kLoadAsideBytes = 256 * 1024;
#endif

// A clip loaded away from the game's thread, and why it could not be.
struct Loaded {
  std::string file;
  Mix_Chunk* chunk = nullptr;
  std::string error;
};

int MixVolume(float linear) { return std::clamp(static_cast<int>(std::lround(linear * MIX_MAX_VOLUME)), 0, MIX_MAX_VOLUME); }

}  // namespace

struct SdlAudio::Impl {
  Impl(engine::App& a, std::string dir) : app(a), assetDir(std::move(dir)) {}
  ~Impl();
  Mix_Chunk* Clip(const std::string& path);
  // The clip's file, or "" (logged once) when there is none.
  std::string ClipFile(const std::string& path);
  // Loads the clip from `file` ("": none) here and keeps it, null when it cannot be read.
  Mix_Chunk* LoadNow(const std::string& path, const std::string& file);
  // Keeps a clip `got` from its file; one that could not be read is logged once.
  Mix_Chunk* Keep(const std::string& path, const Loaded& got);
  // Starts loading a large clip aside; false when it is loaded here instead.
  bool LoadAside(const std::string& path);
  // Takes the clips loaded aside (all of them when `wait`) and starts those
  // their channels wait for.
  void CollectLoaded(bool wait);
  void Start(int channel, Mix_Chunk* chunk, bool loop, int volume);
  int PlayerChannel(const std::string& source);
  void Handle(const engine::AudioEvent& e);

  engine::App& app;
  std::string assetDir;
  bool subsystem = false;  // this object holds a reference on SDL's audio subsystem
  void* alsa = nullptr;    // held while SDL may use ALSA, so our handler stays set
  bool open = false;
  std::unordered_map<std::string, Mix_Chunk*> chunks;  // null = missing, reported once
  std::map<std::string, int> playerChannels;            // source name -> channel
  std::map<std::string, std::future<Loaded>> loading;   // clip path -> its load
  struct Waiting {
    std::string clip;
    bool loop;
    int volume;
  };
  std::map<int, Waiting> waiting;  // player channel -> the clip it plays once loaded
  Uint32 loadedEvent = 0;          // wakes a sleeping loop when a clip is loaded
  bool paused = false;
};

SdlAudio::Impl::~Impl() {
  // A load under way ends before the device closes.
  waiting.clear();
  if (open) CollectLoaded(true);
  if (open) {
    Mix_HaltChannel(-1);
    for (auto& [path, chunk] : chunks)
      if (chunk) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
  }
  if (subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (alsa) dlclose(alsa);
}

std::string SdlAudio::Impl::ClipFile(const std::string& path) {
  std::error_code ec;
  const bool safe = !path.empty() && path[0] != '/' && path.find("..") == std::string::npos;
  for (const char* ext : {".wav", ".ogg"}) {
    const std::string f = assetDir + "/" + path + ext;
    if (safe && std::filesystem::is_regular_file(f, ec)) return f;
  }
  app.Log(engine::LogLevel::Warning, "sound \"" + path + "\" not found (no " + assetDir + "/" + path + ".wav)");
  return "";
}

Mix_Chunk* SdlAudio::Impl::Clip(const std::string& path) {
  if (auto it = chunks.find(path); it != chunks.end()) return it->second;
  if (loading.count(path)) {
    CollectLoaded(true);
    return chunks[path];
  }
  return LoadNow(path, ClipFile(path));
}

Mix_Chunk* SdlAudio::Impl::LoadNow(const std::string& path, const std::string& file) {
  Loaded got{file, nullptr, {}};
  if (!file.empty() && !(got.chunk = Mix_LoadWAV(file.c_str()))) got.error = Mix_GetError();
  return Keep(path, got);
}

Mix_Chunk* SdlAudio::Impl::Keep(const std::string& path, const Loaded& got) {
  if (!got.file.empty() && !got.chunk)
    app.Log(engine::LogLevel::Warning, "sound " + got.file + " cannot be read: " + got.error);
  chunks[path] = got.chunk;
  return got.chunk;
}

bool SdlAudio::Impl::LoadAside(const std::string& path) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  (void)path;
  return false;
#else
  if (chunks.count(path)) return false;
  if (loading.count(path)) return true;
  const std::string file = ClipFile(path);
  std::error_code ec;
  if (file.empty() || std::filesystem::file_size(file, ec) < kLoadAsideBytes || ec) {
    LoadNow(path, file);
    return false;
  }
  // SDL_mixer decodes and converts a clip on its own, touching nothing the
  // game's thread or the device use; the error text is the loading thread's.
  const Uint32 wake = loadedEvent;
  try {
    loading.emplace(path, std::async(std::launch::async, [file, wake] {
                      Loaded out{file, nullptr, {}};
                      out.chunk = Mix_LoadWAV(file.c_str());
                      if (!out.chunk) out.error = Mix_GetError();
                      SDL_TLSCleanup();  // the thread's error text: SDL frees it only for its own threads
                      if (wake != static_cast<Uint32>(-1)) {
                        SDL_Event e{};
                        e.type = wake;
                        SDL_PushEvent(&e);
                      }
                      return out;
                    }));
  } catch (const std::system_error&) {
    return false;  // no thread to be had: loaded when played
  }
  return true;
#endif
}

void SdlAudio::Impl::CollectLoaded(bool wait) {
  for (auto it = loading.begin(); it != loading.end();) {
    if (!wait && it->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      ++it;
      continue;
    }
    Keep(it->first, it->second.get());
    it = loading.erase(it);
  }
  for (auto it = waiting.begin(); it != waiting.end();) {
    auto chunk = chunks.find(it->second.clip);
    if (chunk == chunks.end()) {
      ++it;
      continue;
    }
    if (chunk->second) Start(it->first, chunk->second, it->second.loop, it->second.volume);
    it = waiting.erase(it);
  }
}

void SdlAudio::Impl::Start(int channel, Mix_Chunk* chunk, bool loop, int volume) {
  Mix_Volume(channel, volume);
  Mix_PlayChannel(channel, chunk, loop ? -1 : 0);
  // Music loaded while the game is in the background waits for it to come back.
  if (paused) Mix_Pause(channel);
}

int SdlAudio::Impl::PlayerChannel(const std::string& source) {
  if (auto it = playerChannels.find(source); it != playerChannels.end()) return it->second;
  // More players than kept channels share them round-robin; the game has three.
  const int ch = static_cast<int>(playerChannels.size()) % kPlayerChannels;
  playerChannels.emplace(source, ch);
  return ch;
}

void SdlAudio::Impl::Handle(const engine::AudioEvent& e) {
  const auto& sources = app.audio().sources();
  switch (e.kind) {
    case engine::AudioEvent::OneShot: {
      Mix_Chunk* chunk = Clip(e.clip);
      if (!chunk) return;
      int ch = Mix_PlayChannel(-1, chunk, 0);
      if (ch < 0) {
        const int oldest = Mix_GroupOldest(kOneShotGroup);
        if (oldest < 0) return;
        ch = Mix_PlayChannel(oldest, chunk, 0);
      }
      if (ch >= 0) Mix_Volume(ch, MixVolume(e.volume * engine::DbToLinear(e.groupDb)));
      return;
    }
    case engine::AudioEvent::Play: {
      const int ch = PlayerChannel(e.source);
      Mix_HaltChannel(ch);
      waiting.erase(ch);
      if (e.clip.empty()) return;
      auto it = sources.find(e.source);
      const bool loop = it == sources.end() || it->second.loop;
      const int volume = MixVolume(e.volume * engine::DbToLinear(e.groupDb));
      // The music starts when it is loaded, not holding up the frame (the first one most of all).
      if (LoadAside(e.clip)) {
        waiting[ch] = {e.clip, loop, volume};
        return;
      }
      if (Mix_Chunk* chunk = Clip(e.clip)) Start(ch, chunk, loop, volume);
      return;
    }
    case engine::AudioEvent::Stop:
      if (auto it = playerChannels.find(e.source); it != playerChannels.end()) {
        Mix_HaltChannel(it->second);
        waiting.erase(it->second);
      }
      return;
  }
}

SdlAudio::SdlAudio(engine::App& app, std::string assetDir)
    : impl_(std::make_unique<Impl>(app, assetDir.empty() ? FindAssetDir() : std::move(assetDir))) {
  impl_->alsa = QuietAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    app.Log(engine::LogLevel::Warning, std::string("no sound: audio is not available (") + SDL_GetError() + ")");
    return;
  }
  impl_->subsystem = true;
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    app.Log(engine::LogLevel::Warning, std::string("no sound: the audio device cannot be opened (") + Mix_GetError() + ")");
    return;
  }
  impl_->open = true;
  impl_->loadedEvent = SDL_RegisterEvents(1);
  Mix_AllocateChannels(kChannels);
  Mix_ReserveChannels(kPlayerChannels);
  Mix_GroupChannels(kPlayerChannels, kChannels - 1, kOneShotGroup);
}

SdlAudio::~SdlAudio() = default;

bool SdlAudio::open() const { return impl_->open; }

void SdlAudio::Update() {
  Impl& m = *impl_;
  engine::AudioSystem& audio = m.app.audio();
  // Drained even when silent, so the events do not pile up.
  std::vector<engine::AudioEvent> events = audio.Drain();
  if (!m.open) return;
  for (const auto& e : events) m.Handle(e);
  if (!m.loading.empty()) m.CollectLoaded(false);
  for (const auto& [name, ch] : m.playerChannels) {
    if (!Mix_Playing(ch)) continue;
    auto it = audio.sources().find(name);
    if (it == audio.sources().end()) continue;
    const engine::AudioSource& s = it->second;
    Mix_Volume(ch, MixVolume(s.volume * engine::DbToLinear(audio.mixer.GroupDb(s.group()))));
  }
}

void SdlAudio::SetPaused(bool paused) {
  impl_->paused = paused;
  if (!impl_->open) return;
  if (paused) Mix_Pause(-1);
  else Mix_Resume(-1);
}

}  // namespace orb::frontend
