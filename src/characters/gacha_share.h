#pragma once
// Sharing a draw's result. The share sheet (screenshot and text) is not part
// of the gacha: whoever provides it installs `share` here
// (App::Shared<GachaShare>()). The dialog shows its share button only while
// a share is installed, so the button never does nothing.
#include <functional>

namespace orb::engine {
class App;
}  // namespace orb::engine

namespace orb {

struct GachaShare {
  std::function<void(engine::App&)> share;
};

}  // namespace orb
