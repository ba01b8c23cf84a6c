/*
 * Backs the clipboard with SDL and screenshots with the software renderer; both report failure
 * through return values, and the capture also keeps an error text.
 */
#include "frontend/desktop_services.h"

#include <SDL.h>

#include "engine/app.h"
#include "engine/scene.h"
#include "frontend/fonts.h"

namespace orb::frontend {

bool SdlClipboard::SetText(const std::string& text) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  return SDL_SetClipboardText(text.c_str()) == 0;
}

std::string SdlClipboard::Text() const {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return "";
  char* t = SDL_GetClipboardText();
  std::string out = t ? t : "";
  // SDL allocates the returned text, so it is copied before being freed here.
  SDL_free(t);
  return out;
}

bool SoftwareScreenCapture::CaptureScreenshot(const std::string& path) {
  engine::Scene* scene = app_.scene();
  if (!scene) {
    error_ = "no scene is loaded";
    return false;
  }
  if (config_.fontPath.empty()) {
    std::string fontError;
    // The found path stays in the config, so later captures skip the search.
    config_.fontPath = FindFont(fontError);
  }
  return SaveScreenshot(*scene, config_, path, error_, /*withOverlay=*/false);
}

}  // namespace orb::frontend
