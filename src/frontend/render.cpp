#include "frontend/render.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "frontend/asset_dir.h"
#include "frontend/fonts.h"
#include "frontend/painter.h"
#include "frontend/picture_cache.h"
#include "frontend/text_cache.h"

namespace orb::frontend {

using engine::Color;
using engine::Node;
using engine::Rect;

namespace {

constexpr int kCanvasW = static_cast<int>(engine::kCanvasWidth);
constexpr int kCanvasH = static_cast<int>(engine::kCanvasHeight);

// A control that cannot be used is drawn with this tint, the look players
// know from every toolkit: a little darker and half transparent.
constexpr float kDisabledShade = 0.78f;
constexpr float kDisabledAlpha = 0.5f;

Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

uint32_t Rgb(const Color& c) {
  return (static_cast<uint32_t>(Byte(c.r)) << 16) | (static_cast<uint32_t>(Byte(c.g)) << 8) | Byte(c.b);
}

bool IsControl(const Node& n) { return n.button || n.toggle || n.slider || n.dropdown || n.input; }

bool Interactable(const Node& n) {
  if (n.button) return n.button->interactable;
  if (n.toggle) return n.toggle->interactable;
  if (n.slider) return n.slider->interactable;
  if (n.dropdown) return n.dropdown->interactable;
  if (n.input) return n.input->interactable;
  return true;
}

// What of an object shows. Drawing and the record of what a frame drew
// (DrawnParts) must agree on it, so both ask here.
struct Shows {
  // A button with a picture of its own for the disabled state shows that, undimmed.
  bool ownDisabledLook;
  bool dim;  // drawn dimmed: a disabled control, or inside one
  bool image, text, clip;
  bool any() const { return image || text || clip; }
};

Shows WhatShows(const Node& n, bool dimmedParent) {
  Shows s;
  s.ownDisabledLook = n.button && !n.button->interactable && !n.button->disabledPicture.empty();
  s.dim = IsControl(n) ? !Interactable(n) && !s.ownDisabledLook : dimmedParent;
  s.image = n.image && n.image->color.a * n.animAlpha > 0;
  s.text = n.text && !n.text->text.empty() && n.text->color.a * n.animAlpha > 0;
  s.clip = n.clipChildren && n.parent();
  return s;
}

// Flipped objects (negative scale) have a negative width or height.
Rect Normalised(Rect r, SDL_RendererFlip& flip) {
  int f = SDL_FLIP_NONE;
  if (r.w < 0) {
    r.x += r.w;
    r.w = -r.w;
    f |= SDL_FLIP_HORIZONTAL;
  }
  if (r.h < 0) {
    r.y += r.h;
    r.h = -r.h;
    f |= SDL_FLIP_VERTICAL;
  }
  flip = static_cast<SDL_RendererFlip>(f);
  return r;
}

bool Overlaps(const Rect& r, const SDL_Rect& c) {
  return r.x < c.x + c.w && r.x + r.w > c.x && r.y < c.y + c.h && r.y + r.h > c.y;
}

// A picture kept in its author's aspect: centred in the rectangle, as large as fits.
void FitAspect(Rect& d, float aspect) {
  if (d.w / d.h > aspect) {
    const float w = d.h * aspect;
    d.x += (d.w - w) / 2;
    d.w = w;
  } else {
    const float h = d.w / aspect;
    d.y += (d.h - h) / 2;
    d.h = h;
  }
}

// The clip an object sets for its children inside `outer`, or none when
// nothing of them could show.
std::optional<SDL_Rect> ChildClip(const Rect& rect, const SDL_Rect& outer) {
  SDL_RendererFlip unused;
  const Rect r = Normalised(rect, unused);
  const int x0 = static_cast<int>(std::lround(r.x)), y0 = static_cast<int>(std::lround(r.y));
  SDL_Rect c{x0, y0, static_cast<int>(std::lround(r.x + r.w)) - x0, static_cast<int>(std::lround(r.y + r.h)) - y0};
  SDL_Rect inter;
  if (!SDL_IntersectRect(&c, &outer, &inter)) return std::nullopt;
  return inter;
}

// Mirrors CanvasRenderer::Impl::DrawNode and DrawImage: every picture a draw
// would ask for, at the canvas pixels it would ask for, inside the same clips
// (an object drawn on top keeps the clip it stands in). Only a hint for
// making rasters ahead: what it misses is made when drawn.
struct PictureWalk {
  // 0: nothing to make ahead for that picture (not an SVG, not found).
  std::function<float(const std::string& path)> aspect;
  std::function<void(const std::string& path, int w, int h)> want;
  std::vector<SDL_Rect> clips;

  SDL_Rect Clip() const { return clips.empty() ? SDL_Rect{0, 0, kCanvasW, kCanvasH} : clips.back(); }

  void Walk(const Node& n, bool onTop) {
    if (!n.activeSelf()) return;
    if (n.drawOnTop && !onTop) {
      std::vector<SDL_Rect> saved = clips;
      if (!clips.empty()) clips = {clips.back()};
      Walk(n, true);
      clips = std::move(saved);
      return;
    }
    const Shows shows = WhatShows(n, false);
    const bool clip = shows.clip;
    if (!shows.image && !clip) {
      for (const auto& child : n.children()) Walk(*child, onTop);
      return;
    }
    const Rect rect = n.WorldRect();
    if (shows.image) Picture(n, rect, shows.ownDisabledLook ? n.button->disabledPicture : n.image->path);
    if (clip) {
      const std::optional<SDL_Rect> inner = ChildClip(rect, Clip());
      if (!inner) return;
      clips.push_back(*inner);
    }
    for (const auto& child : n.children()) Walk(*child, onTop);
    if (clip) clips.pop_back();
  }

  void Picture(const Node& n, const Rect& rect, const std::string& path) {
    const engine::ImagePart& im = *n.image;
    SDL_RendererFlip flip;
    Rect d = Normalised(rect, flip);
    if (path.empty() || im.fillAmount <= 0 || d.w < 0.5f || d.h < 0.5f || Byte(im.color.a * n.animAlpha) == 0 ||
        !Overlaps(d, Clip()))
      return;
    const float a = aspect(path);
    if (a <= 0) return;
    if (im.preserveAspect) FitAspect(d, a);
    want(path, static_cast<int>(std::lround(d.w)), static_cast<int>(std::lround(d.h)));
  }
};

}  // namespace

struct CanvasRenderer::Impl {
  Impl(std::unique_ptr<Painter> p, const RenderConfig& config)
      : painter(std::move(p)), pictures(*painter, OpenPictureFiles(config)), fontPath(config.fontPath) {
    IMG_Init(IMG_INIT_PNG);
    // Japanese is the game's first language: without its fonts nothing can be read.
    UseLanguage("ja");
    if (error.empty() && !text->ok()) error = text->error();
    clips.reserve(16);
  }

  // The text cache of a language, made the first time it is drawn.
  void UseLanguage(const std::string& tag) {
    const std::string lang = FontLanguage(tag);
    auto& slot = texts[lang];
    if (!slot) {
      std::string fontError;
      std::vector<FontFace> faces = FindFontFaces(lang, fontPath, fontError);
      slot = std::make_unique<TextCache>(*painter, std::move(faces), lang);
      if (!fontError.empty() && !slot->ok()) error = fontError;
    }
    text = slot.get();
  }

  void DrawNode(const Node& n, bool dim);
  void DrawImage(const Node& n, const Rect& rect, bool dim, const std::string* picture = nullptr);
  void DrawText(const Node& n, const Rect& rect, bool dim);
  TextStyle StyleOf(const Node& n, const Rect& r, float sx, float sy, bool dim);
  PaintImage* PlaceText(const Node& n, const Rect& rect, bool dim, SDL_FRect& dst);
  void DrawCaret(const Node& input);
  // Starts every raster the frame will need on the workers (at its first missing one).
  void WantFrame();
  SDL_Rect CurrentClip() const { return clips.empty() ? SDL_Rect{0, 0, kCanvasW, kCanvasH} : clips.back(); }

  std::unique_ptr<Painter> painter;  // before the caches: they free into it
  PictureCache pictures;
  std::string fontPath;
  std::map<std::string, std::unique_ptr<TextCache>> texts;  // by FontLanguage
  TextCache* text = nullptr;  // the current language's
  std::string error;
  std::vector<SDL_Rect> clips;
  // Objects drawn over the rest of their screen, with the clip they stand in.
  struct OnTop {
    const Node* node;
    bool dim;
    bool clipped;
    SDL_Rect clip;
  };
  std::vector<OnTop> onTop;
  bool drawingOnTop = false;
  const Node* root = nullptr;
  const Node* overlay = nullptr;  // drawn after the root, when it is
  bool wanted = false;            // this frame's rasters were asked for ahead
  void DrawOnTop();
  // Back to the frame's own limit: all the canvas, or the part being redrawn.
  void ResetClip() {
    clips.clear();
    if (region) clips.push_back(*region);
    painter->SetClip(clips.empty() ? nullptr : &clips.back());
  }
  const Node* focus = nullptr;
  bool caretOn = false;
  std::optional<SDL_Rect> region;  // the part of the canvas this frame redraws (none: all of it)
};

void CanvasRenderer::Impl::DrawNode(const Node& n, bool dim) {
  if (!n.activeSelf()) return;
  if (n.drawOnTop && !drawingOnTop) {
    onTop.push_back({&n, dim, !clips.empty(), CurrentClip()});
    return;
  }
  // Parts that would not show are skipped before any layout is computed.
  const Shows shows = WhatShows(n, dim);
  dim = shows.dim;
  const bool clip = shows.clip;
  if (shows.any()) {
    const Rect rect = n.WorldRect();
    if (shows.image) DrawImage(n, rect, dim, shows.ownDisabledLook ? &n.button->disabledPicture : nullptr);
    if (shows.text) DrawText(n, rect, dim);
    if (clip) {
      const std::optional<SDL_Rect> inter = ChildClip(rect, CurrentClip());
      if (!inter) {
        if (&n == focus && n.input) DrawCaret(n);
        return;  // nothing of the children could show
      }
      clips.push_back(*inter);
      painter->SetClip(&clips.back());
    }
  }
  for (const auto& child : n.children()) {
    DrawNode(*child, dim);
    if (&n == root) DrawOnTop();
  }
  if (clip) {
    clips.pop_back();
    painter->SetClip(clips.empty() ? nullptr : &clips.back());
  }
  if (&n == focus && n.input) DrawCaret(n);
}

void CanvasRenderer::Impl::WantFrame() {
  wanted = true;
  PictureWalk walk;
  walk.aspect = [this](const std::string& path) {
    PictureCache::Picture* p = pictures.Find(path);
    return p ? PictureCache::Aspect(*p) : 0.f;
  };
  walk.want = [this](const std::string& path, int w, int h) { pictures.Want(path, w, h); };
  for (const Node* top : {root, overlay}) {
    if (!top) continue;
    walk.clips.clear();
    if (region) walk.clips.push_back(*region);
    walk.Walk(*top, false);
  }
}

void CanvasRenderer::Impl::DrawOnTop() {
  if (onTop.empty()) return;
  drawingOnTop = true;
  for (const OnTop& o : onTop) {
    if (o.clipped) {
      clips = {o.clip};
      painter->SetClip(&clips.back());
    } else {
      ResetClip();
    }
    DrawNode(*o.node, o.dim);
  }
  onTop.clear();
  ResetClip();
  drawingOnTop = false;
}

void CanvasRenderer::Impl::DrawImage(const Node& n, const Rect& rect, bool dim, const std::string* picture) {
  const engine::ImagePart& im = *n.image;
  Color c = im.color;
  c.a *= n.animAlpha;
  if (dim) {
    c.r *= kDisabledShade;
    c.g *= kDisabledShade;
    c.b *= kDisabledShade;
    c.a *= kDisabledAlpha;
  }
  const float fill = std::clamp(im.fillAmount, 0.f, 1.f);
  SDL_RendererFlip flip;
  Rect d = Normalised(rect, flip);
  if (fill <= 0 || d.w < 0.5f || d.h < 0.5f || Byte(c.a) == 0 || !Overlaps(d, CurrentClip())) return;

  const Tint tint{Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)};
  const std::string& path = picture ? *picture : im.path;
  if (path.empty()) {
    painter->Fill(SDL_FRect{d.x, d.y, d.w * fill, d.h}, tint);
    return;
  }
  PictureCache::Picture* pic = pictures.Find(path);
  if (!pic) {
    // A hole in the content must be visible, not a crash or a silent gap.
    painter->Outline(SDL_FRect{d.x, d.y, d.w, d.h}, Tint{255, 0, 255, 255});
    return;
  }
  if (im.preserveAspect) FitAspect(d, PictureCache::Aspect(*pic));
  // Whole canvas pixels keep 1:1 copies crisp (and on the fast path).
  d.x = std::round(d.x);
  d.y = std::round(d.y);
  const int w = static_cast<int>(std::lround(d.w)), h = static_cast<int>(std::lround(d.h));
  // The first picture of the frame that must be rasterised: all the others
  // are started on the workers before it is made.
  if (!wanted && pictures.Needs(*pic, w, h)) WantFrame();
  PaintImage* img = pictures.Image(*pic, w, h);
  if (!img) return;
  const SDL_Rect src{0, 0, std::max(1, static_cast<int>(std::lround(img->w * fill))), img->h};
  painter->Draw(*img, src, SDL_FRect{d.x, d.y, d.w * fill, d.h}, tint, flip);
}

TextStyle CanvasRenderer::Impl::StyleOf(const Node& n, const Rect& r, float sx, float sy, bool dim) {
  const engine::TextPart& t = *n.text;
  Color c = t.color;
  if (dim) {
    c.r *= kDisabledShade;
    c.g *= kDisabledShade;
    c.b *= kDisabledShade;
  }
  // Text is laid out at its own size and scaled with the object, so a label
  // that pops (scale tween) keeps one texture instead of one per frame.
  TextStyle style;
  style.size = t.fontSize;
  style.rgb = Rgb(c);
  style.wrap = t.wrap;
  style.minSize = t.minFontSize;
  // The box matters only to text that wraps or shrinks; other text keeps one
  // cache entry whatever the size of its object.
  if (t.wrap || t.minFontSize > 0) {
    style.width = std::max(1, static_cast<int>(std::lround(r.w / sx)));
    if (t.minFontSize > 0 || t.wrap) style.height = std::max(1, static_cast<int>(std::lround(r.h / sy)));
  }
  style.align = static_cast<int>(t.align);
  style.outline = std::max(0, t.outline);
  if (style.outline > 0) style.outlineRgba = (Rgb(t.outlineColor) << 8) | Byte(t.outlineColor.a);
  return style;
}

PaintImage* CanvasRenderer::Impl::PlaceText(const Node& n, const Rect& rect, bool dim, SDL_FRect& dst) {
  const engine::TextPart& t = *n.text;
  const engine::Vec2 s = n.WorldScale();
  const float sx = std::fabs(s.x), sy = std::fabs(s.y);
  if (sx < 1e-4f || sy < 1e-4f) return nullptr;
  SDL_RendererFlip unused;
  const Rect r = Normalised(rect, unused);
  PaintImage* img = text->Get(t.text, StyleOf(n, r, sx, sy, dim));
  if (!img) return nullptr;
  dst.w = img->w * sx;
  dst.h = img->h * sy;
  switch (t.align) {
    case engine::HAlign::Left: dst.x = r.x; break;
    case engine::HAlign::Center: dst.x = r.x + (r.w - dst.w) / 2; break;
    case engine::HAlign::Right: dst.x = r.x + r.w - dst.w; break;
  }
  switch (t.valign) {
    case engine::VAlign::Top: dst.y = r.y; break;
    case engine::VAlign::Middle: dst.y = r.y + (r.h - dst.h) / 2; break;
    case engine::VAlign::Bottom: dst.y = r.y + r.h - dst.h; break;
  }
  dst.x = std::round(dst.x);
  dst.y = std::round(dst.y);
  return img;
}

void CanvasRenderer::Impl::DrawText(const Node& n, const Rect& rect, bool dim) {
  if (!text->ok()) return;
  float a = n.text->color.a * n.animAlpha * (dim ? kDisabledAlpha : 1.f);
  if (Byte(a) == 0) return;
  SDL_FRect dst;
  PaintImage* img = PlaceText(n, rect, dim, dst);
  if (!img) return;
  if (!Overlaps(Rect{dst.x, dst.y, dst.w, dst.h}, CurrentClip())) return;
  painter->Draw(*img, SDL_Rect{0, 0, img->w, img->h}, dst, Tint{255, 255, 255, Byte(a)}, SDL_FLIP_NONE);
}

void CanvasRenderer::Impl::DrawCaret(const Node& input) {
  SDL_FRect caret{0, 0, 2, 0};
  Color c{0.1f, 0.1f, 0.1f, 1};
  const Node* t = input.Child("Text");
  const engine::InputPart& in = *input.input;
  if (t && t->activeSelf() && t->text) {
    const engine::TextPart& tp = *t->text;
    c = tp.color;
    SDL_RendererFlip unused;
    const Rect r = Normalised(t->WorldRect(), unused);
    const float sx = std::fabs(t->WorldScale().x);
    const float lineH = tp.fontSize * std::fabs(t->WorldScale().y) * 1.15f;
    SDL_FRect box;
    if (!tp.text.empty() && text->ok() && PlaceText(*t, r, false, box)) {
      caret.h = std::min(lineH, box.h);
      caret.y = box.y + box.h - caret.h;
      // A one-line field: the caret, the selection and what an input method
      // composes sit where their text begins.
      auto xAt = [&](size_t bytes) {
        return box.x + text->Measure(std::string_view(tp.text).substr(0, std::min(bytes, tp.text.size())), tp.fontSize) * sx;
      };
      const bool oneLine = !tp.wrap && tp.text.find('\n') == std::string::npos;
      caret.x = oneLine ? xAt(in.shownCaret) : box.x + box.w + 1;
      if (oneLine && in.shownSelTo > in.shownSelFrom) {
        const float x0 = xAt(in.shownSelFrom), x1 = xAt(in.shownSelTo);
        painter->Fill(SDL_FRect{x0, caret.y, x1 - x0, caret.h}, Tint{60, 120, 220, 90});
      }
      if (oneLine && in.shownCompTo > in.shownCompFrom) {
        const float x0 = xAt(in.shownCompFrom), x1 = xAt(in.shownCompTo);
        painter->Fill(SDL_FRect{x0, caret.y + caret.h - 2, x1 - x0, 2}, Tint{Byte(c.r), Byte(c.g), Byte(c.b), 255});
      }
    } else {
      caret.x = tp.align == engine::HAlign::Left ? r.x + 1 : tp.align == engine::HAlign::Center ? r.x + r.w / 2 : r.x + r.w - 3;
      caret.h = lineH;
      caret.y = tp.valign == engine::VAlign::Top ? r.y : tp.valign == engine::VAlign::Middle ? r.y + (r.h - lineH) / 2 : r.y + r.h - lineH;
    }
  } else {
    SDL_RendererFlip unused;
    const Rect r = Normalised(input.WorldRect(), unused);
    caret = SDL_FRect{r.x + 8, r.y + r.h * 0.2f, 2, r.h * 0.6f};
  }
  if (caretOn) painter->Fill(caret, Tint{Byte(c.r), Byte(c.g), Byte(c.b), 255});
}

CanvasRenderer::CanvasRenderer(SDL_Renderer* renderer, const RenderConfig& config)
    : impl_(std::make_unique<Impl>(std::make_unique<RendererPainter>(renderer), config)) {}

CanvasRenderer::CanvasRenderer(SDL_Surface* target, const RenderConfig& config)
    : impl_(std::make_unique<Impl>(std::make_unique<SurfacePainter>(target), config)) {}

CanvasRenderer::~CanvasRenderer() = default;

bool CanvasRenderer::ok() const { return impl_->error.empty(); }
const std::string& CanvasRenderer::error() const { return impl_->error; }

void CanvasRenderer::Draw(const engine::Scene& scene, bool withOverlay, const SDL_Rect* region) {
  Impl& m = *impl_;
  engine::App& app = scene.app();
  m.UseLanguage(app.textLanguage());
  m.focus = app.focusedInput();
  m.caretOn = std::fmod(app.realtimeSinceStartup(), 1.0) < 0.5;
  m.onTop.clear();
  m.region = region ? std::optional<SDL_Rect>(*region) : std::nullopt;
  m.ResetClip();
  m.root = &scene.root();
  m.overlay = withOverlay ? &app.overlay() : nullptr;
  m.wanted = false;
  m.DrawNode(scene.root(), false);
  m.DrawOnTop();
  if (withOverlay) {
    m.ResetClip();
    m.DrawNode(app.overlay(), false);
    m.DrawOnTop();
  }
  m.pictures.EndFrame();
  for (auto& [lang, cache] : m.texts) cache->EndFrame();
  for (const auto& w : m.pictures.TakeWarnings()) app.Log(engine::LogLevel::Warning, w);
}

std::shared_ptr<PictureFiles> OpenPictureFiles(const RenderConfig& config) {
  if (config.pictures) return config.pictures;
  return std::make_shared<PictureFiles>(config.assetDir.empty() ? FindAssetDir() : config.assetDir, config.cacheDir,
                                        PictureFiles::DefaultThreads());
}

void WantPictures(const engine::Scene& scene, PictureFiles& files) {
  PictureWalk walk;
  walk.aspect = [&files](const std::string& path) {
    std::string problem;
    const PictureFile* f = files.Open(path, problem);
    return f && f->svg ? static_cast<float>(f->nativeW) / static_cast<float>(f->nativeH) : 0.f;
  };
  walk.want = [&files](const std::string& path, int w, int h) { files.WantDrawn(path, w, h); };
  walk.Walk(scene.root(), false);
  walk.clips.clear();
  walk.Walk(scene.app().overlay(), false);
}

LabelLayout CanvasRenderer::Layout(const engine::Node& label) {
  LabelLayout out;
  Impl& m = *impl_;
  if (!label.text || label.text->text.empty()) return out;
  if (const engine::Scene* s = label.scene()) m.UseLanguage(s->app().textLanguage());
  if (!m.text->ok()) return out;
  const engine::Vec2 sc = label.WorldScale();
  const float sx = std::fabs(sc.x), sy = std::fabs(sc.y);
  SDL_RendererFlip unused;
  const Rect r = Normalised(label.WorldRect(), unused);
  const TextStyle style = m.StyleOf(label, r, std::max(sx, 1e-4f), std::max(sy, 1e-4f), false);
  const TextFit fit = m.text->Fit(label.text->text, style);
  out.fontSize = fit.size;
  out.lines = fit.lines;
  out.width = static_cast<int>(std::lround(fit.width * sx));
  out.height = static_cast<int>(std::lround(fit.height * sy));
  // Against the whole rectangle, also for labels that neither wrap nor shrink.
  TextStyle boxed = style;
  boxed.width = std::max(1, static_cast<int>(std::lround(r.w / std::max(sx, 1e-4f))));
  boxed.height = std::max(1, static_cast<int>(std::lround(r.h / std::max(sy, 1e-4f))));
  boxed.minSize = fit.size;
  boxed.size = fit.size;
  out.fits = m.text->Fit(label.text->text, boxed).fits;
  return out;
}

std::optional<std::array<int, 4>> CanvasRenderer::TextBox(const engine::Node& label, bool dim) {
  Impl& m = *impl_;
  if (!label.text || label.text->text.empty()) return std::nullopt;
  if (const engine::Scene* s = label.scene()) m.UseLanguage(s->app().textLanguage());
  if (!m.text->ok()) return std::nullopt;
  SDL_FRect d;
  if (!m.PlaceText(label, label.WorldRect(), dim, d)) return std::nullopt;
  // A pixel of margin: the scaled copy may touch the pixels at its edges.
  const int x0 = static_cast<int>(std::floor(d.x)) - 1, y0 = static_cast<int>(std::floor(d.y)) - 1;
  const int x1 = static_cast<int>(std::ceil(d.x + d.w)) + 1, y1 = static_cast<int>(std::ceil(d.y + d.h)) + 1;
  return std::array<int, 4>{x0, y0, x1 - x0, y1 - y0};
}

// ---------------------------------------------------------------- fingerprint

namespace {

struct Fingerprint {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  void Mix(uint64_t v) {
    v *= 0xFF51AFD7ED558CCDull;
    h ^= v ^ (v >> 29);
    h *= 0xC4CEB9FE1A85EC53ull;
  }
  template <class T>
  void Add(const T& v) {
    Mix(static_cast<uint64_t>(v));
  }
  void Text(const std::string& s) { Mix(std::hash<std::string>{}(s)); }
  void Tint(const Color& c) {
    Mix((static_cast<uint64_t>(Byte(c.r)) << 24) | (static_cast<uint64_t>(Byte(c.g)) << 16) |
        (static_cast<uint64_t>(Byte(c.b)) << 8) | Byte(c.a));
  }
  // What the painter makes of a rectangle: whole pixels.
  void Box(const Rect& r) {
    Mix(static_cast<uint64_t>(std::lround(r.x)) << 32 ^ static_cast<uint64_t>(std::lround(r.y)));
    Mix(static_cast<uint64_t>(std::lround(r.w)) << 32 ^ static_cast<uint64_t>(std::lround(r.h)));
  }
};

// `world` and `scale` are the node's WorldRect and WorldScale, worked out
// from its parent's on the way down.
void Sign(const Node& n, const Rect& world, engine::Vec2 scale, bool dim, const Node* focus,
          std::vector<DrawnPart>& out) {
  if (!n.activeSelf()) return;
  const Shows shows = WhatShows(n, dim);
  dim = shows.dim;
  if (shows.any()) {
    Fingerprint f;
    f.Box(world);
    f.Add(dim);
    f.Add(n.drawOnTop);
    f.Add(Byte(n.animAlpha));
    if (shows.image) {
      const engine::ImagePart& im = *n.image;
      f.Text(shows.ownDisabledLook ? n.button->disabledPicture : im.path);
      f.Tint(im.color);
      f.Add(std::lround(std::clamp(im.fillAmount, 0.f, 1.f) * 4096));
      f.Add(im.preserveAspect);
    }
    if (shows.text) {
      const engine::TextPart& t = *n.text;
      f.Text(t.text);
      f.Tint(t.color);
      f.Add(t.fontSize);
      f.Add(t.align);
      f.Add(t.valign);
      f.Add(t.wrap);
      f.Add(t.outline);
      f.Tint(t.outlineColor);
      f.Add(std::lround(scale.x * 1024));
      f.Add(std::lround(scale.y * 1024));
    }
    f.Add(shows.clip);
    SDL_RendererFlip unused;
    const Rect r = Normalised(world, unused);
    // A pixel of margin: edges are rounded as the painter rounds them.
    const int x0 = static_cast<int>(std::floor(r.x)) - 1, y0 = static_cast<int>(std::floor(r.y)) - 1;
    const int x1 = static_cast<int>(std::ceil(r.x + r.w)) + 1, y1 = static_cast<int>(std::ceil(r.y + r.h)) + 1;
    out.push_back({&n, f.h, x0, y0, x1 - x0, y1 - y0, !shows.text && !shows.clip, dim});
  }
  for (const auto& child : n.children())
    if (child->activeSelf()) Sign(*child, child->WorldRectIn(world, scale), child->WorldScaleIn(scale), dim, focus, out);
  if (&n == focus) out.push_back({&n, 1, 0, 0, 0, 0, false});
}

}  // namespace

void DrawnParts(const engine::Scene& scene, std::vector<DrawnPart>& out) {
  out.clear();
  const engine::App& app = scene.app();
  const Node* focus = app.focusedInput();
  Sign(scene.root(), scene.root().WorldRect(), scene.root().WorldScale(), false, focus, out);
  // What the platform shows on top (an ad, a notice) is part of the picture.
  Sign(app.overlay(), app.overlay().WorldRect(), app.overlay().WorldScale(), false, focus, out);
  // Labels are laid out in the App's text language.
  Fingerprint lang;
  lang.Text(std::string(app.textLanguage()));
  out.push_back({nullptr, lang.h, 0, 0, 0, 0, false});
  // The caret blinks twice a second.
  if (focus) out.push_back({nullptr, std::fmod(app.realtimeSinceStartup(), 1.0) < 0.5 ? 2u : 3u, 0, 0, 0, 0, false});
}

void DrawnPartsOf(const std::vector<engine::Node*>& nodes, std::vector<DrawnPart>& out) {
  out.clear();
  for (const Node* n : nodes)
    if (n) Sign(*n, n->WorldRect(), n->WorldScale(), false, nullptr, out);
}

uint64_t FrameSignature(const engine::Scene& scene) {
  std::vector<DrawnPart> parts;
  DrawnParts(scene, parts);
  Fingerprint f;
  for (const DrawnPart& p : parts) {
    f.Add(reinterpret_cast<uintptr_t>(p.node));
    f.Add(p.print);
  }
  return f.h;
}

std::optional<std::array<int, 4>> ChangedRegion(const std::vector<DrawnPart>& before,
                                                const std::vector<DrawnPart>& after, const PartExtent& extent) {
  int x0 = kCanvasW, y0 = kCanvasH, x1 = 0, y1 = 0;
  auto grow = [&](int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    x0 = std::min(x0, x), y0 = std::min(y0, y);
    x1 = std::max(x1, x + w), y1 = std::max(y1, y + h);
  };
  // What a part covers on the canvas; false when that is not known.
  auto add = [&](const DrawnPart& p, bool wasShown) {
    grow(p.x, p.y, p.w, p.h);
    if (p.bounded) return true;
    if (!p.node || !extent) return false;
    const auto box = extent(p, wasShown);
    if (!box) return false;
    grow((*box)[0], (*box)[1], (*box)[2], (*box)[3]);
    return true;
  };
  // Objects come and go (an orb appears, a popup ends) while the rest stays
  // in its order: those count by what they covered or will cover. Anything
  // that changed its place among the others means a whole redraw. An object
  // can appear twice (a focused field and its caret), so parts count.
  std::unordered_map<const void*, int> inBefore, inAfter;
  const bool sameNodes = before.size() == after.size() && [&] {
    for (size_t i = 0; i < before.size(); ++i)
      if (before[i].node != after[i].node) return false;
    return true;
  }();
  if (!sameNodes) {
    for (const DrawnPart& p : before) ++inBefore[p.node];
    for (const DrawnPart& p : after) ++inAfter[p.node];
  }
  size_t i = 0, j = 0;
  while (i < before.size() || j < after.size()) {
    if (i < before.size() && j < after.size() && before[i].node == after[j].node) {
      const DrawnPart& a = before[i++];
      const DrawnPart& b = after[j++];
      if (a == b) continue;
      if (!add(a, true) || !add(b, false)) return std::nullopt;
    } else if (i < before.size() && !inAfter.count(before[i].node)) {
      if (!add(before[i++], true)) return std::nullopt;
    } else if (j < after.size() && !inBefore.count(after[j].node)) {
      if (!add(after[j++], false)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, kCanvasW), y1 = std::min(y1, kCanvasH);
  if (x1 <= x0 || y1 <= y0) return std::array<int, 4>{0, 0, 0, 0};
  return std::array<int, 4>{x0, y0, x1 - x0, y1 - y0};
}

// ---------------------------------------------------------------- software canvas

SoftwareCanvas::SoftwareCanvas(const RenderConfig& config) {
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, kCanvasW, kCanvasH, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface_) {
    error_ = std::string("cannot make the canvas surface: ") + SDL_GetError();
    return;
  }
  canvas_ = std::make_unique<CanvasRenderer>(surface_, config);
  if (!canvas_->ok()) error_ = canvas_->error();
}

SoftwareCanvas::~SoftwareCanvas() {
  canvas_.reset();
  if (surface_) SDL_FreeSurface(surface_);
}

void SoftwareCanvas::Draw(const engine::Scene& scene, bool withOverlay) {
  if (!canvas_) return;
  Clear();
  canvas_->Draw(scene, withOverlay);
}

void SoftwareCanvas::Clear() {
  if (!surface_) return;
  SDL_SetClipRect(surface_, nullptr);
  SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
}

namespace {

// The PNG is encoded into memory first: SDL's file writer drops write errors,
// so a full disk would leave a cut-off picture reported as saved.
struct MemoryOut {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
};

SDL_RWops* MemoryWriter(MemoryOut& m) {
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return nullptr;
  rw->hidden.unknown.data1 = &m;
  rw->size = [](SDL_RWops* c) -> Sint64 { return static_cast<Sint64>(static_cast<MemoryOut*>(c->hidden.unknown.data1)->bytes.size()); };
  rw->seek = [](SDL_RWops* c, Sint64 offset, int whence) -> Sint64 {
    auto& o = *static_cast<MemoryOut*>(c->hidden.unknown.data1);
    const Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? static_cast<Sint64>(o.pos)
                                                                         : static_cast<Sint64>(o.bytes.size());
    if (base + offset < 0) return SDL_SetError("seek before the start");
    o.pos = static_cast<size_t>(base + offset);
    return static_cast<Sint64>(o.pos);
  };
  rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  rw->write = [](SDL_RWops* c, const void* p, size_t size, size_t num) -> size_t {
    auto& o = *static_cast<MemoryOut*>(c->hidden.unknown.data1);
    const size_t n = size * num;
    if (o.bytes.size() < o.pos + n) o.bytes.resize(o.pos + n);
    std::memcpy(o.bytes.data() + o.pos, p, n);
    o.pos += n;
    return num;
  };
  rw->close = [](SDL_RWops* c) -> int {
    SDL_FreeRW(c);
    return 0;
  };
  return rw;
}

// Writes the whole file or leaves none behind. A path that is not a regular
// file (a pipe, /dev/stdout) is written as it is and never removed.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data, std::string& error) {
  struct stat st {};
  const bool special = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  int failure = 0;
  for (size_t done = 0; done < data.size() && !failure;) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
    else if (n < 0 && errno != EINTR) failure = errno;
  }
  if (::close(fd) != 0 && !failure && errno != EINTR) failure = errno;
  if (!failure) return true;
  error = "cannot write " + path + ": " + std::strerror(failure);
  if (!special) ::unlink(path.c_str());
  return false;
}

}  // namespace

bool SoftwareCanvas::SavePng(const std::string& path, std::string& error) const {
  if (!surface_) {
    error = error_;
    return false;
  }
  MemoryOut png;
  SDL_RWops* rw = MemoryWriter(png);
  if (!rw || IMG_SavePNG_RW(surface_, rw, 1) != 0) {
    error = "cannot encode " + path + ": " + IMG_GetError();
    return false;
  }
  return WriteWholeFile(path, png.bytes, error);
}

uint32_t SoftwareCanvas::Pixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return 0;
  const auto* row = static_cast<const uint8_t*>(surface_->pixels) + static_cast<size_t>(y) * surface_->pitch;
  return reinterpret_cast<const uint32_t*>(row)[x];
}

bool SaveScreenshot(const engine::Scene& scene, const RenderConfig& config, const std::string& pngPath,
                    std::string& error, bool withOverlay) {
  SoftwareCanvas canvas(config);
  if (!canvas.ok()) {
    error = canvas.error();
    return false;
  }
  canvas.Draw(scene, withOverlay);
  return canvas.SavePng(pngPath, error);
}

}  // namespace orb::frontend
