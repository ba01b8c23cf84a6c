#include "frontend/picture_cache.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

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

PaintImage* MakeImage(Painter& painter, SDL_Surface* s) {
  if (!s) return nullptr;
  SDL_Surface* conv = s->format->format == SDL_PIXELFORMAT_ARGB8888 ? s : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  PaintImage* img = conv ? painter.Make(conv) : nullptr;
  if (conv && conv != s) SDL_FreeSurface(conv);
  return img;
}

}  // namespace

struct PictureCache::Picture {
  explicit Picture(Painter& p) : painter(p) {}
  ~Picture() {
    for (auto& r : rasters) painter.Free(r.image);
  }
  Painter& painter;
  bool svg = false;
  std::vector<unsigned char> svgData;  // kept for rasterising at new sizes
  int nativeW = 1, nativeH = 1;
  std::vector<Raster> rasters;
};

PictureCache::PictureCache(Painter& painter, std::string assetDir) : painter_(painter), assetDir_(std::move(assetDir)) {}

PictureCache::~PictureCache() = default;

PictureCache::Picture* PictureCache::Find(const std::string& path) {
  if (auto it = pictures_.find(path); it != pictures_.end()) return it->second.get();

  // Missing pictures are remembered as null, so the lookup and the warning happen once.
  auto fail = [&](std::string message) {
    warnings_.push_back(std::move(message));
    pictures_.emplace(path, nullptr);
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

  auto pic = std::make_unique<Picture>(painter_);
  SDL_Surface* surface = nullptr;
  if (EndsWith(file, ".svg")) {
    pic->svg = true;
    std::ifstream in(file, std::ios::binary);
    pic->svgData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    SDL_RWops* rw = SDL_RWFromConstMem(pic->svgData.data(), static_cast<int>(pic->svgData.size()));
    surface = rw ? IMG_LoadSVG_RW(rw) : nullptr;
    if (rw) SDL_RWclose(rw);
  } else {
    surface = IMG_Load(file.c_str());
  }
  if (!surface || surface->w <= 0 || surface->h <= 0) {
    if (surface) SDL_FreeSurface(surface);
    return fail("picture \"" + path + "\" cannot be read from " + file + ": " + IMG_GetError());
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

  // The raster keeps the author's aspect and covers the drawn rectangle, so a
  // stretched picture is scaled down a little rather than up.
  w = std::max(w, 1);
  h = std::max(h, 1);
  float scale = std::max(static_cast<float>(w) / p.nativeW, static_cast<float>(h) / p.nativeH);
  scale = std::min(scale, static_cast<float>(kMaxRasterSide) / std::max(p.nativeW, p.nativeH));
  const int rw = std::max(1, static_cast<int>(std::lround(p.nativeW * scale)));
  const int rh = std::max(1, static_cast<int>(std::lround(p.nativeH * scale)));
  for (auto& r : p.rasters)
    if (r.reqW == rw && r.reqH == rh) return use(r);

  if (p.rasters.size() < kMaxRasters) {
    if (PaintImage* img = Rasterise(p, rw, rh)) {
      p.rasters.push_back({rw, rh, img, frame_});
      return img;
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

PaintImage* PictureCache::Rasterise(Picture& p, int w, int h) {
  SDL_RWops* rw = SDL_RWFromConstMem(p.svgData.data(), static_cast<int>(p.svgData.size()));
  if (!rw) return nullptr;
  SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, w, h);
  SDL_RWclose(rw);
  PaintImage* img = MakeImage(painter_, s);
  if (s) SDL_FreeSurface(s);
  return img;
}

void PictureCache::EndFrame() {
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
