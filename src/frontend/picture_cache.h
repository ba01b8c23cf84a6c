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
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace orb::frontend {

class Painter;
struct PaintImage;

// The width and height an SVG gives itself (its <svg> element's width and
// height in pixels, else its viewBox), without rasterising it. False when
// they are not plain numbers.
bool SvgSize(const std::string& svg, int& w, int& h);

class PictureCache {
 public:
  struct Picture;

  // cacheDir: where rasters are kept between runs ("" = not kept).
  PictureCache(Painter& painter, std::string assetDir, std::string cacheDir = "");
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

  // Advances the frame count and drops textures that went unused for long.
  void EndFrame();
  // Problems found since the last call (missing or unreadable files).
  std::vector<std::string> TakeWarnings();

 private:
  PaintImage* Rasterise(Picture& p, int w, int h);
  std::string CacheFile(const Picture& p, int w, int h) const;

  Painter& painter_;
  std::string assetDir_;
  std::string cacheDir_;
  bool cacheWarned_ = false;
  std::unordered_map<std::string, std::unique_ptr<Picture>> pictures_;
  std::vector<std::string> warnings_;
  uint64_t frame_ = 0;
};

}  // namespace orb::frontend
