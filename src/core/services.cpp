/*
 * Reaches shared state through the App, and keeps LangState and the text language in step.
 */
#include "core/services.h"

#include "data/lang.h"
#include "engine/app.h"

namespace orb {

GameServices& Services(engine::App& app) { return app.Shared<GameServices>(); }

void SetCurrentLanguage(engine::App& app, Language lang) {
  app.Shared<LangState>().language = lang;
  app.SetTextLanguage(LanguageTag(lang));
}

}  // namespace orb
