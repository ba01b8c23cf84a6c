/*
 * Scales the canvas by bilinear filtering from precomputed tables. Fit builds one tap per window
 * column and row, Covering turns a changed canvas area into the window area to redraw, and Run
 * blends the pixels of such an area. Fit has to come first, because the other two read its tables.
 */
#include "frontend/canvas_stretch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orb::frontend {

namespace {

// Two opaque pixels mixed, `w` of 256 of the second; red and blue at once.
inline uint32_t Mix(uint32_t p, uint32_t q, uint32_t w) {
  // The weights add up to 256, so each channel's sum fits in 16 bits and blue cannot spill into
  // red.
  const uint32_t v = 256 - w;
  const uint32_t rb = (((p & 0xFF00FFu) * v + (q & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  const uint32_t g = (((p & 0x00FF00u) * v + (q & 0x00FF00u) * w) >> 8) & 0x00FF00u;
  return 0xFF000000u | rb | g;
}

}  // namespace

// With src 4 and dst 8, pixel 1 lies at 1.5 * 0.5 - 0.5 = 0.25 and blends canvas pixels 0 and 1
// with weight 64. Pixel 7 would lie at 3.25 and is clamped to 3, so both its taps are 3.
std::vector<CanvasStretch::Tap> CanvasStretch::Taps(int src, int dst) {
  std::vector<Tap> taps(static_cast<size_t>(std::max(0, dst)));
  const double step = static_cast<double>(src) / std::max(1, dst);
  for (int i = 0; i < dst; ++i) {
    // The window pixel's centre, on the canvas.
    const double s = std::clamp((i + 0.5) * step - 0.5, 0.0, static_cast<double>(src - 1));
    const int a = static_cast<int>(std::floor(s));
    const int b = std::min(a + 1, src - 1);
    taps[static_cast<size_t>(i)] = {a, b, static_cast<uint32_t>(std::lround((s - a) * 256))};
  }
  return taps;
}

void CanvasStretch::Fit(int srcW, int srcH, int dstW, int dstH) {
  if (srcW == srcW_ && srcH == srcH_ && dstW == width() && dstH == height()) return;
  srcW_ = srcW;
  srcH_ = srcH;
  cols_ = Taps(srcW, dstW);
  rows_ = Taps(srcH, dstH);
}

void CanvasStretch::Covering(int sx0, int sy0, int sx1, int sy1, int& x0, int& y0, int& x1, int& y1) const {
  // Taps only move forwards, so the pixels that read a span form a span.
  auto span = [](const std::vector<Tap>& taps, int from, int to, int& lo, int& hi) {
    // The start tests the second tap and the end the first, so a pixel touching the span with
    // either is included. At 4 to 8, canvas span 1 to 2 gives window span 0 to 5.
    lo = 0;
    while (lo < static_cast<int>(taps.size()) && taps[static_cast<size_t>(lo)].b < from) ++lo;
    hi = lo;
    while (hi < static_cast<int>(taps.size()) && taps[static_cast<size_t>(hi)].a < to) ++hi;
  };
  span(cols_, sx0, sx1, x0, x1);
  span(rows_, sy0, sy1, y0, y1);
  if (x1 <= x0 || y1 <= y0) x1 = x0, y1 = y0;
}

void CanvasStretch::Run(const uint32_t* canvas, int canvasPitch, int x0, int y0, int x1, int y1, uint32_t* out,
                        int outPitch) const {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, width()), y1 = std::min(y1, height());
  const auto* base = reinterpret_cast<const unsigned char*>(canvas);
  auto* to = reinterpret_cast<unsigned char*>(out);
  // At equal sizes every weight is 0 and each tap's first pixel is its own index, so blending
  // would only reproduce the canvas.
  const bool same = srcW_ == width() && srcH_ == height();
  for (int y = y0; y < y1; ++y, to += outPitch) {
    auto* o = reinterpret_cast<uint32_t*>(to);
    const Tap& r = rows_[static_cast<size_t>(y)];
    const auto* top = reinterpret_cast<const uint32_t*>(base + static_cast<size_t>(r.a) * canvasPitch);
    if (same) {
      // The canvas at its own size: a copy.
      std::memcpy(o, top + x0, static_cast<size_t>(x1 - x0) * 4);
      continue;
    }
    const auto* bottom = reinterpret_cast<const uint32_t*>(base + static_cast<size_t>(r.b) * canvasPitch);
    for (int x = x0; x < x1; ++x) {
      const Tap& c = cols_[static_cast<size_t>(x)];
      *o++ = Mix(Mix(top[c.a], top[c.b], c.w), Mix(bottom[c.a], bottom[c.b], c.w), r.w);
    }
  }
}

}  // namespace orb::frontend
