// The browser build's fonts: there is no fontconfig in a page, so the faces
// the desktop game finds with it (fonts.cpp) come with the page's data, cut
// down to the characters the game can show (web/pack_data.py), in the same
// order per language.
#include <filesystem>

#include "frontend/fonts.h"

namespace orb::frontend {

namespace {

constexpr const char* kJapanese = "/assets/fonts/ja.otf";  // Noto Sans CJK JP
constexpr const char* kChinese = "/assets/fonts/zh.otf";   // Noto Sans CJK SC
constexpr const char* kEnglish = "/assets/fonts/en.ttf";   // Quicksand Bold
constexpr const char* kLastResort = "/assets/fonts/last.ttf";  // WenQuanYi Micro Hei

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::vector<FontFace> FindFontFaces(std::string_view languageTag, const std::string& configured, std::string& error) {
  std::vector<FontFace> faces;
  if (!configured.empty()) {
    if (!IsFile(configured)) {
      error = "the font file \"" + configured + "\" named by the settings does not exist";
      return {};
    }
    faces.push_back({configured, 0});
  }
  const std::string lang = FontLanguage(languageTag);
  std::vector<const char*> files;
  if (lang == "zh") files = {kChinese};
  else if (lang == "en") files = {kEnglish, kJapanese};
  else files = {kJapanese};
  files.push_back(kLastResort);
  for (const char* f : files)
    if (IsFile(f)) faces.push_back({f, 0});
  if (faces.empty()) error = "the page's data holds no font (" + std::string(kLastResort) + " is missing)";
  return faces;
}

}  // namespace orb::frontend
