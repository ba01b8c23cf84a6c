#pragma once
// The share sheet of the page (web/share.js): the browser's own (the Web
// Share API) with the picture as a file where it has one, else the post on
// the system clipboard and the picture offered as a download.
#include <memory>

namespace orb::engine {
class App;
}
namespace orb::platform {
class Log;
class ShareSheet;
}  // namespace orb::platform

namespace orb::frontend {

// Its notices follow the App's current language.
std::unique_ptr<platform::ShareSheet> MakePageShareSheet(engine::App& app, const platform::Log& log);

}  // namespace orb::frontend
