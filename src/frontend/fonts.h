#pragma once
// Where the game's fonts come from. Each language is drawn in its own face,
// so that kanji take Japanese shapes in Japanese and hanzi Chinese shapes in
// Chinese (Debian fonts-noto-cjk: Noto Sans CJK JP and SC), and English in a
// rounded Latin face that suits the game (fonts-quicksand). Characters a face
// lacks are drawn by the next face of the language's list, with WenQuanYi
// Micro Hei (fonts-wqy-microhei) last. A font file named by a setting or by
// ORBSHRINE_FONT goes first in every language.
#include <string>
#include <string_view>
#include <vector>

namespace orb::frontend {

struct FontFace {
  std::string file;
  int index = 0;  // face in a font collection (.ttc)
  bool operator==(const FontFace&) const = default;
};

// The faces for text in `languageTag` ("ja", "zh-Hans", "en"), best first:
// `configured` (or $ORBSHRINE_FONT) when not empty, then the language's own
// faces as fontconfig finds them, then the fallbacks. Empty, with `error`
// set to a message for the player, when a configured file is missing or no
// installed font covers Latin, kana and CJK.
std::vector<FontFace> FindFontFaces(std::string_view languageTag, const std::string& configured, std::string& error);

// The first face of Japanese text: the font the game cannot start without.
inline std::string FindFont(const std::string& configured, std::string& error) {
  const std::vector<FontFace> faces = FindFontFaces("ja", configured, error);
  return faces.empty() ? std::string() : faces.front().file;
}
inline std::string FindFont(std::string& error) { return FindFont(std::string(), error); }

// "ja", "zh" or "en": the font list a language tag takes.
inline std::string FontLanguage(std::string_view languageTag) {
  if (languageTag.substr(0, 2) == "zh") return "zh";
  if (languageTag.substr(0, 2) == "en") return "en";
  return "ja";
}

}  // namespace orb::frontend
