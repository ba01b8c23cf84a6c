/*
 * Draws images, filled rectangles and outlines, within a clip, either through an SDL renderer or
 * straight into a surface in memory. Make turns a surface into a PaintImage, Draw may then use it
 * repeatedly, and Free releases it; an image belongs to the kind of painter that made it, because
 * each fills in different fields. Make measures once whether an image is opaque, and Draw uses
 * that to switch blending off. The memory painter changes settings on the image's own surfaces
 * while drawing and puts them back afterwards, since its quick path relies on them being neutral.
 */
#include "frontend/painter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace orb::frontend {

namespace {

// Expects 32-bit pixels with alpha in the top byte, as in ARGB8888. It stops at the first pixel
// that is not opaque.
bool AllOpaque(const SDL_Surface* s) {
  for (int y = 0; y < s->h; ++y) {
    // The pitch is in bytes and may be more than four times the width, so rows are found by bytes
    // and only then read as pixels.
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + static_cast<size_t>(y) * s->pitch);
    for (int x = 0; x < s->w; ++x)
      if ((row[x] >> 24) != 0xff) return false;
  }
  return true;
}

// Whole pixels covered by a rectangle, edges rounded the same way for
// neighbours so that tiles meet without gaps or overlaps.
SDL_Rect Pixels(const SDL_FRect& r) {
  const int x0 = static_cast<int>(std::lround(r.x)), y0 = static_cast<int>(std::lround(r.y));
  // The size is the distance between rounded edges, not a rounded size. With x 10.4 and w 10.4 the
  // edges are 10 and 21, so the width is 11 and a neighbour starting at 20.8 begins at 21;
  // rounding the width alone would give 10 and leave a gap.
  return SDL_Rect{x0, y0, static_cast<int>(std::lround(r.x + r.w)) - x0, static_cast<int>(std::lround(r.y + r.h)) - y0};
}

// Returns a new surface that the caller must free, or null when it cannot be made. Both flip bits
// may be set together.
SDL_Surface* Flip(const SDL_Surface* s, int flip) {
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, s->w, s->h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  for (int y = 0; y < s->h; ++y) {
    const int sy = (flip & SDL_FLIP_VERTICAL) ? s->h - 1 - y : y;
    const auto* from = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + static_cast<size_t>(sy) * s->pitch);
    auto* to = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + static_cast<size_t>(y) * out->pitch);
    for (int x = 0; x < s->w; ++x) to[x] = from[(flip & SDL_FLIP_HORIZONTAL) ? s->w - 1 - x : x];
  }
  // The plain blit in SurfacePainter::Draw sets no mode for translucent images, so a flipped copy
  // must already be set to blend.
  SDL_SetSurfaceBlendMode(out, SDL_BLENDMODE_BLEND);
  return out;
}

}  // namespace

// ---------------------------------------------------------------- renderer

PaintImage* RendererPainter::Make(SDL_Surface* argb) {
  SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer_, argb);
  if (!tex) return nullptr;
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
  auto* img = new PaintImage;
  img->w = argb->w;
  img->h = argb->h;
  img->opaque = AllOpaque(argb);
  img->texture = tex;
  return img;
}

// Has to run while the renderer still exists, because SDL destroys a renderer's textures along
// with it.
void RendererPainter::Free(PaintImage* image) {
  if (!image) return;
  SDL_DestroyTexture(image->texture);
  delete image;
}

void RendererPainter::Draw(PaintImage& image, const SDL_Rect& src, const SDL_FRect& dst, Tint tint, int flip) {
  // Tint and blend mode stay on the texture, so each draw sets them all and nothing needs
  // restoring.
  SDL_SetTextureColorMod(image.texture, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(image.texture, tint.a);
  // An opaque image still has to blend when the tint's alpha is below 255.
  SDL_SetTextureBlendMode(image.texture, image.opaque && tint.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  if (flip == SDL_FLIP_NONE) SDL_RenderCopyF(renderer_, image.texture, &src, &dst);
  else SDL_RenderCopyExF(renderer_, image.texture, &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
}

void RendererPainter::Fill(const SDL_FRect& rect, Tint c) {
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  SDL_RenderFillRectF(renderer_, &rect);
}

void RendererPainter::Outline(const SDL_FRect& rect, Tint c) {
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  SDL_RenderDrawRectF(renderer_, &rect);
}

void RendererPainter::SetClip(const SDL_Rect* clip) { SDL_RenderSetClipRect(renderer_, clip); }

// ---------------------------------------------------------------- memory surface

PaintImage* SurfacePainter::Make(SDL_Surface* argb) {
  // Converts even when the format already matches: the image needs a surface of its own, as the
  // caller keeps argb.
  SDL_Surface* plain = SDL_ConvertSurfaceFormat(argb, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!plain) return nullptr;
  auto* img = new PaintImage;
  img->w = plain->w;
  img->h = plain->h;
  img->opaque = AllOpaque(plain);
  img->surface = plain;
  SDL_SetSurfaceBlendMode(plain, SDL_BLENDMODE_BLEND);
  if (!img->opaque) {
    // Run-length encoding skips transparent runs and copies opaque ones; only
    // the translucent pixels are blended. It cannot modulate, hence two copies.
    img->rle = SDL_ConvertSurfaceFormat(argb, SDL_PIXELFORMAT_ARGB8888, 0);
    // Failing to make this copy is not an error; Draw then uses the ordinary surface.
    if (img->rle) {
      SDL_SetSurfaceBlendMode(img->rle, SDL_BLENDMODE_BLEND);
      SDL_SetSurfaceRLE(img->rle, 1);
    }
  }
  return img;
}

void SurfacePainter::Free(PaintImage* image) {
  if (!image) return;
  SDL_FreeSurface(image->surface);
  SDL_FreeSurface(image->rle);
  // SDL_FreeSurface accepts null, so flips that were never drawn need no test.
  for (SDL_Surface* f : image->flipped) SDL_FreeSurface(f);
  delete image;
}

void SurfacePainter::Draw(PaintImage& image, const SDL_Rect& src, const SDL_FRect& dst, Tint tint, int flip) {
  SDL_Rect d = Pixels(dst);
  // A rectangle can round away to nothing: 0.4 wide at x 0 has both edges at 0.
  if (d.w <= 0 || d.h <= 0 || !image.surface) return;
  SDL_Surface* s = image.surface;
  SDL_Rect sr = src;
  if (flip != SDL_FLIP_NONE) {
    // Flip values 1, 2 and 3 use slots 0, 1 and 2. The reference stores a new copy in the image,
    // where later draws find it and Free releases it.
    SDL_Surface*& f = image.flipped[flip - 1];
    if (!f) f = Flip(image.surface, flip);
    if (!f) return;
    s = f;
    // The source rectangle moves to its mirrored place: in an image 100 wide, x 10 and width 20
    // become x 100 - 10 - 20 = 70.
    if (flip & SDL_FLIP_HORIZONTAL) sr.x = image.w - src.x - src.w;
    if (flip & SDL_FLIP_VERTICAL) sr.y = image.h - src.y - src.h;
  }
  const bool unscaled = d.w == sr.w && d.h == sr.h;
  if (unscaled && tint.plain()) {
    if (image.opaque) {
      SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
      SDL_BlitSurface(s, &sr, target_, &d);
      SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
    } else {
      // The run-length copy exists only for the unflipped picture.
      SDL_BlitSurface(flip == SDL_FLIP_NONE && image.rle ? image.rle : s, &sr, target_, &d);
    }
    return;
  }
  SDL_SetSurfaceColorMod(s, tint.r, tint.g, tint.b);
  SDL_SetSurfaceAlphaMod(s, tint.a);
  SDL_SetSurfaceBlendMode(s, image.opaque && tint.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  if (unscaled) SDL_BlitSurface(s, &sr, target_, &d);
  else SDL_BlitScaled(s, &sr, target_, &d);
  // Back to neutral, or the next plain draw, which sets no tint, would come out in this one.
  SDL_SetSurfaceColorMod(s, 255, 255, 255);
  SDL_SetSurfaceAlphaMod(s, 255);
  SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
}

void SurfacePainter::Fill(const SDL_FRect& rect, Tint c) {
  SDL_Rect d = Pixels(rect);
  SDL_Rect r;
  // The loop below writes to memory directly, so cutting the rectangle to the clip is what keeps
  // it inside the surface.
  if (c.a == 0 || !SDL_IntersectRect(&d, &target_->clip_rect, &r)) return;
  if (c.a == 255) {
    SDL_FillRect(target_, &r, SDL_MapRGB(target_->format, c.r, c.g, c.b));
    return;
  }
  // The canvas stays opaque, so blending is the colour channels only.
  const Uint32 a = c.a, ia = 255 - a;
  // Adding 127 makes the division by 255 round to nearest. Colour 201 at alpha 128 over 100 gives
  // (25728 + 127 + 12700) / 255 = 151, where plain truncation gives 150. The largest sum, 65025 +
  // 127, still gives 255, so a channel cannot spill into the next.
  const Uint32 sr = c.r * a + 127, sg = c.g * a + 127, sb = c.b * a + 127;
  for (int y = r.y; y < r.y + r.h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(target_->pixels) + static_cast<size_t>(y) * target_->pitch);
    for (int x = r.x; x < r.x + r.w; ++x) {
      const Uint32 p = row[x];
      const Uint32 pr = (sr + ((p >> 16) & 0xff) * ia) / 255;
      const Uint32 pg = (sg + ((p >> 8) & 0xff) * ia) / 255;
      const Uint32 pb = (sb + (p & 0xff) * ia) / 255;
      row[x] = 0xff000000u | (pr << 16) | (pg << 8) | pb;
    }
  }
}

void SurfacePainter::Outline(const SDL_FRect& rect, Tint c) {
  if (rect.w < 1 || rect.h < 1) return;
  Fill({rect.x, rect.y, rect.w, 1}, c);
  Fill({rect.x, rect.y + rect.h - 1, rect.w, 1}, c);
  // The sides leave out the first and last row, so a translucent colour is not blended twice at
  // the corners: a 10 by 6 outline has sides 4 high. At height 2 nothing is left of them and Fill
  // draws nothing.
  Fill({rect.x, rect.y + 1, 1, rect.h - 2}, c);
  Fill({rect.x + rect.w - 1, rect.y + 1, 1, rect.h - 2}, c);
}

// Blits obey this clip by themselves; Fill reads it back from the target.
void SurfacePainter::SetClip(const SDL_Rect* clip) { SDL_SetClipRect(target_, clip); }

}  // namespace orb::frontend
