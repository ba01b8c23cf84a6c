#include "frontend/picture_cache.h"

#include <SDL.h>
#include <SDL_image.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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

// The raster cache's files: a header, then the pixels row by row.
constexpr char kRasterMagic[8] = {'O', 'R', 'B', 'P', 'I', 'X', '1', '\0'};

uint64_t Fnv1a(const unsigned char* p, size_t n, uint64_t h = 1469598103934665603ull) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// A number in an attribute: digits with an optional fraction and "px".
bool Pixels(const std::string& v, double& out) {
  char* end = nullptr;
  out = std::strtod(v.c_str(), &end);
  if (end == v.c_str() || !std::isfinite(out) || out <= 0) return false;
  const std::string rest(end);
  return rest.empty() || rest == "px";
}

std::string Attribute(const std::string& tag, const char* name) {
  const std::string key = std::string(" ") + name + "=";
  size_t at = 0;
  for (;;) {
    at = tag.find(key, at);
    if (at == std::string::npos) {
      // Attributes may also follow a newline or a tab.
      for (const char ws : {'\n', '\t', '\r'}) {
        const size_t a = tag.find(std::string(1, ws) + name + "=");
        if (a != std::string::npos) {
          at = a;
          break;
        }
      }
      if (at == std::string::npos) return "";
    }
    const size_t q = at + key.size();
    if (q >= tag.size() || (tag[q] != '"' && tag[q] != '\'')) return "";
    const size_t close = tag.find(tag[q], q + 1);
    if (close == std::string::npos) return "";
    return tag.substr(q + 1, close - q - 1);
  }
}

PaintImage* MakeImage(Painter& painter, SDL_Surface* s) {
  if (!s) return nullptr;
  SDL_Surface* conv = s->format->format == SDL_PIXELFORMAT_ARGB8888 ? s : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  PaintImage* img = conv ? painter.Make(conv) : nullptr;
  if (conv && conv != s) SDL_FreeSurface(conv);
  return img;
}

}  // namespace

bool SvgSize(const std::string& svg, int& w, int& h) {
  const size_t open = svg.find("<svg");
  if (open == std::string::npos) return false;
  const size_t close = svg.find('>', open);
  if (close == std::string::npos) return false;
  const std::string tag = svg.substr(open, close - open);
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

struct PictureCache::Picture {
  explicit Picture(Painter& p) : painter(p) {}
  ~Picture() {
    for (auto& r : rasters) painter.Free(r.image);
  }
  Painter& painter;
  bool svg = false;
  std::vector<unsigned char> svgData;  // kept for rasterising at new sizes
  uint64_t hash = 0;                   // of svgData: the raster cache's key
  bool broken = false;                 // its size reads, its drawing does not
  int nativeW = 1, nativeH = 1;
  std::vector<Raster> rasters;
};

PictureCache::PictureCache(Painter& painter, std::string assetDir, std::string cacheDir)
    : painter_(painter), assetDir_(std::move(assetDir)), cacheDir_(std::move(cacheDir)) {}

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
    pic->hash = Fnv1a(pic->svgData.data(), pic->svgData.size());
    // The size as the file states it; nothing is rasterised until drawn.
    if (SvgSize(std::string(pic->svgData.begin(), pic->svgData.end()), pic->nativeW, pic->nativeH)) {
      Picture* out = pic.get();
      pictures_[path] = std::move(pic);
      return out;
    }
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
    if (p.rasters.empty()) {
      p.broken = true;
      warnings_.push_back(std::string("a picture cannot be rasterised: ") + IMG_GetError());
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

std::string PictureCache::CacheFile(const Picture& p, int w, int h) const {
  if (cacheDir_.empty()) return "";
  // Another rasteriser may draw the same file differently.
  const unsigned char version[] = {SDL_IMAGE_MAJOR_VERSION, SDL_IMAGE_MINOR_VERSION, SDL_IMAGE_PATCHLEVEL};
  char name[64];
  std::snprintf(name, sizeof name, "%016llx-%dx%d.argb",
                static_cast<unsigned long long>(Fnv1a(version, sizeof version, p.hash)), w, h);
  return (std::filesystem::path(cacheDir_) / "pictures" / name).string();
}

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
// finds half a file. False when the cache cannot be written.
bool WriteRaster(const std::string& file, SDL_Surface* argb) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  const std::string tmp = file + ".tmp-" + std::to_string(::getpid());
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

PaintImage* PictureCache::Rasterise(Picture& p, int w, int h) {
  const std::string cached = CacheFile(p, w, h);
  if (!cached.empty()) {
    if (SDL_Surface* s = ReadRaster(cached, w, h)) {
      PaintImage* img = MakeImage(painter_, s);
      SDL_FreeSurface(s);
      return img;
    }
  }
  SDL_RWops* rw = SDL_RWFromConstMem(p.svgData.data(), static_cast<int>(p.svgData.size()));
  if (!rw) return nullptr;
  SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, w, h);
  SDL_RWclose(rw);
  if (s && s->format->format != SDL_PIXELFORMAT_ARGB8888) {
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    s = conv;
  }
  if (s && !cached.empty() && !WriteRaster(cached, s) && !cacheWarned_) {
    cacheWarned_ = true;
    warnings_.push_back("pictures cannot be kept in " + cacheDir_ + "; each start rasterises them again");
  }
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
