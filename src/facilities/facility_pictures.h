#pragma once
// CmnFacility.dispFacility: the facility pictures of the play screen, shown
// by level. Each facility has one picture per threshold of its row in
// CmnFacility::mapDispFcltLv(), children of "CanvasGame"; they add up, so a
// lantern at level 45 shows its first three pictures.
namespace orb::engine {
class Scene;
}
namespace orb::platform {
class PrefStore;
}

namespace orb {

void dispFacility(engine::Scene& scene, const platform::PrefStore& prefs);

}  // namespace orb
