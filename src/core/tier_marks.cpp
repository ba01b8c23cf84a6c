/*
 * Each frame reads the play controller's model and switches one tier's lock mark, full mark and
 * icon tint to match, so no state is kept between frames.
 */
#include "core/tier_marks.h"

#include "core/game_model.h"
#include "data/facility.h"
#include "engine/node.h"
#include "engine/scene_loader.h"

namespace orb {

void TierMarks::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Value("tier", tier);
  f.Ref("lockMark", lockMark);
  f.Ref("fullMark", fullMark);
  f.Ref("orbIcon", orbIcon, false);
  if (tier < 1 || tier > kOrbKindCount) f.Error("tier must be 1 to 6, not " + std::to_string(tier));
}

void TierMarks::Update() {
  PlayController* c = FindPlayController(gameManager);
  // Without a controller or a valid tier the marks stay as they were.
  if (!c || tier < 1 || tier > kOrbKindCount) return;
  const GameModel& m = c->model();
  const ORB_KIND kind = KindOfTier(tier);
  const int k = tier - 1;
  const bool locked = !CmnFacility::KindUnlocked(m.view(), kind);
  const int cap = m.tiers().maxOrb[static_cast<size_t>(k)];
  // A capacity of 0 would count 0 orbs as full, hence cap > 0.
  const bool full = !locked && cap > 0 && m.tiers().currentOrb[static_cast<size_t>(k)] >= cap;
  if (lockMark) lockMark->SetActive(locked);
  if (fullMark) fullMark->SetActive(full);
  if (orbIcon) orbIcon->Image().color = locked ? engine::Color{0.55f, 0.5f, 0.48f, 0.85f} : engine::Color{1, 1, 1, 1};
}

}  // namespace orb
