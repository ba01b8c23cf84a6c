/*
 * Keeps the services and the language in objects shared through the App, with no state here.
 */
#include "core/services.h"

#include "data/lang.h"
#include "engine/app.h"
#include "platform/device.h"

namespace orb {

GameServices& Services(engine::App& app) { return app.Shared<GameServices>(); }

int64_t DeviceTime(const GameServices& sv) {
  return sv.device ? sv.device->DeviceClockSeconds() : 0;
}

void SetCurrentLanguage(engine::App& app, Language lang) {
  // Setting only one of the two would leave texts and fonts in different languages.
  app.Shared<LangState>().language = lang;
  app.SetTextLanguage(LanguageTag(lang));
}

}  // namespace orb
