#include "frontend/text_cache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

#include "frontend/painter.h"

namespace orb::frontend {

namespace {

constexpr uint64_t kEvictAfterFrames = 120;
constexpr uint64_t kSweepFrames = 60;
constexpr int kMinSize = 4, kMaxSize = 300;

uint64_t Mix(uint64_t h, uint64_t v) {
  // FNV-1a over the bytes of v.
  for (int i = 0; i < 8; ++i) {
    h ^= (v >> (i * 8)) & 0xff;
    h *= 0x100000001b3ull;
  }
  return h;
}

uint64_t HashKey(std::string_view text, const TextStyle& s) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  h = Mix(h, static_cast<uint64_t>(s.size) | (static_cast<uint64_t>(s.rgb) << 32));
  h = Mix(h, static_cast<uint64_t>(static_cast<uint32_t>(s.wrapWidth)) | (static_cast<uint64_t>(s.align) << 32));
  h = Mix(h, static_cast<uint64_t>(s.outline) | (static_cast<uint64_t>(s.outlineRgba) << 32));
  return h;
}

SDL_Color ToColor(uint32_t rgb, uint8_t a) {
  return SDL_Color{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), a};
}

}  // namespace

TextCache::TextCache(Painter& painter, std::string fontFile) : painter_(painter), fontFile_(std::move(fontFile)) {
  if (TTF_Init() != 0) {
    error_ = std::string("the text library cannot start: ") + TTF_GetError();
    return;
  }
  ttfInit_ = true;
  if (fontFile_.empty()) {
    error_ = "no font file";
  } else if (!Font(28, 0)) {
    error_ = "the font file \"" + fontFile_ + "\" cannot be opened: " + TTF_GetError();
  }
}

TextCache::~TextCache() {
  for (auto& [k, e] : entries_) painter_.Free(e.image);
  for (auto& [k, f] : fonts_)
    if (f) TTF_CloseFont(f);
  if (ttfInit_) TTF_Quit();
}

TTF_Font* TextCache::Font(int size, int outline) {
  auto key = std::make_pair(size, outline);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  // Face 0 of the WenQuanYi collection is the proportional Micro Hei.
  TTF_Font* f = fontFile_.empty() ? nullptr : TTF_OpenFontIndex(fontFile_.c_str(), size, 0);
  if (f && outline > 0) TTF_SetFontOutline(f, outline);
  fonts_[key] = f;
  return f;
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
  const int size = std::clamp(style.size, kMinSize, kMaxSize);
  TTF_Font* font = Font(size, 0);
  if (!font) return nullptr;
  scratch_.assign(text);
  // Messages end their lines with "\r\n"; the carriage return has no glyph.
  std::erase(scratch_, '\r');
  const int align = style.align == 1 ? TTF_WRAPPED_ALIGN_CENTER : style.align == 2 ? TTF_WRAPPED_ALIGN_RIGHT : TTF_WRAPPED_ALIGN_LEFT;
  TTF_SetFontWrappedAlign(font, align);
  // The wrapped renderer also honours '\n' when the wrap width is 0.
  SDL_Surface* fill = TTF_RenderUTF8_Blended_Wrapped(font, scratch_.c_str(), ToColor(style.rgb, 255),
                                                     static_cast<Uint32>(std::max(0, style.wrapWidth)));
  if (!fill) return nullptr;
  SDL_Surface* out = fill;
  if (style.outline > 0) {
    if (TTF_Font* of = Font(size, style.outline)) {
      TTF_SetFontWrappedAlign(of, align);
      const int wrap = style.wrapWidth > 0 ? style.wrapWidth + 2 * style.outline : 0;
      SDL_Surface* ring = TTF_RenderUTF8_Blended_Wrapped(
          of, scratch_.c_str(), ToColor(style.outlineRgba >> 8, static_cast<uint8_t>(style.outlineRgba)), wrap);
      if (ring) {
        // The outline glyphs are the fill glyphs grown by `outline` on every side.
        SDL_Rect at{style.outline, style.outline, fill->w, fill->h};
        SDL_SetSurfaceBlendMode(fill, SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(fill, nullptr, ring, &at);
        SDL_FreeSurface(fill);
        out = ring;
      }
    }
  }
  PaintImage* img = painter_.Make(out);
  SDL_FreeSurface(out);
  return img;
}

int TextCache::Measure(std::string_view text, int size) {
  TTF_Font* font = ok() ? Font(std::clamp(size, kMinSize, kMaxSize), 0) : nullptr;
  if (!font || text.empty()) return 0;
  scratch_.assign(text);
  int w = 0, h = 0;
  return TTF_SizeUTF8(font, scratch_.c_str(), &w, &h) == 0 ? w : 0;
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
