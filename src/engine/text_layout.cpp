#include "engine/text_layout.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace orb::engine {

namespace {

// How a character takes part in line breaking.
enum class Brk : unsigned char {
  Space,      // breaks after; hangs at the end of a line
  Open,       // opening bracket or quote: no break after
  Close,      // closing bracket, punctuation, small kana, prolonged mark: no break before
  Infix,      // , . : ; between Latin pieces: no break either side of a Latin neighbour
  Prefix,     // + $ ¥ # before a number: no break after
  Joiner,     // - and / between words: no break before, a break after when a letter follows
  Word,       // Latin letters, digits and other symbols: runs stay whole
  Combining,  // marks that belong to the character before: no break before
  Ideo,       // kana, kanji, hanzi, hangul, full-width forms: breaks either side
};

// The script of a character, for the weight of a break between two of them.
enum class Script : unsigned char { Other, Hira, Kata, Han, Wide, CjkPunct };

struct CharInfo {
  Brk brk;
  Script script;
};

bool In(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

bool IsSmallKana(char32_t c) {
  switch (c) {
    case U'ぁ': case U'ぃ': case U'ぅ': case U'ぇ': case U'ぉ': case U'っ': case U'ゃ': case U'ゅ': case U'ょ':
    case U'ゎ': case U'ゕ': case U'ゖ':
    case U'ァ': case U'ィ': case U'ゥ': case U'ェ': case U'ォ': case U'ッ': case U'ャ': case U'ュ': case U'ョ':
    case U'ヮ': case U'ヵ': case U'ヶ':
      return true;
    default:
      return In(c, 0x31F0, 0x31FF) || In(c, 0xFF67, 0xFF6F);  // katakana phonetic extensions, half-width small
  }
}

CharInfo Classify(char32_t c) {
  if (c == U' ' || c == U'\t' || c == U'\r') return {Brk::Space, Script::Other};
  if (In(c, 0x0300, 0x036F) || In(c, 0x1AB0, 0x1AFF) || In(c, 0x1DC0, 0x1DFF) || In(c, 0x20D0, 0x20FF) ||
      In(c, 0xFE00, 0xFE0F) || In(c, 0xFE20, 0xFE2F) || c == 0x200D || In(c, 0xE0100, 0xE01EF) || c == 0x3099 ||
      c == 0x309A)
    return {Brk::Combining, Script::Other};
  // Half-width voiced marks follow their kana like combining marks.
  if (c == 0xFF9E || c == 0xFF9F) return {Brk::Close, Script::Kata};
  if (c < 0x80) {
    switch (c) {
      case U'(': case U'[': case U'{': return {Brk::Open, Script::Other};
      case U')': case U']': case U'}': case U'!': case U'?': case U'%': return {Brk::Close, Script::Other};
      case U',': case U'.': case U':': case U';': return {Brk::Infix, Script::Other};
      case U'+': case U'$': case U'#': case U'\\': return {Brk::Prefix, Script::Other};
      case U'-': case U'/': return {Brk::Joiner, Script::Other};
      default: return {Brk::Word, Script::Other};
    }
  }
  switch (c) {
    // Opening brackets and quotes.
    case U'（': case U'［': case U'｛': case U'〔': case U'〈': case U'《': case U'「': case U'『': case U'【':
    case U'〘': case U'〖': case U'〝': case U'‘': case U'“': case U'｟': case U'｢': case U'«':
      return {Brk::Open, Script::CjkPunct};
    // Closing brackets, quotes and punctuation.
    case U'）': case U'］': case U'｝': case U'〕': case U'〉': case U'》': case U'」': case U'』': case U'】':
    case U'〙': case U'〗': case U'〟': case U'’': case U'”': case U'｠': case U'｣': case U'»':
    case U'、': case U'。': case U'，': case U'．': case U'・': case U'：': case U'；': case U'？': case U'！':
    case U'‥': case U'…': case U'｡': case U'､': case U'･': case U'％': case U'‰': case U'℃': case U'°':
    case U'〜': case U'～': case U'‐': case U'゠': case U'–': case U'／':
      return {Brk::Close, Script::CjkPunct};
    case U'ー': case U'ゝ': case U'ゞ': case U'ヽ': case U'ヾ': case U'ｰ':
      return {Brk::Close, c == U'ゝ' || c == U'ゞ' ? Script::Hira : Script::Kata};
    case U'々': case U'〻':
      return {Brk::Close, Script::Han};
    case U'゛': case U'゜':
      return {Brk::Close, Script::Hira};
    case U'＋': case U'＄': case U'￥': case U'＃': case U'¥': case U'£': case U'€':
      return {Brk::Prefix, Script::Wide};
    default:
      break;
  }
  if (IsSmallKana(c)) return {Brk::Close, In(c, 0x3041, 0x309F) ? Script::Hira : Script::Kata};
  if (In(c, 0x3041, 0x309F)) return {Brk::Ideo, Script::Hira};
  if (In(c, 0x30A0, 0x30FF) || In(c, 0xFF66, 0xFF9D)) return {Brk::Ideo, Script::Kata};
  if (In(c, 0x4E00, 0x9FFF) || In(c, 0x3400, 0x4DBF) || In(c, 0xF900, 0xFAFF) || In(c, 0x20000, 0x3FFFF) ||
      c == U'〆' || c == U'〇')
    return {Brk::Ideo, Script::Han};
  if (In(c, 0x1100, 0x11FF) || In(c, 0x2E80, 0x2FFF) || In(c, 0x3000, 0x303F) || In(c, 0x3130, 0x318F) ||
      In(c, 0x3200, 0x33FF) || In(c, 0xAC00, 0xD7AF) || In(c, 0xFF00, 0xFFEF) || In(c, 0x1F000, 0x1FAFF))
    return {Brk::Ideo, Script::Wide};
  return {Brk::Word, Script::Other};
}

// Weights of break points, in em² (the unit of the unevenness of lines).
// Two lines that differ by d em from an even split cost 2d² more than the
// even split, so a weight of 20 is worth about three em of unevenness.
constexpr float kBest = 0;           // after punctuation, at a space
constexpr float kGood = 1.5f;        // between words of different scripts
constexpr float kFair = 8;           // inside a run of kanji or hiragana
constexpr float kPoor = 14;          // a particle or okurigana pushed onto the next line
constexpr float kBad = 40;           // inside a katakana word
constexpr float kInBrackets = 20;    // added inside brackets: "(B, G, P)" stays on one line
constexpr float kLastResort = 4000;  // inside a Latin word or a number

bool IsClosingBracket(char32_t c) {
  switch (c) {
    case U')': case U']': case U'}': case U'）': case U'］': case U'｝': case U'〕': case U'〉': case U'》':
    case U'」': case U'』': case U'】': case U'〙': case U'〗': case U'〟': case U'’': case U'”': case U'｠':
    case U'｣': case U'»':
      return true;
    default:
      return false;
  }
}

// Whether kana and kanji runs are weighed as Japanese: in Japanese, and in
// English, where CJK text can only be a Japanese label left untranslated.
bool Japanese(std::string_view lang) { return lang.substr(0, 2) != "zh"; }

// The weight of a break between a character of `a` and the next of `b`, or
// nothing where no break may fall.
std::optional<float> BreakWeight(CharInfo a, char32_t ac, CharInfo b, char32_t bc, bool japanese) {
  if (b.brk == Brk::Combining || b.brk == Brk::Space) return std::nullopt;
  if (a.brk == Brk::Space) {
    if (b.brk == Brk::Close || b.brk == Brk::Infix) return std::nullopt;
    return kBest;
  }
  if (b.brk == Brk::Close || b.brk == Brk::Infix) return std::nullopt;
  if (a.brk == Brk::Open || a.brk == Brk::Prefix) return std::nullopt;
  const bool aLatin = a.script == Script::Other, bLatin = b.script == Script::Other;
  if (b.brk == Brk::Joiner) return std::nullopt;
  if (aLatin && bLatin) {
    if (b.brk == Brk::Open) return std::nullopt;  // f(x)
    if (a.brk == Brk::Joiner) {
      // "Stone-lantern" may break after the hyphen; "-3" and "1/2" may not.
      if (bc >= U'0' && bc <= U'9') return std::nullopt;
      return b.brk == Brk::Word ? std::optional<float>(kGood) : std::nullopt;
    }
    if (b.brk == Brk::Prefix && a.brk == Brk::Close) return kGood;
    return std::nullopt;  // one word, one number
  }
  // From here on one side is CJK (or a CJK bracket).
  // A particle right after a closing bracket belongs to it: "(青,緑,紫)を", "「…」を".
  const bool particleAfterBracket = japanese && b.script == Script::Hira && IsClosingBracket(ac);
  if (a.script == Script::CjkPunct && a.brk == Brk::Close) return particleAfterBracket ? kPoor : kBest;
  if (b.brk == Brk::Open) return kGood;
  if (a.brk == Brk::Close && aLatin) return particleAfterBracket ? kPoor : kGood;
  if (aLatin || bLatin) {
    // "1张票", "3秒": a number and its counter belong together.
    if (aLatin && b.script == Script::Han) return kFair;
    return kGood;
  }
  if (!japanese) {
    // Chinese has no spaces and no kana to show where words end.
    return kFair;
  }
  const Script x = a.script, y = b.script;
  if (x == Script::Kata && y == Script::Kata) return kBad;
  if ((x == Script::Han || x == Script::Kata) && y == Script::Hira) return kPoor;
  if (x == Script::Han && y == Script::Han) return kFair;
  if (x == Script::Hira && y == Script::Hira) return kFair;
  return kGood;
}

struct Piece {
  size_t begin, end;     // content bytes
  size_t spaceEnd;       // trailing spaces run to here
  float width = 0;       // content
  float spaceWidth = 0;  // trailing spaces
  float breakAfter = 0;  // weight of a line break after this piece
};

// The pieces of one paragraph (no newline inside), between allowed breaks.
std::vector<Piece> Pieces(std::string_view text, size_t begin, size_t end, bool japanese) {
  std::vector<Piece> out;
  size_t i = begin, pieceBegin = begin, spaceStart = begin;
  bool inSpaces = false, any = false;
  int depth = 0;                             // brackets open at this point
  CharInfo prev{Brk::Space, Script::Other};  // the last character that is not a space
  char32_t prevChar = U' ';
  while (i < end) {
    const size_t at = i;
    const char32_t c = NextCodePoint(text, i);
    const CharInfo info = Classify(c);
    if (info.brk == Brk::Space) {
      if (!inSpaces) spaceStart = at;
      inSpaces = true;
      continue;
    }
    if (any) {
      std::optional<float> w;
      if (inSpaces) {
        // Spaces before a character that may not start a line stay inside the piece.
        if (info.brk != Brk::Close && info.brk != Brk::Infix && info.brk != Brk::Combining) w = kBest;
      } else {
        w = BreakWeight(prev, prevChar, info, c, japanese);
      }
      if (w) {
        if (depth > 0) *w += kInBrackets;
        out.push_back({pieceBegin, inSpaces ? spaceStart : at, at, 0, 0, *w});
        pieceBegin = at;
      }
    }
    inSpaces = false;
    any = true;
    prev = info;
    prevChar = c;
    if (info.brk == Brk::Open) ++depth;
    else if (depth > 0 && IsClosingBracket(c)) --depth;
  }
  out.push_back({pieceBegin, inSpaces && any ? spaceStart : end, end, 0, 0, 0});
  return out;
}

// One piece per character cluster (a character and the marks on it).
std::vector<Piece> SplitClusters(std::string_view text, const Piece& p) {
  std::vector<Piece> out;
  size_t i = p.begin;
  size_t start = p.begin;
  bool first = true;
  while (i < p.end) {
    const size_t at = i;
    const char32_t c = NextCodePoint(text, i);
    if (!first && Classify(c).brk != Brk::Combining) {
      out.push_back({start, at, at, 0, 0, kLastResort});
      start = at;
    }
    first = false;
  }
  out.push_back({start, p.end, p.spaceEnd, 0, 0, p.breakAfter});
  return out;
}

void LayParagraph(std::string_view text, size_t begin, size_t end, float maxWidth, const MeasureText& measure,
                  const LineBreakStyle& style, TextLayout& out) {
  if (begin == end) {
    out.lines.push_back({begin, end, 0});
    return;
  }
  const bool japanese = Japanese(style.language);
  std::vector<Piece> pieces;
  for (Piece& p : Pieces(text, begin, end, japanese)) {
    p.width = measure(text.substr(p.begin, p.end - p.begin));
    if (maxWidth > 0 && p.width > maxWidth && SplitClusters(text, p).size() > 1) {
      out.splitWord = true;
      for (Piece& q : SplitClusters(text, p)) {
        q.width = measure(text.substr(q.begin, q.end - q.begin));
        pieces.push_back(q);
      }
    } else {
      pieces.push_back(p);
    }
  }
  for (Piece& p : pieces)
    p.spaceWidth = p.spaceEnd > p.end ? measure(text.substr(p.end, p.spaceEnd - p.end)) : 0;
  const size_t m = pieces.size();

  auto emit = [&](size_t from, size_t to) {  // pieces [from, to]
    float w = 0;
    for (size_t k = from; k <= to; ++k) w += pieces[k].width + (k < to ? pieces[k].spaceWidth : 0);
    out.lines.push_back({pieces[from].begin, pieces[to].end, w});
    out.widest = std::max(out.widest, w);
  };
  if (maxWidth <= 0) {
    emit(0, m - 1);
    return;
  }

  // The fewest lines: filling each line as far as it goes.
  int fewest = 1;
  float filled = 0;
  for (const Piece& p : pieces) {
    if (filled > 0 && filled + p.width > maxWidth) {
      ++fewest;
      filled = 0;
    }
    filled += p.width + p.spaceWidth;
  }
  if (fewest == 1) {
    emit(0, m - 1);
    return;
  }

  // Among the layouts with that many lines, the one whose break points and
  // line lengths cost least. Short texts weigh the last line too, which
  // balances them; long ones leave it free.
  const bool balance = fewest <= 4;
  const float em = std::max(1.f, style.em);
  const float inf = std::numeric_limits<float>::infinity();
  const int L = fewest;
  // cost[l][j]: pieces 0..j laid in l + 1 lines, the last ending with piece j.
  std::vector<std::vector<float>> cost(L, std::vector<float>(m, inf));
  std::vector<std::vector<int>> from(L, std::vector<int>(m, -1));
  // A paragraph's lines may end short at a good break: unevenness weighs a
  // quarter there of what it weighs in a short label.
  const float evenness = balance ? 1.f : 0.25f;
  auto lineCost = [&](float w, bool last) {
    const float slack = (maxWidth - w) / em;
    // A paragraph's last line may be short, but not a word or two on its own.
    if (last && !balance) return w < maxWidth / 3 ? evenness * slack * slack : 0.f;
    return evenness * slack * slack;
  };
  for (size_t j = 0; j < m; ++j) {
    // Line from piece i to j, for every i from which it still fits.
    float w = 0;
    for (size_t i = j + 1; i-- > 0;) {
      w += pieces[i].width + (i < j ? pieces[i].spaceWidth : 0);
      const bool single = i == j;
      if (w > maxWidth && !single) break;
      const bool last = j == m - 1;
      const float here = lineCost(std::min(w, maxWidth), last) + (last ? 0 : pieces[j].breakAfter);
      if (i == 0) {
        if (here < cost[0][j]) cost[0][j] = here, from[0][j] = -1;
        continue;
      }
      for (int l = 1; l < L; ++l) {
        const float before = cost[l - 1][i - 1];
        if (before == inf) continue;
        if (before + here < cost[l][j]) cost[l][j] = before + here, from[l][j] = static_cast<int>(i - 1);
      }
    }
  }
  int lines = L - 1;
  if (cost[lines][m - 1] == inf) {
    // Cannot happen with the greedy count above, but never lose text over it.
    emit(0, m - 1);
    return;
  }
  std::vector<std::pair<size_t, size_t>> spans;
  for (int j = static_cast<int>(m - 1); j >= 0 && lines >= 0; --lines) {
    const int i = from[lines][j];
    spans.push_back({static_cast<size_t>(i + 1), static_cast<size_t>(j)});
    j = i;
  }
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) emit(it->first, it->second);
}

}  // namespace

char32_t NextCodePoint(std::string_view s, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  int n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = n == 1 ? c : c & (0x7F >> n);
  for (int k = 1; k < n; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  i += n;
  return cp;
}

TextLayout BreakLines(std::string_view text, float maxWidth, const MeasureText& measure, const LineBreakStyle& style) {
  TextLayout out;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    const size_t end = nl == std::string_view::npos ? text.size() : nl;
    LayParagraph(text, start, end, maxWidth, measure, style, out);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

}  // namespace orb::engine
