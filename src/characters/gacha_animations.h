#pragma once
// The motion of the gacha presentation: backdrop, flash, burst, capsules,
// logo, level line, markers, the ten-result panel, the touch hint and the
// ticket sparkle ("Animations/Gacha..." controllers).
namespace orb::engine {
class App;
}
namespace orb {
void RegisterGachaAnimations(engine::App& app);
}
