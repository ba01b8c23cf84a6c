#include "frontend/text_cache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/text_layout.h"
#include "frontend/fnv.h"
#include "frontend/painter.h"

namespace orb::frontend {

namespace {

constexpr uint64_t kEvictAfterFrames = 120;
constexpr uint64_t kSweepFrames = 60;
constexpr int kMinSize = 4, kMaxSize = 300;
// Lines of wrapped text sit this far apart (in em) at most: the CJK faces'
// own line height (1.45 em) leaves labels looking double-spaced.
constexpr float kMaxLinePitch = 1.3f;

uint64_t HashKey(std::string_view text, const TextStyle& s) {
  uint64_t h = Fnv1a(text.data(), text.size());
  h = Fnv1a(h, static_cast<uint64_t>(s.size) | (static_cast<uint64_t>(s.rgb) << 32));
  h = Fnv1a(h, static_cast<uint64_t>(static_cast<uint32_t>(s.width)) | (static_cast<uint64_t>(s.align) << 32));
  h = Fnv1a(h, static_cast<uint64_t>(static_cast<uint32_t>(s.height)) | (static_cast<uint64_t>(s.minSize) << 32) |
                   (static_cast<uint64_t>(s.wrap) << 48));
  h = Fnv1a(h, static_cast<uint64_t>(s.outline) | (static_cast<uint64_t>(s.outlineRgba) << 32));
  return h;
}

SDL_Color ToColor(uint32_t rgb, uint8_t a) {
  return SDL_Color{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), a};
}

bool IsMark(char32_t c) {
  // Marks and joiners belong to the character before them, in its face.
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200D || c == 0x3099 ||
         c == 0x309A || (c >= 0xE0100 && c <= 0xE01EF);
}

// `src` over `dst` at (x, y), both ARGB8888 with straight alpha. SDL's own
// blend darkens the edges of glyphs laid on a transparent surface.
void BlendOver(SDL_Surface* dst, SDL_Surface* src, int x, int y) {
  SDL_Surface* s = src->format->format == SDL_PIXELFORMAT_ARGB8888
                       ? src
                       : SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!s) return;
  SDL_LockSurface(s);
  SDL_LockSurface(dst);
  const int x0 = std::max(0, -x), y0 = std::max(0, -y);
  const int x1 = std::min(s->w, dst->w - x), y1 = std::min(s->h, dst->h - y);
  for (int j = y0; j < y1; ++j) {
    const auto* sp = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + j * s->pitch);
    auto* dp = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) + (j + y) * dst->pitch) + x;
    for (int i = x0; i < x1; ++i) {
      const uint32_t sv = sp[i];
      const uint32_t sa = sv >> 24;
      if (sa == 0) continue;
      const uint32_t dv = dp[i];
      const uint32_t da = dv >> 24;
      if (sa == 255 || da == 0) {
        dp[i] = sv;
        continue;
      }
      const uint32_t keep = da * (255 - sa);  // dst weight, in 1/255²
      const uint32_t oa255 = sa * 255 + keep;  // out alpha, in 1/255²
      auto ch = [&](int shift) {
        const uint32_t sc = (sv >> shift) & 0xff, dc = (dv >> shift) & 0xff;
        return ((sc * sa * 255 + dc * keep) / oa255) & 0xff;
      };
      dp[i] = ((oa255 / 255) << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
    }
  }
  SDL_UnlockSurface(dst);
  SDL_UnlockSurface(s);
  if (s != src) SDL_FreeSurface(s);
}

}  // namespace

TextCache::TextCache(Painter& painter, std::vector<FontFace> faces, std::string languageTag)
    : painter_(painter), faces_(std::move(faces)), language_(std::move(languageTag)) {
  if (TTF_Init() != 0) {
    error_ = std::string("the text library cannot start: ") + TTF_GetError();
    return;
  }
  ttfInit_ = true;
  if (faces_.empty()) {
    error_ = "no font file";
    return;
  }
  // A face that cannot be opened is left out; the first one must open.
  std::vector<FontFace> usable;
  std::string firstError;
  for (size_t i = 0; i < faces_.size(); ++i) {
    TTF_Font* f = TTF_OpenFontIndex(faces_[i].file.c_str(), 28, faces_[i].index);
    if (!f) {
      if (firstError.empty()) firstError = "the font file \"" + faces_[i].file + "\" cannot be opened: " + TTF_GetError();
      continue;
    }
    TTF_CloseFont(f);
    usable.push_back(faces_[i]);
  }
  if (usable.empty() || !(usable.front() == faces_.front())) {
    error_ = firstError;
    return;
  }
  faces_ = std::move(usable);
}

TextCache::~TextCache() {
  for (auto& [k, e] : entries_) painter_.Free(e.image);
  for (auto& [k, f] : fonts_)
    if (f) TTF_CloseFont(f);
  if (ttfInit_) TTF_Quit();
}

TTF_Font* TextCache::Font(int face, int size, int outline) {
  auto key = std::make_tuple(face, size, outline);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  const FontFace& ff = faces_[static_cast<size_t>(face)];
  TTF_Font* f = TTF_OpenFontIndex(ff.file.c_str(), size, ff.index);
  if (f && outline > 0) TTF_SetFontOutline(f, outline);
  fonts_[key] = f;
  return f;
}

int TextCache::FaceFor(char32_t c) {
  if (!ok()) return -1;
  if (auto it = faceOf_.find(c); it != faceOf_.end()) return it->second;
  int found = -1;
  for (int i = 0; i < static_cast<int>(faces_.size()) && found < 0; ++i)
    if (TTF_Font* f = Font(i, 28, 0); f && TTF_GlyphIsProvided32(f, c)) found = i;
  faceOf_[c] = found;
  return found;
}

std::string TextCache::FaceFamily(int face) {
  if (face < 0 || face >= static_cast<int>(faces_.size())) return {};
  TTF_Font* f = Font(face, 28, 0);
  const char* name = f ? TTF_FontFaceFamilyName(f) : nullptr;
  return name ? name : "";
}

std::vector<TextCache::Run> TextCache::Runs(std::string_view text) {
  std::vector<Run> runs;
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const char32_t c = engine::NextCodePoint(text, i);
    int face = -1;
    if (c == U' ' || IsMark(c)) face = runs.empty() ? 0 : runs.back().face;
    else face = std::max(0, FaceFor(c));  // none has it: the first face's box, plainly visible
    if (runs.empty() || runs.back().face != face) runs.push_back({face, {}});
    runs.back().text.append(text.substr(at, i - at));
  }
  return runs;
}

float TextCache::Measure(std::string_view text, int size) {
  float w = 0;
  for (const Run& r : Runs(text)) {
    TTF_Font* f = Font(r.face, size, 0);
    int rw = 0, rh = 0;
    if (f && TTF_SizeUTF8(f, r.text.c_str(), &rw, &rh) == 0) w += static_cast<float>(rw);
  }
  return w;
}

TextFit TextCache::Layout(std::string_view text, const TextStyle& style, int size) {
  TextFit fit;
  fit.size = size;
  const int o = std::max(0, style.outline);
  const float maxWidth = style.wrap && style.width > 0 ? static_cast<float>(std::max(1, style.width - 2 * o)) : 0;
  const engine::TextLayout lay = engine::BreakLines(
      text, maxWidth, [&](std::string_view s) { return Measure(s, size); }, {language_, static_cast<float>(size)});
  for (const engine::TextLine& l : lay.lines) {
    std::string line(text.substr(l.begin, l.end - l.begin));
    // Messages end their lines with "\r\n"; the carriage return has no glyph.
    std::erase(line, '\r');
    fit.lines.push_back(std::move(line));
  }
  // The line box holds the tallest face the text uses (a fallback face may
  // reach higher than the language's own).
  int ascent = 0, descent = 0;
  auto faceMetrics = [&](int face) {
    if (TTF_Font* f = Font(face, size, 0)) {
      ascent = std::max(ascent, TTF_FontAscent(f));
      descent = std::max(descent, -TTF_FontDescent(f));
    }
  };
  faceMetrics(0);
  for (const std::string& line : fit.lines)
    for (const Run& r : Runs(line))
      if (r.face != 0) faceMetrics(r.face);
  const int lineH = std::max(1, ascent + descent);
  const int pitch = std::min(lineH, static_cast<int>(std::lround(kMaxLinePitch * size)));
  fit.ascent = ascent;
  fit.lineHeight = lineH;
  fit.pitch = pitch;
  // Each line measured whole, as it is drawn: the pieces the breaking
  // measured one by one add up a pixel or so short of it.
  float widest = 0;
  for (const std::string& line : fit.lines) widest = std::max(widest, Measure(line, size));
  fit.width = static_cast<int>(std::ceil(widest)) + 2 * o;
  fit.height = (static_cast<int>(fit.lines.size()) - 1) * pitch + lineH + 2 * o;
  if (style.width > 0 && (style.wrap || style.minSize > 0)) {
    fit.fits = fit.width <= style.width + 1 && !lay.splitWord;
    // One line may overhang its box a little (the faces' line height is
    // roomier than their ink); several must stay inside it.
    if (fit.lines.size() > 1 && style.height > 0 && fit.height - pitch / 4 > style.height) fit.fits = false;
  }
  return fit;
}

TextFit TextCache::Fit(std::string_view text, const TextStyle& style) {
  const int size = std::clamp(style.size, kMinSize, kMaxSize);
  TextFit fit = Layout(text, style, size);
  const int lo = std::clamp(style.minSize, kMinSize, size);
  if (fit.fits || style.minSize <= 0 || lo >= size) return fit;
  // The largest size that fits; the smallest allowed when none does.
  TextFit best = Layout(text, style, lo);
  if (!best.fits) return best;
  for (int a = lo + 1, b = size - 1; a <= b;) {
    const int mid = (a + b) / 2;
    TextFit t = Layout(text, style, mid);
    if (t.fits) {
      best = std::move(t);
      a = mid + 1;
    } else {
      b = mid - 1;
    }
  }
  return best;
}

PaintImage* TextCache::Get(std::string_view text, const TextStyle& style) {
  if (text.empty() || !ok()) return nullptr;
  const uint64_t key = HashKey(text, style);
  auto it = entries_.find(key);
  if (it != entries_.end() && it->second.text == text && it->second.style == style) {
    it->second.lastUsed = frame_;
    return it->second.image;
  }
  // A miss, or (rarely) another text with the same hash: render and take the slot.
  Entry e;
  e.text.assign(text);
  e.style = style;
  e.lastUsed = frame_;
  e.image = Render(text, style);
  if (it != entries_.end()) {
    painter_.Free(it->second.image);
    it->second = std::move(e);
  } else {
    it = entries_.emplace(key, std::move(e)).first;
  }
  return it->second.image;
}

PaintImage* TextCache::Render(std::string_view text, const TextStyle& style) {
  const TextFit fit = Fit(text, style);
  const int size = fit.size;
  const int o = std::max(0, style.outline);
  if (!Font(0, size, 0) || fit.width <= 2 * o) return nullptr;
  const int pitch = fit.pitch, ascent = fit.ascent;
  const int blockW = fit.width - 2 * o;

  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, fit.width, fit.height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  SDL_FillRect(out, nullptr, 0);
  const SDL_Color fillColor = ToColor(style.rgb, 255);
  const SDL_Color ringColor = ToColor(style.outlineRgba >> 8, static_cast<uint8_t>(style.outlineRgba));
  // Outlines first, so no run's outline covers the letters of the run before it.
  for (int pass = o > 0 ? 0 : 1; pass < 2; ++pass) {
    for (size_t k = 0; k < fit.lines.size(); ++k) {
      const std::string& line = fit.lines[k];
      float w = Measure(line, size);
      float x = style.align == 1 ? (blockW - w) / 2 : style.align == 2 ? blockW - w : 0;
      const int baseline = static_cast<int>(k) * pitch + ascent;
      for (const Run& r : Runs(line)) {
        TTF_Font* f = Font(r.face, size, 0);
        if (!f) continue;
        int rw = 0, rh = 0;
        TTF_SizeUTF8(f, r.text.c_str(), &rw, &rh);
        const bool blank = r.text.find_first_not_of(' ') == std::string::npos;
        if (!blank) {
          // Runs of another face share the line's baseline.
          const int top = baseline - TTF_FontAscent(f);
          const int ix = static_cast<int>(std::lround(x));
          scratch_.assign(r.text);
          if (pass == 0) {
            if (TTF_Font* of = Font(r.face, size, o)) {
              if (SDL_Surface* ring = TTF_RenderUTF8_Blended(of, scratch_.c_str(), ringColor)) {
                BlendOver(out, ring, ix, top);
                SDL_FreeSurface(ring);
              }
            }
          } else if (SDL_Surface* glyphs = TTF_RenderUTF8_Blended(f, scratch_.c_str(), fillColor)) {
            BlendOver(out, glyphs, ix + o, top + o);
            SDL_FreeSurface(glyphs);
          }
        }
        x += static_cast<float>(rw);
      }
    }
  }
  PaintImage* img = painter_.Make(out);
  SDL_FreeSurface(out);
  return img;
}

void TextCache::EndFrame() {
  ++frame_;
  if (frame_ % kSweepFrames != 0) return;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.lastUsed + kEvictAfterFrames < frame_) {
      painter_.Free(it->second.image);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace orb::frontend
