#include "frontend/fonts.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace orb::frontend {

namespace {

constexpr const char* kFamily = "WenQuanYi Micro Hei";
// One letter of each script the game writes: Latin, katakana, hiragana, kanji/hanzi.
constexpr FcChar32 kProbeChars[] = {U'A', U'オ', U'の', U'宝', U'珠'};

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool FamilyMatches(FcPattern* font) {
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i)
    if (std::string_view(reinterpret_cast<const char*>(family)) == kFamily) return true;
  return false;
}

bool CoversGameScripts(FcPattern* font) {
  FcCharSet* cs = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &cs) != FcResultMatch) return false;
  for (FcChar32 c : kProbeChars)
    if (!FcCharSetHasChar(cs, c)) return false;
  return true;
}

std::string FileOf(FcPattern* font) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return {};
  std::string path = reinterpret_cast<const char*>(file);
  return IsFile(path) ? path : std::string();
}

// fontconfig always answers with *some* font, so the answer is only taken
// when it is the family asked for or at least covers every script we need;
// a Latin-only fallback would draw boxes for every Japanese label.
std::string AskFontconfig() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return {};
  std::string found;

  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFamily));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
    if (FamilyMatches(match) || CoversGameScripts(match)) found = FileOf(match);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);

  if (found.empty()) {
    FcPattern* byChars = FcPatternCreate();
    FcCharSet* cs = FcCharSetCreate();
    for (FcChar32 c : kProbeChars) FcCharSetAddChar(cs, c);
    FcPatternAddCharSet(byChars, FC_CHARSET, cs);
    FcConfigSubstitute(config, byChars, FcMatchPattern);
    FcDefaultSubstitute(byChars);
    if (FcPattern* match = FcFontMatch(config, byChars, &result)) {
      if (CoversGameScripts(match)) found = FileOf(match);
      FcPatternDestroy(match);
    }
    FcCharSetDestroy(cs);
    FcPatternDestroy(byChars);
  }
  FcConfigDestroy(config);
  return found;
}

}  // namespace

std::string FindFont(const std::string& configured, std::string& error) {
  if (!configured.empty()) {
    if (IsFile(configured)) return configured;
    error = "the font file \"" + configured + "\" named in the settings does not exist";
    return {};
  }
  if (const char* env = std::getenv("ORBSHRINE_FONT"); env && *env) {
    if (IsFile(env)) return env;
    error = "the font file \"" + std::string(env) + "\" named by ORBSHRINE_FONT does not exist";
    return {};
  }
  std::string found = AskFontconfig();
  if (found.empty())
    error =
        "no font with Latin, kana and CJK glyphs was found; install fonts-wqy-microhei "
        "(WenQuanYi Micro Hei) or set ORBSHRINE_FONT to a font file";
  return found;
}

std::string FindFont(std::string& error) { return FindFont(std::string(), error); }

}  // namespace orb::frontend
