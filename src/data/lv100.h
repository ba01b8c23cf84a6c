#pragma once
// Whether any character has reached level 100: the play screen's
// "ButtonLv100" is usable exactly then. The level-100 reward screen builds
// on this class.
namespace orb {

namespace platform {
class PrefStore;
}

class CmnLv100 {
 public:
  static constexpr int LV100 = 100;
  // Walks the roster in order and stops at the first character at level 100
  // or more.
  static bool IsLv100overChara(const platform::PrefStore& prefs);
};

}  // namespace orb
