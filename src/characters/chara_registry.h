#pragma once
// Registration of the character screens' behaviours and animations.
namespace orb::engine {
class App;
}

namespace orb {

void RegisterCharaScreens(engine::App& app);

}  // namespace orb
