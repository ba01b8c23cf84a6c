/*
 * Sets each facility picture on or off from the level in the preferences, so a repeat call also
 * hides pictures.
 */
#include "facilities/facility_pictures.h"

#include "data/facility.h"
#include "engine/node.h"
#include "engine/scene.h"

namespace orb {

void dispFacility(engine::Scene& scene, const platform::PrefStore& prefs) {
  engine::Node* canvasGame = scene.Find("CanvasGame");
  if (!canvasGame) return;
  for (const auto& [key, thresholds] : CmnFacility::mapDispFcltLv()) {
    const int level = CmnFacility::GetLevel(prefs, key);
    // Signed, so the countdown can pass 0 and end; an empty row starts at -1 and is skipped.
    for (int i = static_cast<int>(thresholds.size()) - 1; i >= 0; --i) {
      if (engine::Node* pic = canvasGame->FindDescendant(CmnFacility::DispPictureName(key, i)))
        pic->SetActive(level >= thresholds[i]);
    }
  }
}

}  // namespace orb
