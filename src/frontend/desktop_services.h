#pragma once
// The desktop's clipboard and screen capture behind the platform interfaces.
#include <memory>
#include <string>

#include "frontend/render.h"
#include "platform/share_sheet.h"

namespace orb::engine {
class App;
}

namespace orb::frontend {

// SDL's clipboard: needs the video subsystem (the window); false without it.
class SdlClipboard : public platform::Clipboard {
 public:
  bool SetText(const std::string& text) override;
  std::string Text() const override;
};

// Draws the scene as the game shows it, without what the platform puts over
// it (a banner ad, a notice), with the software renderer into a PNG file.
class SoftwareScreenCapture : public platform::ScreenCapture {
 public:
  SoftwareScreenCapture(engine::App& app, RenderConfig config) : app_(app), config_(std::move(config)) {}
  bool CaptureScreenshot(const std::string& path) override;
  const std::string& lastError() const { return error_; }

 private:
  engine::App& app_;
  RenderConfig config_;
  std::string error_;
};

}  // namespace orb::frontend
