#pragma once
// The few drawing operations the canvas needs, on two kinds of target: an
// SDL_Renderer (the window, on the GPU when there is one) and a plain
// ARGB8888 surface in memory (screenshots, no display). The memory target
// blits surfaces itself instead of going through SDL's software renderer,
// because that renderer cannot use run-length encoded sources and a full
// play screen (hundreds of translucent orbs) costs it twice as much.
// Internal to the front end.
#include <cstdint>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Rect;
struct SDL_FRect;

namespace orb::frontend {

// A picture or text ready to draw on one painter.
struct PaintImage {
  int w = 0, h = 0;
  bool opaque = false;  // every pixel fully opaque: copied without blending
  SDL_Texture* texture = nullptr;  // renderer painter
  SDL_Surface* surface = nullptr;  // memory painter: for modulated and scaled blits
  SDL_Surface* rle = nullptr;      // memory painter: the fast copy for plain blits
  SDL_Surface* flipped[3] = {};    // memory painter: made when first drawn flipped
};

struct Tint {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  bool plain() const { return r == 255 && g == 255 && b == 255 && a == 255; }
};

class Painter {
 public:
  virtual ~Painter() = default;
  // Makes an image from an ARGB8888 surface (the caller keeps the surface).
  virtual PaintImage* Make(SDL_Surface* argb) = 0;
  virtual void Free(PaintImage* image) = 0;
  // flip: SDL_RendererFlip bits.
  virtual void Draw(PaintImage& image, const SDL_Rect& src, const SDL_FRect& dst, Tint tint, int flip) = 0;
  virtual void Fill(const SDL_FRect& rect, Tint colour) = 0;
  virtual void Outline(const SDL_FRect& rect, Tint colour) = 0;
  // nullptr = the whole canvas.
  virtual void SetClip(const SDL_Rect* clip) = 0;
};

class RendererPainter final : public Painter {
 public:
  explicit RendererPainter(SDL_Renderer* renderer) : renderer_(renderer) {}
  PaintImage* Make(SDL_Surface* argb) override;
  void Free(PaintImage* image) override;
  void Draw(PaintImage& image, const SDL_Rect& src, const SDL_FRect& dst, Tint tint, int flip) override;
  void Fill(const SDL_FRect& rect, Tint colour) override;
  void Outline(const SDL_FRect& rect, Tint colour) override;
  void SetClip(const SDL_Rect* clip) override;

 private:
  SDL_Renderer* renderer_;
};

// Draws into an ARGB8888 surface that stays opaque (cleared by its owner).
class SurfacePainter final : public Painter {
 public:
  explicit SurfacePainter(SDL_Surface* target) : target_(target) {}
  PaintImage* Make(SDL_Surface* argb) override;
  void Free(PaintImage* image) override;
  void Draw(PaintImage& image, const SDL_Rect& src, const SDL_FRect& dst, Tint tint, int flip) override;
  void Fill(const SDL_FRect& rect, Tint colour) override;
  void Outline(const SDL_FRect& rect, Tint colour) override;
  void SetClip(const SDL_Rect* clip) override;

 private:
  SDL_Surface* target_;
};

}  // namespace orb::frontend
