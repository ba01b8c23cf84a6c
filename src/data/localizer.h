#pragma once
// Localization of labels and pictures that a screen lays out in Japanese.
// These hold the per-widget values and the decision of what to show; the
// engine behaviours of the same names apply the result once, when their
// widget starts.
#include <cstdint>
#include <optional>
#include <string>

#include "data/lang.h"

namespace orb {

struct LocalizedText {
  std::string text;
  int32_t fontSize = 0;
  bool operator==(const LocalizedText&) const = default;
};

struct TextLocalizer {
  std::string englishText;
  int32_t englishFontSize = 0;  // 0 keeps the laid-out size
  std::string csText;           // simplified Chinese, also shown for ct
  int32_t csFontSize = 0;       // 0 keeps the laid-out size

  // What the label shows given its laid-out Japanese text and size. A
  // missing translation keeps what the label has: Chinese falls back to
  // English, and without English the Japanese stays.
  LocalizedText Apply(Language lang, const std::string& laidOutText, int32_t laidOutSize) const;
};

struct ImgLocalizer {
  std::string imgNameEn;
  std::string imgNameNul;  // picture for the Chinese languages; may be empty

  // The picture to load instead of the laid-out Japanese one, or nothing
  // when the Japanese picture stays.
  std::optional<std::string> Apply(Language lang) const;
};

}  // namespace orb
