#pragma once
// Pictures by resource path ("Images/orb_blue" is <assets>/Images/orb_blue.svg
// or .png), as textures of one renderer. SVG files are rasterised at the size
// they are drawn at, so an orb drawn at 96x96 is a plain 1:1 copy each frame
// instead of a scaled one; a few sizes are kept per picture and sizes nobody
// draws any more are dropped after a while. Internal to the front end.
//
// Start-up is most of what rasterising costs, so an SVG's own size is read
// from its <svg> element rather than from a raster, nothing is rasterised
// before it is drawn, and every raster is kept on disk in the cache folder
// (keyed by the file's content and the size), where the next start finds it.
// The pictures a frame is about to draw are rasterised side by side on a few
// worker threads (PictureFiles), into plain surfaces: only the thread that
// draws turns them into textures.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct SDL_RWops;
struct SDL_Surface;

namespace orb::frontend {

class Painter;
struct PaintImage;

// The width and height an SVG gives itself (its <svg> element's width and
// height in pixels, else its viewBox), without rasterising it. False when
// they are not plain numbers.
bool SvgSize(std::string_view svg, int& w, int& h);

// One picture file of the asset folder, read once.
struct PictureFile {
  std::string file;  // where it was found
  bool svg = false;
  std::shared_ptr<const std::vector<unsigned char>> svgData;  // kept for rasterising at new sizes
  uint64_t hash = 0;                                          // of svgData: the raster cache's key
  int nativeW = 1, nativeH = 1;                               // SVG only (a PNG is sized when loaded)
};

// The game's picture files, and the rasters being made of them. Used from
// the drawing thread only; what it hands to its workers is theirs alone (the
// file's bytes, shared read-only, and a surface each job makes). A
// raster asked for ahead (Want) is made on a worker; one asked for at once
// (Raster) is taken from its job, waiting if that is still running, or made
// on the calling thread when nobody asked ahead.
class PictureFiles {
 public:
  // What makes an SVG's raster at a size: SDL_image's IMG_LoadSizedSVG_RW,
  // or a stand-in for a test. Called on any thread; null with SDL's error set
  // when it cannot.
  using Rasteriser = SDL_Surface* (*)(SDL_RWops* svg, int w, int h);

  // threads: workers at most (0 = every raster on the calling thread);
  // cacheDir: where rasters are kept between runs ("" = not kept).
  PictureFiles(std::string assetDir, std::string cacheDir, int threads, Rasteriser rasterise = nullptr);
  ~PictureFiles();
  PictureFiles(const PictureFiles&) = delete;
  PictureFiles& operator=(const PictureFiles&) = delete;

  // As many workers as pay on this machine: the cores but the drawing
  // thread's, at most 8; none where there are no threads (the browser).
  static int DefaultThreads();

  // The file of a resource path ("Images/orb_blue"), or nullptr with the
  // reason in `problem` (the same reason each time it is asked).
  const PictureFile* Open(const std::string& path, std::string& problem);
  // The raster drawn for w x h canvas pixels: the picture's aspect, covering
  // the rectangle, capped in size.
  static void RasterSize(const PictureFile& f, int w, int h, int& rw, int& rh);

  // Starts making the rw x rh raster on a worker, unless it is under way or
  // made and not taken yet.
  void Want(const PictureFile& f, int rw, int rh);
  // Want for a picture drawn at w x h canvas pixels (missing files are skipped quietly).
  void WantDrawn(const std::string& path, int w, int h);
  // The rw x rh raster, ARGB8888, the caller's to free; nullptr with `error`
  // when the file cannot be rasterised. `warning`, once per object, when the
  // cache folder cannot be written.
  SDL_Surface* Raster(const PictureFile& f, int rw, int rh, std::string& error, std::string& warning);
  // Frees rasters made ahead that nobody took (asked for, then not drawn).
  void DropUntaken();

 private:
  struct Job;
  struct Pool;
  // The cache file's name is the job's key (its path when rasters are kept).
  std::string CacheFile(const PictureFile& f, int w, int h) const;
  std::shared_ptr<Job> NewJob(const PictureFile& f, int rw, int rh, const std::string& key) const;

  std::string assetDir_;
  std::string cacheDir_;
  int threads_;
  Rasteriser rasterise_;
  bool cacheWarned_ = false;
  struct Entry {
    std::unique_ptr<PictureFile> file;  // null: missing or unreadable
    std::string problem;
  };
  std::unordered_map<std::string, Entry> files_;
  std::unordered_map<std::string, std::shared_ptr<Job>> jobs_;  // by cache key
  std::unique_ptr<Pool> pool_;  // started with the first job for a worker
};

class PictureCache {
 public:
  struct Picture;

  PictureCache(Painter& painter, std::shared_ptr<PictureFiles> files);
  ~PictureCache();
  PictureCache(const PictureCache&) = delete;
  PictureCache& operator=(const PictureCache&) = delete;

  // nullptr when the picture cannot be found or read; the problem is queued
  // for the log once per path.
  Picture* Find(const std::string& path);
  // Width over height of the picture as drawn by its author.
  static float Aspect(const Picture& p);
  // An image for drawing the picture at w x h canvas pixels (its own size may differ).
  PaintImage* Image(Picture& p, int w, int h);
  // True when Image would have to make a raster first.
  bool Needs(Picture& p, int w, int h);
  // Starts making the raster for w x h on a worker, when Image would make it.
  void Want(const std::string& path, int w, int h);

  // Advances the frame count and drops textures that went unused for long.
  void EndFrame();
  // Problems found since the last call (missing or unreadable files).
  std::vector<std::string> TakeWarnings();

 private:
  PaintImage* Rasterise(Picture& p, int w, int h);
  // Whether Image would make a new raster of rw x rh (there is a free or a stale slot).
  bool WouldRasterise(const Picture& p, int rw, int rh) const;

  Painter& painter_;
  std::shared_ptr<PictureFiles> files_;
  std::unordered_map<std::string, std::unique_ptr<Picture>> pictures_;
  std::vector<std::string> warnings_;
  std::string rasterError_;  // why the last raster could not be made
  uint64_t frame_ = 0;
};

}  // namespace orb::frontend
