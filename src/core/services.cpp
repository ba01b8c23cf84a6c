#include "core/services.h"

#include "engine/app.h"

namespace orb {
GameServices& Services(engine::App& app) { return app.Shared<GameServices>(); }
}  // namespace orb
