#pragma once
// Laid-out text as textures of one renderer, keyed by everything that changes
// the pixels: the text, font size, colour, wrap width, alignment and outline.
// A label that shows the same text every frame costs one hash lookup; text
// nobody draws any more is dropped after a while (a score counting up makes a
// new entry per value). Internal to the front end.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

typedef struct _TTF_Font TTF_Font;

namespace orb::frontend {

class Painter;
struct PaintImage;

struct TextStyle {
  int size = 28;
  uint32_t rgb = 0;  // 0xRRGGBB; opacity is applied when drawing
  int wrapWidth = 0;  // 0 = break only at newlines
  int align = 0;      // 0 left, 1 centre, 2 right (lines of wrapped text)
  int outline = 0;
  uint32_t outlineRgba = 0;
  bool operator==(const TextStyle&) const = default;
};

class TextCache {
 public:
  TextCache(Painter& painter, std::string fontFile);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // False when the font file could not be opened.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // The laid-out text; nullptr for empty text.
  PaintImage* Get(std::string_view text, const TextStyle& style);

  // Width in pixels of one line of text at a font size (0 when it cannot tell).
  int Measure(std::string_view text, int size);

  void EndFrame();

 private:
  struct Entry {
    std::string text;
    TextStyle style;
    PaintImage* image = nullptr;
    uint64_t lastUsed = 0;
  };
  TTF_Font* Font(int size, int outline);
  PaintImage* Render(std::string_view text, const TextStyle& style);

  Painter& painter_;
  std::string fontFile_;
  std::string error_;
  bool ttfInit_ = false;
  std::map<std::pair<int, int>, TTF_Font*> fonts_;  // (size, outline)
  std::unordered_map<uint64_t, Entry> entries_;
  std::string scratch_;  // NUL-terminated copy for SDL_ttf, reused
  uint64_t frame_ = 0;
};

}  // namespace orb::frontend
