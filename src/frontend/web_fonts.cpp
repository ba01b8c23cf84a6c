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

std::string FontLanguage(std::string_view tag) {
  if (tag.substr(0, 2) == "zh") return "zh";
  if (tag.substr(0, 2) == "en") return "en";
  return "ja";
}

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

std::string FindFont(const std::string& configured, std::string& error) {
  const std::vector<FontFace> faces = FindFontFaces("ja", configured, error);
  return faces.empty() ? std::string() : faces.front().file;
}

std::string FindFont(std::string& error) { return FindFont(std::string(), error); }

}  // namespace orb::frontend
