#pragma once
// Orb kinds and timer tiers. The kind of tier t is t - 1.
namespace orb {

enum class ORB_KIND : int { BLUE = 0, GREEN = 1, PURPLE = 2, RED = 3, SILVER = 4, GOLD = 5 };

inline constexpr int kOrbKindCount = 6;

inline constexpr ORB_KIND KindOfTier(int tier) { return static_cast<ORB_KIND>(tier - 1); }
inline constexpr int TierOfKind(ORB_KIND k) { return static_cast<int>(k) + 1; }

}  // namespace orb
