#include "frontend/fonts.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <filesystem>

namespace orb::frontend {

namespace {

// Families per language, best first; the last resort comes after them all.
struct Wanted {
  const char* family;
  const char* style;  // "" = the regular face
};
constexpr Wanted kJapanese[] = {{"Noto Sans CJK JP", ""}};
constexpr Wanted kChinese[] = {{"Noto Sans CJK SC", ""}};
// English labels still show the full-width colon of "P：" and any text not
// yet translated, which the Japanese face draws.
constexpr Wanted kEnglish[] = {{"Quicksand", "Bold"}, {"Noto Sans CJK JP", ""}};
constexpr Wanted kLastResort = {"WenQuanYi Micro Hei", ""};

// One letter of each script the game writes: Latin, katakana, hiragana, kanji/hanzi.
constexpr FcChar32 kProbeChars[] = {U'A', U'オ', U'の', U'宝', U'珠'};

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool FamilyIs(FcPattern* font, const char* family) {
  FcChar8* f = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &f) == FcResultMatch; ++i)
    if (std::string_view(reinterpret_cast<const char*>(f)) == family) return true;
  return false;
}

bool CoversGameScripts(FcPattern* font) {
  FcCharSet* cs = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &cs) != FcResultMatch) return false;
  for (FcChar32 c : kProbeChars)
    if (!FcCharSetHasChar(cs, c)) return false;
  return true;
}

FontFace FaceOf(FcPattern* font) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return {};
  int index = 0;
  FcPatternGetInteger(font, FC_INDEX, 0, &index);
  FontFace face{reinterpret_cast<const char*>(file), index};
  return IsFile(face.file) ? face : FontFace{};
}

// fontconfig always answers with *some* font, so an answer is only taken when
// it is the family asked for.
FontFace Match(FcConfig* config, const Wanted& w) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(w.family));
  if (*w.style) FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(w.style));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FontFace found;
  if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
    if (FamilyIs(match, w.family)) found = FaceOf(match);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return found;
}

// Any installed font with Latin, kana and CJK, for a machine with neither
// Noto CJK nor WenQuanYi: a Latin-only font would draw boxes for every
// Japanese label.
FontFace AnyCoveringFont(FcConfig* config) {
  FcPattern* byChars = FcPatternCreate();
  FcCharSet* cs = FcCharSetCreate();
  for (FcChar32 c : kProbeChars) FcCharSetAddChar(cs, c);
  FcPatternAddCharSet(byChars, FC_CHARSET, cs);
  FcConfigSubstitute(config, byChars, FcMatchPattern);
  FcDefaultSubstitute(byChars);
  FcResult result;
  FontFace found;
  if (FcPattern* match = FcFontMatch(config, byChars, &result)) {
    if (CoversGameScripts(match)) found = FaceOf(match);
    FcPatternDestroy(match);
  }
  FcCharSetDestroy(cs);
  FcPatternDestroy(byChars);
  return found;
}

void AddOnce(std::vector<FontFace>& faces, FontFace f) {
  if (f.file.empty()) return;
  for (const FontFace& g : faces)
    if (g == f) return;
  faces.push_back(std::move(f));
}

// Fontconfig's view of the installed fonts, loaded once: loading it reads
// every font folder's cache (about 10 ms), and a start asks for faces
// several times (the check before the window, then each language drawn).
FcConfig* Fonts() {
  // Given back at exit: part of it is reachable only in fontconfig's own
  // encoding, which a leak checker cannot follow.
  struct Loaded {
    FcConfig* config = FcInitLoadConfigAndFonts();
    ~Loaded() {
      if (config) FcConfigDestroy(config);
    }
  };
  static Loaded fonts;
  return fonts.config;
}

}  // namespace

std::vector<FontFace> FindFontFaces(std::string_view languageTag, const std::string& configured, std::string& error) {
  std::vector<FontFace> faces;
  std::string file = configured;
  const char* source = "the settings";
  if (file.empty()) {
    if (const char* env = std::getenv("ORBSHRINE_FONT"); env && *env) {
      file = env;
      source = "ORBSHRINE_FONT";
    }
  }
  if (!file.empty()) {
    if (!IsFile(file)) {
      error = "the font file \"" + file + "\" named by " + source + " does not exist";
      return {};
    }
    faces.push_back({file, 0});
  }

  if (FcConfig* config = Fonts()) {
    const std::string lang = FontLanguage(languageTag);
    auto add = [&](const auto& list) {
      for (const Wanted& w : list) AddOnce(faces, Match(config, w));
    };
    if (lang == "zh") add(kChinese);
    else if (lang == "en") add(kEnglish);
    else add(kJapanese);
    AddOnce(faces, Match(config, kLastResort));
    if (faces.empty()) AddOnce(faces, AnyCoveringFont(config));
  }
  if (faces.empty())
    error =
        "no font with Latin, kana and CJK glyphs was found; install fonts-noto-cjk (or fonts-wqy-microhei) "
        "or set ORBSHRINE_FONT to a font file";
  return faces;
}

}  // namespace orb::frontend
