/*
 * Lets game code run on practice values while the stored game stays behind them. Reads go through
 * View, which looks in its own memory first, then answers practised keys with starting values, and
 * passes the remaining keys to the stored preferences. Commit moves the score kept here and writes
 * the change's values into View, or into the stored game when the change asks for it. Practised
 * decides which side a key falls on, so all reads of View must follow it.
 */
#include "core/practice_model.h"

#include <string_view>

#include "core/encodings.h"
#include "core/keys.h"
#include "data/chara.h"
#include "data/facility.h"
#include "platform/prefs.h"

namespace orb {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

bool PracticeGameModel::Practised(const std::string& key) {
  using G = keys::GameManagerKeys;
  using T = keys::CmnGachaKeys;
  if (key == G::KEY_SCORE || key == T::KEY_TICKET_CNT || key == T::KEY_TICKET_BUY_CNT ||
      key == T::KEY_TICKET_BUY_DATE || key == keys::ToggleMainCharaKeys::KEY_MAIN_CHARA)
    return true;
  // The prefix matches the level key of any character, including one that is not in the roster.
  if (CmnFacility::IndexOf(key) >= 0 || StartsWith(key, CmnChara::KEY_LEVEL_)) return true;
  for (int i = 0; i < kOrbKindCount; ++i)
    if (key == G::KEYS_ORB[i] || key == G::KEYS_TIME[i]) return true;
  return false;
}

// Practice values first, then the practice defaults, then the stored game.
class PracticeGameModel::View : public platform::MemoryPrefs {
 public:
  explicit View(platform::PrefStore& stored) : stored_(stored) {}

  // Practised keys ignore the stored value, and levels ignore def too: the default character reads
  // 1, other characters and the facilities 0. Orb and ticket counts fall through to def.
  int32_t GetInt(const std::string& key, int32_t def) const override {
    if (MemoryPrefs::HasKey(key)) return MemoryPrefs::GetInt(key, def);
    if (!Practised(key)) return stored_.GetInt(key, def);
    if (key == std::string(CmnChara::KEY_LEVEL_) + CmnChara::DEFAULT_CHARA) return 1;
    if (CmnFacility::IndexOf(key) >= 0 || StartsWith(key, CmnChara::KEY_LEVEL_)) return 0;
    return def;
  }
  float GetFloat(const std::string& key, float def) const override {
    if (MemoryPrefs::HasKey(key)) return MemoryPrefs::GetFloat(key, def);
    return Practised(key) ? def : stored_.GetFloat(key, def);
  }
  std::string GetString(const std::string& key, const std::string& def) const override {
    if (MemoryPrefs::HasKey(key)) return MemoryPrefs::GetString(key, def);
    if (!Practised(key)) return stored_.GetString(key, def);
    if (key == keys::GameManagerKeys::KEY_SCORE) return EncodeInt64(kStartScore);
    if (key == keys::ToggleMainCharaKeys::KEY_MAIN_CHARA) return CmnChara::DEFAULT_CHARA;
    return def;
  }
  // A practised key not yet written in practice reads as absent even if the stored game has it, so
  // a presence test does not reveal a value the getters hide.
  bool HasKey(const std::string& key) const override {
    return MemoryPrefs::HasKey(key) || (!Practised(key) && stored_.HasKey(key));
  }
  // A stored value the practice reads through is kept aside by the stored game.
  std::optional<int32_t> ReadInt(const std::string& key, int32_t def) const override {
    if (MemoryPrefs::HasKey(key) || Practised(key)) return GetInt(key, def);
    return stored_.ReadInt(key, def);
  }
  void SetAside(const std::string& key, const std::string& why) const override {
    if (!MemoryPrefs::HasKey(key) && !Practised(key)) stored_.SetAside(key, why);
  }
  platform::SaveProblem saveProblem() const override { return stored_.saveProblem(); }
  // Practice values are never made durable.
  bool Flush() override { return true; }
  std::optional<platform::PrefValue> Raw(const std::string& key) const override {
    if (MemoryPrefs::HasKey(key)) return MemoryPrefs::Raw(key);
    return Practised(key) ? std::nullopt : stored_.Raw(key);
  }

 private:
  platform::PrefStore& stored_;
};

PracticeGameModel::PracticeGameModel(platform::PrefStore& stored)
    : stored_(stored), view_(std::make_unique<View>(stored)) {}

PracticeGameModel::~PracticeGameModel() = default;

const platform::PrefStore& PracticeGameModel::view() const { return *view_; }

// An absolute score is applied before the delta: 500 with a delta of -200 ends at 300. The
// listener runs last, when score_ and the written values are both new, and it runs even if the
// flush failed. The result reports only that flush, and is true for changes kept in memory.
bool PracticeGameModel::Commit(const ModelChange& change) {
  const bool scoreMoved = change.score() || change.scoreDelta() != 0;
  if (change.score()) score_ = *change.score();
  score_ = SaturatingAdd(score_, change.scoreDelta());
  platform::PrefStore& target = change.stored() ? stored_ : static_cast<platform::PrefStore&>(*view_);
  WriteValues(target, change);
  bool ok = true;
  if (change.stored()) ok = stored_.Flush();
  if (scoreMoved && onScoreChanged) onScoreChanged();
  return ok;
}

// Only the first row can be used, and only until a purchase; whether it is affordable plays no
// part.
bool PracticeGameModel::FacilityRowUsable(int row, bool, bool afterPurchase) const {
  return row == 0 && !afterPurchase;
}

}  // namespace orb
