/*
 * Builds score and preference changes, and gives the typed reads and purchases that work the same
 * on whichever model a scene has. A ModelChange gathers a score, a delta and keyed writes without
 * touching storage; the purchases here hand theirs to the virtual Commit, and WriteValues copies
 * keyed values into a store. Reads go through view(), so the practice game answers with its own
 * values.
 */
#include "core/game_model.h"

#include <limits>

#include "core/encodings.h"
#include "core/keys.h"
#include "data/chara.h"
#include "data/facility.h"
#include "engine/behaviour.h"
#include "engine/node.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace orb {

// Overflow needs both operands of the same sign, so the sign of b alone picks the limit: the
// maximum plus 1 stays the maximum, the minimum plus -1 the minimum.
int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

void WriteValues(platform::PrefStore& prefs, const ModelChange& change) {
  // Writes run in the order they were added, so a key set twice ends with its later value.
  for (const auto& [key, v] : change.writes()) {
    if (const auto* i = std::get_if<int32_t>(&v)) prefs.SetInt(key, *i);
    else if (const auto* f = std::get_if<float>(&v)) prefs.SetFloat(key, *f);
    else prefs.SetString(key, std::get<std::string>(v));
  }
}

// ---------------------------------------------------------------- ModelChange

ModelChange& ModelChange::SetScore(int64_t score) {
  score_ = score;
  // An absolute score drops deltas added before it: AddScore(5).SetScore(10) carries 10 and no
  // delta, while SetScore(10).AddScore(5) carries both.
  delta_ = 0;
  return *this;
}

ModelChange& ModelChange::AddScore(int64_t delta) {
  delta_ = SaturatingAdd(delta_, delta);
  return *this;
}

ModelChange& ModelChange::SetInt(std::string key, int32_t value) {
  writes_.emplace_back(std::move(key), value);
  return *this;
}

ModelChange& ModelChange::SetFloat(std::string key, float value) {
  writes_.emplace_back(std::move(key), value);
  return *this;
}

ModelChange& ModelChange::SetString(std::string key, std::string value) {
  writes_.emplace_back(std::move(key), std::move(value));
  return *this;
}

ModelChange& ModelChange::SetFacilityLevel(const std::string& key, int level) { return SetInt(key, level); }

ModelChange& ModelChange::SetTickets(int tickets) { return SetInt(keys::CmnGachaKeys::KEY_TICKET_CNT, tickets); }

ModelChange& ModelChange::SetCharaLevel(const std::string& charaKey, int level) {
  return SetInt(std::string(CmnChara::KEY_LEVEL_) + charaKey, level);
}

ModelChange& ModelChange::SetAffection(const std::string& charaKey, int64_t count) {
  // Value has no 64-bit integer alternative, so the count travels as encoded text, which Affection
  // reads back.
  return SetString(std::string(CmnChara::KEY_LOVE_) + charaKey, EncodeInt64(count));
}

// ---------------------------------------------------------------- GameModel

int GameModel::FacilityLevel(const std::string& key) const { return CmnFacility::GetLevel(view(), key); }

int GameModel::Tickets() const {
  return view().GetInt(keys::CmnGachaKeys::KEY_TICKET_CNT, keys::CmnGachaKeys::DEF_TICKET_CNT);
}

int GameModel::CharaLevel(const std::string& charaKey) const { return CmnChara::GetLevel(view(), charaKey); }

int64_t GameModel::Affection(const std::string& charaKey) const {
  const std::string key = std::string(CmnChara::KEY_LOVE_) + charaKey;
  // A count that does not read as a number counts as none; the raw value is
  // kept aside before the next tap writes over it.
  return ReadInt64(view(), key, "0", 0);
}

std::string GameModel::MainChara() const {
  return view().GetString(keys::ToggleMainCharaKeys::KEY_MAIN_CHARA, keys::ToggleMainCharaKeys::DEF_MAIN_CHARA);
}

bool GameModel::Spend(int64_t cost) {
  // A negative cost would raise the score, so it is refused. A cost equal to the score passes and
  // leaves 0.
  if (cost < 0 || Score() < cost) return false;
  Commit(ModelChange().SetScore(Score() - cost));
  return true;
}

void GameModel::Pay(int64_t points) { Commit(ModelChange().AddScore(points)); }

bool GameModel::BuyFacilityLevel(const std::string& key, int64_t cost) {
  // An unknown key is refused before any points are taken.
  if (CmnFacility::IndexOf(key) < 0 || cost < 0 || Score() < cost) return false;
  Commit(ModelChange().SetScore(Score() - cost).SetFacilityLevel(key, FacilityLevel(key) + 1));
  return true;
}

PlayController* FindPlayController(engine::Node* gameManager) {
  if (!gameManager) return nullptr;
  // Behaviour and PlayController are separate bases of the controller, so only a dynamic_cast can
  // cross between them; the first match wins.
  for (const auto& b : gameManager->behaviours())
    if (auto* c = dynamic_cast<PlayController*>(b.get())) return c;
  return nullptr;
}

}  // namespace orb
