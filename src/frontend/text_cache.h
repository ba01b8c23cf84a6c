#pragma once
// Laid-out text as textures of one renderer, for one language: its faces
// (the language's own first, then fallbacks for characters it lacks), the
// engine's line breaking, shrinking to fit, outlines. Entries are keyed by
// everything that changes the pixels; a label that shows the same text every
// frame costs one hash lookup, and text nobody draws any more is dropped
// after a while (a score counting up makes a new entry per value). Internal
// to the front end.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frontend/fonts.h"

typedef struct _TTF_Font TTF_Font;

namespace orb::frontend {

class Painter;
struct PaintImage;

struct TextStyle {
  int size = 28;
  uint32_t rgb = 0;   // 0xRRGGBB; opacity is applied when drawing
  bool wrap = false;  // break lines to fit `width`; '\n' always breaks
  int width = 0;      // the label's box, in the label's own pixels
  int height = 0;
  int minSize = 0;  // above 0: shrink down to this size until the text fits the box
  int align = 0;    // 0 left, 1 centre, 2 right (lines within the block)
  int outline = 0;
  uint32_t outlineRgba = 0;
  bool operator==(const TextStyle&) const = default;
};

// What a text becomes at a style: its size after shrinking and its lines.
struct TextFit {
  int size = 0;
  std::vector<std::string> lines;
  int width = 0, height = 0;  // of the drawn block, outline included
  bool fits = true;           // inside the box (always true without a box to fit)
  int ascent = 0, lineHeight = 0, pitch = 0;  // of the faces the text uses
};

class TextCache {
 public:
  TextCache(Painter& painter, std::vector<FontFace> faces, std::string languageTag);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // False when no font file could be opened.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::vector<FontFace>& faces() const { return faces_; }

  // The laid-out text; nullptr for empty text.
  PaintImage* Get(std::string_view text, const TextStyle& style);
  // The layout Get draws, without drawing it.
  TextFit Fit(std::string_view text, const TextStyle& style);
  // Which face draws a character: its index in faces(), or -1 when none has
  // it and it would show as the missing-glyph box.
  int FaceFor(char32_t c);
  // The family name of a face ("Noto Sans CJK JP").
  std::string FaceFamily(int face);

  // Width in pixels of one line of text at a font size, each run in its own
  // face (0 when it cannot tell).
  float Measure(std::string_view text, int size);

  void EndFrame();

 private:
  struct Entry {
    std::string text;
    TextStyle style;
    PaintImage* image = nullptr;
    uint64_t lastUsed = 0;
  };
  struct Run {
    int face;
    std::string text;
  };
  TTF_Font* Font(int face, int size, int outline);
  std::vector<Run> Runs(std::string_view text);
  TextFit Layout(std::string_view text, const TextStyle& style, int size);
  PaintImage* Render(std::string_view text, const TextStyle& style);

  Painter& painter_;
  std::vector<FontFace> faces_;
  std::string language_;
  std::string error_;
  bool ttfInit_ = false;
  std::map<std::tuple<int, int, int>, TTF_Font*> fonts_;  // (face, size, outline)
  std::unordered_map<char32_t, int> faceOf_;
  std::unordered_map<uint64_t, Entry> entries_;
  std::string scratch_;  // NUL-terminated copy for SDL_ttf, reused
  uint64_t frame_ = 0;
};

}  // namespace orb::frontend
