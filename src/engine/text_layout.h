#pragma once
// Where the lines of a label break. Every label of every screen goes through
// here, so the rules are the ones readers of each language expect:
//
// - Japanese and Chinese may break between characters, but a line never
//   starts with closing brackets, punctuation, small kana, the prolonged sound
//   mark or an iteration mark, and never ends with an opening bracket.
// - A run of Latin letters or digits ("1,000", "Lv.100", "P:+10") stays whole;
//   Latin text breaks at spaces (and after a hyphen or slash between words).
// - Among the allowed breaks some are better than others: after punctuation,
//   between a particle and the next word, before a bracket. Splitting a
//   katakana word ("ポ / イント") or a kanji compound costs the most.
// - Short texts (up to four lines) get balanced lines, so a label never
//   leaves one kana alone on its last line; longer paragraphs fill each line
//   and leave the last one ragged, though not down to a word or two.
// - A single word wider than the line is split between characters, as a last
//   resort, and the layout says so (a shrinking label takes a smaller size).
//
// The widths come from the caller (the front end measures with the real
// fonts; tests use a fixed-pitch measure), so this needs no font library.
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace orb::engine {

// Width in pixels of a piece of UTF-8 text without line breaks.
using MeasureText = std::function<float(std::string_view)>;

struct TextLine {
  size_t begin = 0, end = 0;  // byte range in the text; trailing spaces and the newline excluded
  float width = 0;
};

struct TextLayout {
  std::vector<TextLine> lines;
  float widest = 0;
  bool splitWord = false;  // a word had to be broken between characters to fit
};

struct LineBreakStyle {
  // BCP 47 language of the text ("ja", "zh-Hans", "en"): Japanese and
  // Chinese weigh breaks inside runs of one script differently.
  std::string_view language = "ja";
  // The font size in pixels: the unit in which uneven lines are weighed
  // against poor break points.
  float em = 28;
};

// Lays `text` out in lines no wider than `maxWidth`; 0 or less breaks only at
// newlines. Always at least one line (empty for empty text).
TextLayout BreakLines(std::string_view text, float maxWidth, const MeasureText& measure, const LineBreakStyle& style = {});

// Decodes one code point at `i` (advancing it); malformed bytes read as U+FFFD.
char32_t NextCodePoint(std::string_view s, size_t& i);

}  // namespace orb::engine
