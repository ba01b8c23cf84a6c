#include "frontend/picture_cache.h"

#include <SDL.h>
#include <SDL_image.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include "frontend/fnv.h"
#include "frontend/painter.h"

namespace orb::frontend {

namespace {

// Sizes kept per picture: enough for a picture that appears at a couple of
// sizes plus one that is being scaled by a tween.
constexpr size_t kMaxRasters = 4;
// A raster is only replaced by a new size when it has not been drawn for this many frames.
constexpr uint64_t kReplaceAfterFrames = 30;
// Unused rasters are freed after this many frames (checked every kSweepFrames).
constexpr uint64_t kEvictAfterFrames = 600;
constexpr uint64_t kSweepFrames = 120;
constexpr int kMaxRasterSide = 2048;

struct Raster {
  int reqW, reqH;  // the size asked for (the key)
  PaintImage* image;
  uint64_t lastUsed;
};

bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Resource paths come from scene files and tables; keep them inside the asset folder.
bool SafeResourcePath(const std::string& path) {
  if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
  for (const auto& part : std::filesystem::path(path))
    if (part == "..") return false;
  return true;
}

// The raster cache's files: a header, then the pixels row by row.
constexpr char kRasterMagic[8] = {'O', 'R', 'B', 'P', 'I', 'X', '1', '\0'};

// A number in an attribute: digits with an optional fraction and "px".
bool Pixels(const std::string& v, double& out) {
  char* end = nullptr;
  out = std::strtod(v.c_str(), &end);
  if (end == v.c_str() || !std::isfinite(out) || out <= 0) return false;
  const std::string rest(end);
  return rest.empty() || rest == "px";
}

// The quoted value of attribute `name` in a tag, "" when it has none.
std::string Attribute(const std::string& tag, const char* name) {
  const std::string key = std::string(name) + "=";
  for (size_t at = tag.find(key); at != std::string::npos; at = tag.find(key, at + 1)) {
    // Only a whole attribute name: "stroke-width" is not "width".
    const char before = at > 0 ? tag[at - 1] : '\0';
    if (before != ' ' && before != '\n' && before != '\t' && before != '\r') continue;
    const size_t q = at + key.size();
    if (q >= tag.size() || (tag[q] != '"' && tag[q] != '\'')) return "";
    const size_t close = tag.find(tag[q], q + 1);
    if (close == std::string::npos) return "";
    return tag.substr(q + 1, close - q - 1);
  }
  return "";
}

PaintImage* MakeImage(Painter& painter, SDL_Surface* s) {
  if (!s) return nullptr;
  SDL_Surface* conv = s->format->format == SDL_PIXELFORMAT_ARGB8888 ? s : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  PaintImage* img = conv ? painter.Make(conv) : nullptr;
  if (conv && conv != s) SDL_FreeSurface(conv);
  return img;
}

}  // namespace

bool SvgSize(std::string_view svg, int& w, int& h) {
  const size_t open = svg.find("<svg");
  if (open == std::string_view::npos) return false;
  const size_t close = svg.find('>', open);
  if (close == std::string_view::npos) return false;
  const std::string tag(svg.substr(open, close - open));
  double fw = 0, fh = 0;
  const std::string aw = Attribute(tag, "width"), ah = Attribute(tag, "height");
  if (!aw.empty() || !ah.empty()) {
    if (!Pixels(aw, fw) || !Pixels(ah, fh)) return false;
  } else {
    double x, y;
    if (std::sscanf(Attribute(tag, "viewBox").c_str(), "%lf %lf %lf %lf", &x, &y, &fw, &fh) != 4 || fw <= 0 || fh <= 0)
      return false;
  }
  // As the rasteriser rounds its canvas.
  w = static_cast<int>(fw);
  h = static_cast<int>(fh);
  return w > 0 && h > 0;
}

// ---------------------------------------------------------------- files and workers

namespace {

// A raster from the cache, or null when there is none of that size (or it is cut short).
SDL_Surface* ReadRaster(const std::string& file, int w, int h) {
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return nullptr;
  char magic[8];
  uint32_t dims[2];
  SDL_Surface* s = nullptr;
  if (std::fread(magic, 1, 8, f) == 8 && std::memcmp(magic, kRasterMagic, 8) == 0 && std::fread(dims, 4, 2, f) == 2 &&
      dims[0] == static_cast<uint32_t>(w) && dims[1] == static_cast<uint32_t>(h)) {
    s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    bool whole = s != nullptr;
    for (int y = 0; whole && y < h; ++y)
      whole = std::fread(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch, 4, w, f) ==
              static_cast<size_t>(w);
    // Nothing may follow: a longer file is not what was written.
    if (whole) whole = std::fgetc(f) == EOF;
    if (!whole && s) SDL_FreeSurface(s), s = nullptr;
  }
  std::fclose(f);
  return s;
}

// Writes the raster beside its final name, then renames it: a reader never
// finds half a file. The name beside is the writer's own (another thread or
// process may be writing the same raster). False when the cache cannot be written.
bool WriteRaster(const std::string& file, SDL_Surface* argb) {
  static std::atomic<unsigned> serial{0};
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  const std::string tmp = file + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  const uint32_t dims[2] = {static_cast<uint32_t>(argb->w), static_cast<uint32_t>(argb->h)};
  bool ok = std::fwrite(kRasterMagic, 1, 8, f) == 8 && std::fwrite(dims, 4, 2, f) == 2;
  for (int y = 0; ok && y < argb->h; ++y)
    ok = std::fwrite(static_cast<const uint8_t*>(argb->pixels) + static_cast<size_t>(y) * argb->pitch, 4, argb->w, f) ==
         static_cast<size_t>(argb->w);
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(tmp.c_str(), file.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

}  // namespace

// One raster to make. Until it is Done, only the thread that runs it touches
// its results; the state is read and written under the pool's lock.
struct PictureFiles::Job {
  std::shared_ptr<const std::vector<unsigned char>> svg;
  int w = 0, h = 0;
  std::string cacheFile;
  Rasteriser rasterise = nullptr;
  enum State { Queued, Running, Done } state = Queued;
  SDL_Surface* surface = nullptr;
  std::string error;
  bool cacheWriteFailed = false;
  ~Job() {
    if (surface) SDL_FreeSurface(surface);
  }

  // Runs on any thread: SDL_image rasterises each call on its own, and SDL
  // surfaces may be made anywhere (textures may not, they are made later).
  void Make() {
    if (!cacheFile.empty() && (surface = ReadRaster(cacheFile, w, h))) return;
    SDL_RWops* rw = SDL_RWFromConstMem(svg->data(), static_cast<int>(svg->size()));
    SDL_Surface* s = rw ? rasterise(rw, w, h) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (s && s->format->format != SDL_PIXELFORMAT_ARGB8888) {
      SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(s);
      s = conv;
    }
    // Errors are kept per thread: read here, on the thread that failed.
    if (!s) error = IMG_GetError();
    if (s && !cacheFile.empty()) cacheWriteFailed = !WriteRaster(cacheFile, s);
    surface = s;
  }
};

struct PictureFiles::Pool {
  explicit Pool(int threads) {
    for (int i = 0; i < threads; ++i) {
      try {
        workers.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // fewer workers; the drawing thread makes what they do not
      }
    }
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
      queue.clear();
    }
    wake.notify_all();
    for (std::thread& t : workers) t.join();
  }
  void Push(std::shared_ptr<Job> job) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      queue.push_back(std::move(job));
    }
    wake.notify_one();
  }
  // The job for the calling thread, when no worker has started it.
  bool Claim(Job& job) {
    std::lock_guard<std::mutex> lock(mutex);
    if (job.state != Job::Queued) return false;
    job.state = Job::Running;
    return true;
  }
  void Finish(Job& job) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      job.state = Job::Done;
    }
    done.notify_all();
  }
  void Wait(Job& job) {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return job.state == Job::Done; });
  }
  bool IsDone(const Job& job) {
    std::lock_guard<std::mutex> lock(mutex);
    return job.state == Job::Done;
  }
  void Work() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return stop || !queue.empty(); });
        if (stop) break;
        job = std::move(queue.front());
        queue.pop_front();
        if (job->state != Job::Queued) continue;  // the drawing thread took it
        job->state = Job::Running;
      }
      job->Make();
      Finish(*job);
    }
    // SDL keeps a thread's error text in storage it frees only for threads
    // it made itself.
    SDL_TLSCleanup();
  }

  std::mutex mutex;
  std::condition_variable wake, done;
  std::deque<std::shared_ptr<Job>> queue;
  bool stop = false;
  std::vector<std::thread> workers;
};

PictureFiles::PictureFiles(std::string assetDir, std::string cacheDir, int threads, Rasteriser rasterise)
    : assetDir_(std::move(assetDir)),
      cacheDir_(std::move(cacheDir)),
      threads_(std::max(0, threads)),
      rasterise_(rasterise ? rasterise : IMG_LoadSizedSVG_RW) {}

PictureFiles::~PictureFiles() {
  // The workers end first (a raster under way is finished, queued ones are
  // not started); then the jobs free what they made.
  pool_.reset();
}

int PictureFiles::DefaultThreads() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  return 0;
#else
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 1, 8);
#endif
}

const PictureFile* PictureFiles::Open(const std::string& path, std::string& problem) {
  if (auto it = files_.find(path); it != files_.end()) {
    problem = it->second.problem;
    return it->second.file.get();
  }
  Entry& entry = files_[path];
  auto fail = [&](std::string message) -> const PictureFile* {
    problem = entry.problem = std::move(message);
    return nullptr;
  };
  if (!SafeResourcePath(path)) return fail("picture \"" + path + "\" is not a path inside the asset folder");

  std::error_code ec;
  const std::string base = assetDir_ + "/" + path;
  std::string file;
  if (EndsWith(path, ".svg") || EndsWith(path, ".png")) {
    if (std::filesystem::is_regular_file(base, ec)) file = base;
  } else if (std::filesystem::is_regular_file(base + ".svg", ec)) {
    file = base + ".svg";
  } else if (std::filesystem::is_regular_file(base + ".png", ec)) {
    file = base + ".png";
  }
  if (file.empty()) return fail("picture \"" + path + "\" not found (no " + base + ".svg or .png)");

  auto f = std::make_unique<PictureFile>();
  f->file = file;
  if (EndsWith(file, ".svg")) {
    f->svg = true;
    std::ifstream in(file, std::ios::binary);
    auto data = std::make_shared<std::vector<unsigned char>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
    f->hash = Fnv1a(data->data(), data->size());
    // The size as the file states it; nothing is rasterised until drawn.
    if (!SvgSize(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()), f->nativeW, f->nativeH)) {
      // A size only the rasteriser can tell.
      SDL_RWops* rw = SDL_RWFromConstMem(data->data(), static_cast<int>(data->size()));
      SDL_Surface* s = rw ? IMG_LoadSVG_RW(rw) : nullptr;
      if (rw) SDL_RWclose(rw);
      const bool sized = s && s->w > 0 && s->h > 0;
      if (sized) f->nativeW = s->w, f->nativeH = s->h;
      if (s) SDL_FreeSurface(s);
      if (!sized) return fail("picture \"" + path + "\" cannot be read from " + file + ": " + IMG_GetError());
    }
    f->svgData = std::move(data);
  }
  entry.file = std::move(f);
  return entry.file.get();
}

void PictureFiles::RasterSize(const PictureFile& f, int w, int h, int& rw, int& rh) {
  // The raster keeps the author's aspect and covers the drawn rectangle, so a
  // stretched picture is scaled down a little rather than up.
  w = std::max(w, 1);
  h = std::max(h, 1);
  float scale = std::max(static_cast<float>(w) / f.nativeW, static_cast<float>(h) / f.nativeH);
  scale = std::min(scale, static_cast<float>(kMaxRasterSide) / std::max(f.nativeW, f.nativeH));
  rw = std::max(1, static_cast<int>(std::lround(f.nativeW * scale)));
  rh = std::max(1, static_cast<int>(std::lround(f.nativeH * scale)));
}

std::string PictureFiles::CacheFile(const PictureFile& f, int w, int h) const {
  // Another rasteriser may draw the same file differently.
  const unsigned char version[] = {SDL_IMAGE_MAJOR_VERSION, SDL_IMAGE_MINOR_VERSION, SDL_IMAGE_PATCHLEVEL};
  char name[64];
  std::snprintf(name, sizeof name, "%016llx-%dx%d.argb",
                static_cast<unsigned long long>(Fnv1a(version, sizeof version, f.hash)), w, h);
  if (cacheDir_.empty()) return name;
  return (std::filesystem::path(cacheDir_) / "pictures" / name).string();
}

void PictureFiles::Want(const PictureFile& f, int rw, int rh) {
  if (!f.svg || threads_ == 0) return;
  std::string key = CacheFile(f, rw, rh);
  if (jobs_.count(key)) return;
  if (!pool_) pool_ = std::make_unique<Pool>(threads_);
  if (pool_->workers.empty()) return;
  std::shared_ptr<Job> job = NewJob(f, rw, rh, key);
  jobs_.emplace(std::move(key), job);
  pool_->Push(std::move(job));
}

std::shared_ptr<PictureFiles::Job> PictureFiles::NewJob(const PictureFile& f, int rw, int rh, const std::string& key) const {
  auto job = std::make_shared<Job>();
  job->svg = f.svgData;
  job->w = rw;
  job->h = rh;
  job->rasterise = rasterise_;
  if (!cacheDir_.empty()) job->cacheFile = key;
  return job;
}

void PictureFiles::WantDrawn(const std::string& path, int w, int h) {
  std::string problem;
  const PictureFile* f = Open(path, problem);
  if (!f || !f->svg) return;
  int rw, rh;
  RasterSize(*f, w, h, rw, rh);
  Want(*f, rw, rh);
}

SDL_Surface* PictureFiles::Raster(const PictureFile& f, int rw, int rh, std::string& error, std::string& warning) {
  std::shared_ptr<Job> job;
  const std::string key = CacheFile(f, rw, rh);
  if (auto it = jobs_.find(key); it != jobs_.end()) {
    job = std::move(it->second);
    jobs_.erase(it);
    // Not started yet: quicker made here than waited for.
    if (pool_->Claim(*job)) {
      job->Make();
      pool_->Finish(*job);
    } else {
      pool_->Wait(*job);
    }
  } else {
    job = NewJob(f, rw, rh, key);
    job->Make();
  }
  if (job->cacheWriteFailed && !cacheWarned_) {
    cacheWarned_ = true;
    warning = "pictures cannot be kept in " + cacheDir_ + "; each start rasterises them again";
  }
  error = job->error;
  SDL_Surface* s = job->surface;
  job->surface = nullptr;
  return s;
}

void PictureFiles::DropUntaken() {
  if (!pool_) return;
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (pool_->IsDone(*it->second)) it = jobs_.erase(it);
    else ++it;
  }
}

// ---------------------------------------------------------------- textures

struct PictureCache::Picture {
  explicit Picture(Painter& p) : painter(p) {}
  ~Picture() {
    for (auto& r : rasters) painter.Free(r.image);
  }
  Painter& painter;
  bool svg = false;
  const PictureFile* file = nullptr;  // owned by the PictureFiles
  bool broken = false;                // its size reads, its drawing does not
  int nativeW = 1, nativeH = 1;
  std::vector<Raster> rasters;
};

PictureCache::PictureCache(Painter& painter, std::shared_ptr<PictureFiles> files)
    : painter_(painter), files_(std::move(files)) {}

PictureCache::~PictureCache() = default;

PictureCache::Picture* PictureCache::Find(const std::string& path) {
  if (auto it = pictures_.find(path); it != pictures_.end())
    return it->second && !it->second->broken ? it->second.get() : nullptr;

  // Missing pictures are remembered as null, so the lookup and the warning happen once.
  auto fail = [&](std::string message) {
    warnings_.push_back(std::move(message));
    pictures_.emplace(path, nullptr);
    return nullptr;
  };
  std::string problem;
  const PictureFile* file = files_->Open(path, problem);
  if (!file) return fail(problem);

  auto pic = std::make_unique<Picture>(painter_);
  pic->file = file;
  if (file->svg) {
    pic->svg = true;
    pic->nativeW = file->nativeW;
    pic->nativeH = file->nativeH;
    Picture* out = pic.get();
    pictures_[path] = std::move(pic);
    return out;
  }
  SDL_Surface* surface = IMG_Load(file->file.c_str());
  if (!surface || surface->w <= 0 || surface->h <= 0) {
    if (surface) SDL_FreeSurface(surface);
    return fail("picture \"" + path + "\" cannot be read from " + file->file + ": " + IMG_GetError());
  }
  pic->nativeW = surface->w;
  pic->nativeH = surface->h;
  PaintImage* img = MakeImage(painter_, surface);
  SDL_FreeSurface(surface);
  if (!img) return fail("picture \"" + path + "\" cannot be prepared for drawing: " + SDL_GetError());
  pic->rasters.push_back({pic->nativeW, pic->nativeH, img, frame_});
  Picture* out = pic.get();
  pictures_[path] = std::move(pic);
  return out;
}

float PictureCache::Aspect(const Picture& p) { return static_cast<float>(p.nativeW) / static_cast<float>(p.nativeH); }

PaintImage* PictureCache::Image(Picture& p, int w, int h) {
  auto use = [&](Raster& r) {
    r.lastUsed = frame_;
    return r.image;
  };
  if (!p.svg) return use(p.rasters.front());

  int rw, rh;
  PictureFiles::RasterSize(*p.file, w, h, rw, rh);
  for (auto& r : p.rasters)
    if (r.reqW == rw && r.reqH == rh) return use(r);

  if (p.rasters.size() < kMaxRasters) {
    if (PaintImage* img = Rasterise(p, rw, rh)) {
      p.rasters.push_back({rw, rh, img, frame_});
      return img;
    }
    if (p.rasters.empty()) {
      p.broken = true;
      warnings_.push_back("picture " + p.file->file + " cannot be rasterised: " + rasterError_);
      return nullptr;
    }
  } else {
    auto lru = std::min_element(p.rasters.begin(), p.rasters.end(),
                                [](const Raster& a, const Raster& b) { return a.lastUsed < b.lastUsed; });
    if (lru->lastUsed + kReplaceAfterFrames < frame_) {
      if (PaintImage* img = Rasterise(p, rw, rh)) {
        painter_.Free(lru->image);
        *lru = {rw, rh, img, frame_};
        return img;
      }
    }
  }
  // Every slot is busy (a size sweep, as in a shrinking tween): scale the
  // nearest raster that is at least as large, or the largest one.
  if (p.rasters.empty()) return nullptr;  // it could not be rasterised at all
  Raster* best = nullptr;
  for (auto& r : p.rasters) {
    const bool covers = r.image->w >= rw && r.image->h >= rh;
    if (!best) {
      best = &r;
      continue;
    }
    const bool bestCovers = best->image->w >= rw && best->image->h >= rh;
    if (covers && (!bestCovers || r.image->w < best->image->w)) best = &r;
    else if (!covers && !bestCovers && r.image->w > best->image->w) best = &r;
  }
  return use(*best);
}

bool PictureCache::WouldRasterise(const Picture& p, int rw, int rh) const {
  for (const auto& r : p.rasters)
    if (r.reqW == rw && r.reqH == rh) return false;
  if (p.rasters.size() < kMaxRasters) return true;
  const auto lru = std::min_element(p.rasters.begin(), p.rasters.end(),
                                    [](const Raster& a, const Raster& b) { return a.lastUsed < b.lastUsed; });
  return lru->lastUsed + kReplaceAfterFrames < frame_;
}

bool PictureCache::Needs(Picture& p, int w, int h) {
  if (!p.svg) return false;
  int rw, rh;
  PictureFiles::RasterSize(*p.file, w, h, rw, rh);
  return WouldRasterise(p, rw, rh);
}

void PictureCache::Want(const std::string& path, int w, int h) {
  Picture* p = Find(path);
  if (!p || !p->svg) return;
  int rw, rh;
  PictureFiles::RasterSize(*p->file, w, h, rw, rh);
  if (WouldRasterise(*p, rw, rh)) files_->Want(*p->file, rw, rh);
}

PaintImage* PictureCache::Rasterise(Picture& p, int w, int h) {
  std::string warning;
  SDL_Surface* s = files_->Raster(*p.file, w, h, rasterError_, warning);
  if (!warning.empty()) warnings_.push_back(std::move(warning));
  if (!s) return nullptr;
  PaintImage* img = MakeImage(painter_, s);
  SDL_FreeSurface(s);
  if (!img) rasterError_ = std::string("it cannot be prepared for drawing: ") + SDL_GetError();
  return img;
}

void PictureCache::EndFrame() {
  // What was made ahead for this frame and not drawn is not kept in memory
  // (the cache folder has it).
  files_->DropUntaken();
  ++frame_;
  if (frame_ % kSweepFrames != 0) return;
  for (auto& [path, pic] : pictures_) {
    if (!pic) continue;
    auto& rs = pic->rasters;
    // Keep at least one raster: it is what a picture costs to show again.
    for (size_t i = rs.size(); i-- > 0 && rs.size() > 1;) {
      if (rs[i].lastUsed + kEvictAfterFrames < frame_) {
        painter_.Free(rs[i].image);
        rs.erase(rs.begin() + static_cast<long>(i));
      }
    }
  }
}

std::vector<std::string> PictureCache::TakeWarnings() {
  std::vector<std::string> out;
  out.swap(warnings_);
  return out;
}

}  // namespace orb::frontend
