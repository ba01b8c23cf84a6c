#pragma once
// One orb on the play screen. The player collects it by touching it while
// the pointer is held (so a swipe collects a row of orbs); it flies off in a
// short arc and pays when it lands, or pays at once with the animation off.
#include <array>
#include <string>

#include "data/orb_kind.h"
#include "engine/behaviour.h"

namespace orb {

class OrbManager : public engine::Behaviour {
 public:
  using ORB_KIND = orb::ORB_KIND;

  void Configure(engine::Fields& f) override;
  void Update() override;
  // While the orb is outside the box it steps back in.
  double NextWake(double now) const override;

  void SetKind(ORB_KIND kind);
  static void Handlers(engine::TypeRegistration<OrbManager>& on);
  void TouchOrb();
  void AddOrbPoint();

  // The controller that made this orb; it is paid when the orb is collected.
  engine::Node* gameManager = nullptr;
  std::array<std::string, 6> orbPicture;
  int magnification = 1;
  int howManyOrb = 1;
  ORB_KIND orbKind = ORB_KIND::BLUE;

  // True from the touch that starts the flight until the orb pays.
  bool collecting() const { return collecting_; }

 private:
  bool collecting_ = false;
  bool paid_ = false;
};

}  // namespace orb
