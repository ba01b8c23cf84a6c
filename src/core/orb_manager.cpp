#include "core/orb_manager.h"

#include "core/encodings.h"
#include "core/game_model.h"
#include "core/keys.h"
#include "core/services.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/scene_loader.h"
#include "platform/prefs.h"

namespace orb {

void OrbManager::Configure(engine::Fields& f) {
  std::vector<std::string> pics;
  f.Values("orbPicture", pics);
  if (pics.size() != orbPicture.size()) f.Error("orbPicture needs one picture per orb kind (6)");
  for (size_t i = 0; i < pics.size() && i < orbPicture.size(); ++i) orbPicture[i] = pics[i];
}

namespace {
// The box an orb is kept in, around the canvas's centre.
constexpr float kBoxX = 350, kBoxY = 540;
}  // namespace

void OrbManager::Update() {
  // Keep the orb on the screen: one pixel a frame back towards the box.
  engine::Vec3& p = node().position;
  if (p.x < -kBoxX) p.x += 1;
  if (p.x > kBoxX) p.x -= 1;
  if (p.y < -kBoxY) p.y += 1;
  if (p.y > kBoxY) p.y -= 1;
  p.z = 0;
}

double OrbManager::NextWake(double now) const {
  const engine::Vec3& p = node().position;
  const bool outside = p.x < -kBoxX || p.x > kBoxX || p.y < -kBoxY || p.y > kBoxY || p.z != 0;
  return outside ? now : kNever;
}

void OrbManager::SetKind(ORB_KIND kind) {
  orbKind = kind;
  const int k = static_cast<int>(kind);
  if (k >= 0 && k < 6) node().Image().path = orbPicture[k];
}

void OrbManager::Handlers(engine::TypeRegistration<OrbManager>& on) {
  on.On("TouchOrb", &OrbManager::TouchOrb);
}

void OrbManager::TouchOrb() {
  if (!app().input().GetMouseButton(0)) return;
  // One orb pays once: a second touch during the flight is not a second orb.
  if (collecting_ || paid_) return;
  const GameServices& sv = Services(app());
  const bool anime = ReadSwitch(*sv.prefs, Prefs::KEY_ORB_ANIME, Prefs::DEF_ORB_ANIME, true, *sv.log);
  if (!anime) {
    AddOrbPoint();
    return;
  }
  collecting_ = true;
  const engine::Vec3 p = node().position;
  auto alive = node().AliveToken();
  scene().MovePath(&node(), {{1.5f * p.x, 300, 0}, {0, 150, 0}}, 0.5f, engine::Ease::OutQuad, 10, [this, alive] {
    if (!alive.expired()) AddOrbPoint();
  });
  scene().ScaleTo(&node(), {0.5f, 0.5f, 0}, 0.5f);
}

void OrbManager::AddOrbPoint() {
  if (paid_) return;
  paid_ = true;
  if (PlayController* c = FindPlayController(gameManager)) c->GetOrb(orbKind, magnification, howManyOrb);
  scene().Destroy(&node());
}

}  // namespace orb
