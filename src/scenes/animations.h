#pragma once
// The animation controllers of the game's scenes, by resource name
// ("Animations/ImageMokugyo", "Animations/ImageOrbBig", ...).
namespace orb::engine {
class App;
}
namespace orb {
void RegisterAnimations(engine::App& app);
}
