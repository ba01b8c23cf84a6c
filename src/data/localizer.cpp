/*
 * Decides what a label or picture shows: Japanese keeps what was laid out, Chinese takes its own
 * value when one is set, and everything else goes on to the English one.
 */
#include "data/localizer.h"

namespace orb {

LocalizedText TextLocalizer::Apply(Language lang, const std::string& laidOutText, int32_t laidOutSize) const {
  if (lang == Language::jp) return {laidOutText, laidOutSize};
  if (IsChinese(lang) && !csText.empty()) return {csText, csFontSize != 0 ? csFontSize : laidOutSize};
  if (englishText.empty()) return {laidOutText, laidOutSize};
  return {englishText, englishFontSize != 0 ? englishFontSize : laidOutSize};
}

std::optional<std::string> ImgLocalizer::Apply(Language lang) const {
  if (lang == Language::jp) return std::nullopt;
  if (IsChinese(lang) && !imgNameNul.empty()) return imgNameNul;
  return imgNameEn;
}

}  // namespace orb
