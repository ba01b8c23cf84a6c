#pragma once
// The character roster and what characters do for the orbs. CmnChara holds
// the roster table (key, names in three languages, picture path) and the
// three per-character ability maps, read once from the content built into
// the game, and computes orb capacities and respawn times from the levels in
// the preference store. Everything that walks all characters walks them in
// roster order (tableChara() row 0 upward).
#include <array>
#include <map>
#include <string>
#include <vector>

#include "data/orb_kind.h"
#include "data/data_table.h"
#include "data/lang.h"

namespace orb {

namespace platform {
class PrefStore;
}

class CmnChara {
 public:
  static constexpr const char* KEY_LEVEL_ = "LEVEL_";  // + roster key: level, 0 = not owned
  static constexpr const char* KEY_LOVE_ = "LOVE_";    // + roster key: affection tap count
  static constexpr const char* KEY_CHARA_ORDER = "chara_order";
  static constexpr const char* ORDER_LEVEL = "OrderLevel";
  static constexpr const char* ORDER_STANDARD = "OrderStandard";
  // Affection at which the heart gauge is full.
  static constexpr float HEART_MAX_CNT = 100000.0f;

  static constexpr const char* TABLE_CHARA = "TableChara";
  static constexpr const char* COL_ID = "ID";
  static constexpr const char* COL_SHORT_NAME = "ShortName";
  static constexpr const char* COL_LONG_NAME = "LongName";
  static constexpr const char* COL_IMG_NAME = "ImgName";
  static constexpr const char* COL_SHORT_NAME_EN = "ShortNameEn";
  static constexpr const char* COL_LONG_NAME_EN = "LongNameEn";
  static constexpr const char* COL_SHORT_NAME_CS = "ShortNameCs";
  static constexpr const char* COL_LONG_NAME_CS = "LongNameCs";
  // Picture of a character the player does not own yet: ImgName + this.
  static constexpr const char* _SUF_NULL = "_null";
  // The blank picture for empty slots.
  static constexpr const char* IMG_NULL = "Images/sd_";
  // Row 0: the default main character.
  static constexpr const char* DEFAULT_CHARA = "VELKA";

  static const DataTable& tableChara();
  using LvRow = std::array<int, 6>;
  using ColorRow = std::array<ORB_KIND, 6>;
  using CountRow = std::array<int, 6>;
  // Per roster key: threshold level, orb kind and amount of each of the six
  // slots. A slot is active while the level is at least its threshold; an
  // amount of +n adds n to the kind's capacity, -s shortens its respawn
  // time by s seconds.
  static const std::map<std::string, LvRow>& mapOrbLv();
  static const std::map<std::string, ColorRow>& mapOrbColor();
  static const std::map<std::string, CountRow>& mapOrbCount();
  // Problems found reading the built-in content (empty for shipped builds);
  // the game logs them at start.
  static const std::vector<std::string>& ContentProblems();

  // First row whose `whereCol` equals `key` exactly; its `getCol`, or an
  // empty text when no row matches.
  static std::string GetTableCol(const std::string& getCol, const std::string& whereCol, const std::string& key);
  static std::string GetId(const std::string& colName, const std::string& key);
  static std::string GetShortName(const std::string& colName, const std::string& key, Language lang);
  static std::string GetLongName(const std::string& colName, const std::string& key, Language lang);
  static std::string GetImgName(const std::string& colName, const std::string& key);
  // The picture to show for a roster key at a stored level: its ImgName,
  // or the "_null" variant when not owned (level 0 or less).
  static std::string GetPicture(const std::string& key, int level);

  // Stored level of a roster key ("LEVEL_" + key, default 0).
  static int GetLevel(const platform::PrefStore& prefs, const std::string& key);

  // Orb capacity of each kind: base capacity plus active capacity slots; 0
  // for a kind whose facilities are all unbuilt. Always all six kinds.
  static std::map<ORB_KIND, int> getMaxOrb(const platform::PrefStore& prefs);
  // Respawn time of each kind in seconds: base time minus active time slots.
  static std::map<ORB_KIND, int> getTimeOrb(const platform::PrefStore& prefs);
  // "1h30min" style (units in the given language); "" for 0 or less.
  static std::string formatTimeFromSeconds(int seconds, Language lang);
};

}  // namespace orb
