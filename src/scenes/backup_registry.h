#pragma once
// Registration of the cloud connector and the account, backup and restore screens.
namespace orb::engine {
class BehaviourRegistry;
}  // namespace orb::engine

namespace orb {
void RegisterBackupBehaviours(engine::BehaviourRegistry& r);
}  // namespace orb
