#pragma once
// What a facility row says beyond its numbers: the orb icon of its kind at
// every level (level 100 included), a lock and what the first level brings
// while the row's kind of orb is still locked, and the caption of the
// next-level gain ("Next Lv." before "P:+10"; "Max level" at 100), and the
// "MAX" plaque beside the level of a facility at 100.
#include <string>

#include "data/orb_kind.h"
#include "engine/behaviour.h"

namespace orb {

enum class Language : int;

class FcltRowMarks : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  void Start() override;
  void Update() override;
  // It shows what other code changed, and a changed frame is always followed by one more.
  double NextWake(double) const override { return kNever; }

  static std::string MesNextLevel(Language lang);
  static std::string MesMaxLevel(Language lang);
  // What the first level of a facility feeding `kind` brings.
  static std::string MesUnlocks(ORB_KIND kind, Language lang);

  engine::Node* gameManager = nullptr;  // found by name, like the row's button
  engine::Node* txtId = nullptr;
  engine::Node* imageOrb = nullptr;
  engine::Node* lockMark = nullptr;
  engine::Node* textUnlock = nullptr;
  engine::Node* textGainCaption = nullptr;
  engine::Node* maxMark = nullptr;  // optional
};

}  // namespace orb
