/*
 * Lists the facility pictures and switches them by level. Both functions walk the same threshold
 * table and build names with the same call, so the declared names match those looked up.
 */
#include "core/facility_pictures.h"

#include "data/facility.h"
#include "engine/node.h"

namespace orb {

std::vector<std::string> FacilityPictureNames() {
  std::vector<std::string> out;
  for (const auto& [key, thresholds] : CmnFacility::mapDispFcltLv())
    for (size_t i = 0; i < thresholds.size(); ++i) out.push_back(CmnFacility::DispPictureName(key, static_cast<int>(i)));
  return out;
}

void dispFacility(engine::Node* canvasGame, const platform::PrefStore& prefs) {
  if (!canvasGame) return;
  for (const auto& [key, thresholds] : CmnFacility::mapDispFcltLv()) {
    const int level = CmnFacility::GetLevel(prefs, key);
    // Each picture is set on or off by its own threshold, so a lower level also hides pictures.
    // With thresholds 1, 10 and 25, level 12 shows the first two.
    for (int i = static_cast<int>(thresholds.size()) - 1; i >= 0; --i) {
      if (engine::Node* pic = canvasGame->FindDescendant(CmnFacility::DispPictureName(key, i)))
        pic->SetActive(level >= thresholds[i]);
    }
  }
}

}  // namespace orb
