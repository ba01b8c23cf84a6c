#pragma once
// CmnFacility.dispFacility: the facility pictures of the play screen, shown
// cumulatively by level (a lantern at level 45 shows its first three).
#include <string>
#include <vector>

namespace orb::engine {
class Node;
}  // namespace orb::engine
namespace orb::platform {
class PrefStore;
}  // namespace orb::platform

namespace orb {

// The picture objects under the play screen's canvas, in the order of the
// facility table (the play controller declares them, so a renamed one fails
// the data check).
std::vector<std::string> FacilityPictureNames();

void dispFacility(engine::Node* canvasGame, const platform::PrefStore& prefs);

}  // namespace orb
