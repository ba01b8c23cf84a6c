/*
 * Finds a screen's script copy by climbing from each touch area through its parents; the first
 * match in list order wins.
 */
#include "tutorial/tutorial_hooks.h"

#include "engine/node.h"

namespace orb {

TutorialScriptHooks* ScriptOn(const std::vector<TutorialScriptHooks*>& scripts, const engine::Node* screen) {
  if (!screen) return nullptr;
  for (TutorialScriptHooks* s : scripts)
    for (const engine::Node* n = s ? s->touchArea() : nullptr; n; n = n->parent())
      if (n == screen) return s;
  return nullptr;
}

}  // namespace orb
