#pragma once
// The canvas scaled into the window, bilinear, for any part of the window.
// Every window pixel is worked out from the whole canvas, the same way
// whether the whole window is drawn or only a part: a part stretched on its
// own would sample on a grid of its own and filter its edges against
// nothing, and leave seams around everything redrawn alone.
#include <cstdint>
#include <vector>

namespace orb::frontend {

class CanvasStretch {
 public:
  // The canvas is srcW x srcH pixels and fills dstW x dstH window pixels.
  void Fit(int srcW, int srcH, int dstW, int dstH);
  int width() const { return static_cast<int>(cols_.size()); }
  int height() const { return static_cast<int>(rows_.size()); }
  // The window pixels (from x0 to x1, y0 to y1, relative to the canvas's
  // place in the window) whose colour depends on canvas pixels from sx0 to
  // sx1, sy0 to sy1. Empty (x1 <= x0) when none does.
  void Covering(int sx0, int sy0, int sx1, int sy1, int& x0, int& y0, int& x1, int& y1) const;
  // Writes window pixels from x0 to x1, y0 to y1 of `canvas` (opaque
  // 0xAARRGGBB rows of `canvasPitch` bytes) to `out`, whose first pixel is
  // window pixel (x0, y0), in rows of `outPitch` bytes.
  void Run(const uint32_t* canvas, int canvasPitch, int x0, int y0, int x1, int y1, uint32_t* out, int outPitch) const;

 private:
  // A window column or row: the canvas pixels either side and the weight
  // (out of 256) of the second.
  struct Tap {
    int a, b;
    uint32_t w;
  };
  static std::vector<Tap> Taps(int src, int dst);
  std::vector<Tap> cols_, rows_;
  int srcW_ = 0, srcH_ = 0;
};

}  // namespace orb::frontend
