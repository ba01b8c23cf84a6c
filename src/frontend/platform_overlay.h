#pragma once
// What the desktop platform shows over the game, kept in the App's overlay
// layer: the house banner at the bottom of the screen, a full-screen house ad
// with its countdown and close button, and the share sheet's short notice.
// Texts follow the game's current language. Sync runs between frames, after
// the services have delivered their events.
#include <string>

namespace orb::engine {
class App;
class Node;
}  // namespace orb::engine
namespace orb::platform {
class HouseAds;
class DesktopShareSheet;
}  // namespace orb::platform

namespace orb::frontend {

class PlatformOverlay {
 public:
  // How long the share notice stays, in seconds.
  static constexpr double kNoticeSeconds = 4;

  // `ads` and `share` may be null (ads switched off, another share sheet).
  PlatformOverlay(engine::App& app, platform::HouseAds* ads, platform::DesktopShareSheet* share);
  void Sync(double now);
  // When Sync next changes what shows on its own (the share notice going),
  // given nothing new from the services: infinity when never.
  double NextChangeAt(double now) const;

  // The full-screen ad's close button (null while none shows).
  engine::Node* closeButton() const;

 private:
  void Build();
  void SyncBanner();
  void SyncFullScreen();
  void SyncNotice(double now);

  engine::App& app_;
  platform::HouseAds* ads_;
  platform::DesktopShareSheet* share_;
  engine::Node* banner_ = nullptr;
  engine::Node* fullScreen_ = nullptr;
  engine::Node* notice_ = nullptr;
  int noticeSerial_ = 0;
  double noticeUntil_ = 0;
};

}  // namespace orb::frontend
