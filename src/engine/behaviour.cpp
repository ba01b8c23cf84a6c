/*
 * Reaches scene and app through the owning node, so node_ must be set and in a scene first.
 */
#include "engine/behaviour.h"

#include "engine/node.h"
#include "engine/scene.h"

namespace orb::engine {

Scene& Behaviour::scene() const { return *node_->scene(); }
App& Behaviour::app() const { return node_->scene()->app(); }

void Behaviour::StartCoroutine(Routine r) { scene().StartRoutine(std::move(r), node_->AliveToken()); }

}  // namespace orb::engine
