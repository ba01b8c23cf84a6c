#pragma once
// The twelve shrine facilities: catalogue (keys, names, list pictures, the
// orb kind each feeds), price and production tables, and the production
// getters that orb collection, rewards and the capacity rules use. All of it
// is fixed data built once on first use; the getters read levels from the
// preference store on every call, so a level bought a moment ago counts at
// the next tap.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "data/orb_kind.h"
#include "data/lang.h"

namespace orb {

namespace platform {
class PrefStore;
}

inline constexpr int kFacilityCount = 12;
inline constexpr int kFacilityMaxLevel = 100;

class CmnFacility {
 public:
  // Keys, in list order; each is also the preference key of the level.
  static constexpr const char* KEY_FCLT_TORO = "FCLT_TORO";
  static constexpr const char* KEY_FCLT_SAISENBOX = "FCLT_SAISENBOX";
  static constexpr const char* KEY_FCLT_CHOZU = "FCLT_CHOZU";
  static constexpr const char* KEY_FCLT_OMIKUJI = "FCLT_OMIKUJI";
  static constexpr const char* KEY_FCLT_ISHITORO = "FCLT_ISHITORO";
  static constexpr const char* KEY_FCLT_KOMAINU = "FCLT_KOMAINU";
  static constexpr const char* KEY_FCLT_DASHI = "FCLT_DASHI";
  static constexpr const char* KEY_FCLT_KOMAGITSUNE = "FCLT_KOMAGITSUNE";
  static constexpr const char* KEY_FCLT_SHIMENAWA = "FCLT_SHIMENAWA";
  static constexpr const char* KEY_FCLT_OMIKOSHI = "FCLT_OMIKOSHI";
  static constexpr const char* KEY_FCLT_OBELISK = "FCLT_OBELISK";
  static constexpr const char* KEY_FCLT_AKSIC = "FCLT_AKSIC";

  static constexpr const char* NAME_FCLT_TORO = "灯篭";
  static constexpr const char* NAME_FCLT_TORO_EN = "Lantern";
  static constexpr const char* NAME_FCLT_TORO_CS = "灯笼";
  static constexpr const char* NAME_FCLT_SAISENBOX = "さい銭箱";
  static constexpr const char* NAME_FCLT_SAISENBOX_EN = "Offering box";
  static constexpr const char* NAME_FCLT_SAISENBOX_CS = "提供框";
  static constexpr const char* NAME_FCLT_CHOZU = "手水";
  static constexpr const char* NAME_FCLT_CHOZU_EN = "Chozuya";
  static constexpr const char* NAME_FCLT_CHOZU_CS = "洗手处";
  static constexpr const char* NAME_FCLT_OMIKUJI = "おみくじ";
  static constexpr const char* NAME_FCLT_OMIKUJI_EN = "Oracle slip";
  static constexpr const char* NAME_FCLT_OMIKUJI_CS = "甲骨文";
  static constexpr const char* NAME_FCLT_ISHITORO = "石灯篭";
  static constexpr const char* NAME_FCLT_ISHITORO_EN = "Stone-lantern";
  static constexpr const char* NAME_FCLT_ISHITORO_CS = "石灯笼";
  static constexpr const char* NAME_FCLT_KOMAINU = "狛犬";
  static constexpr const char* NAME_FCLT_KOMAINU_EN = "Guardian dog";
  static constexpr const char* NAME_FCLT_KOMAINU_CS = "守护犬";
  static constexpr const char* NAME_FCLT_DASHI = "山車";
  static constexpr const char* NAME_FCLT_DASHI_EN = "Float";
  static constexpr const char* NAME_FCLT_DASHI_CS = "漂浮";
  static constexpr const char* NAME_FCLT_KOMAGITSUNE = "狛狐";
  static constexpr const char* NAME_FCLT_KOMAGITSUNE_EN = "Guardian fox";
  static constexpr const char* NAME_FCLT_KOMAGITSUNE_CS = "守护狐";
  static constexpr const char* NAME_FCLT_SHIMENAWA = "しめ縄";
  static constexpr const char* NAME_FCLT_SHIMENAWA_EN = "Sacred rope";
  static constexpr const char* NAME_FCLT_SHIMENAWA_CS = "神圣的神社绳";
  static constexpr const char* NAME_FCLT_OMIKOSHI = "お神輿";
  static constexpr const char* NAME_FCLT_OMIKOSHI_EN = "Portable shrine";
  static constexpr const char* NAME_FCLT_OMIKOSHI_CS = "便携式神社";
  static constexpr const char* NAME_FCLT_OBELISK = "オベリスク";
  static constexpr const char* NAME_FCLT_OBELISK_EN = "Obelisk";
  static constexpr const char* NAME_FCLT_OBELISK_CS = "方尖碑";
  // Written in half-width katakana, the way the list shows it.
  static constexpr const char* NAME_FCLT_AKSIC = "ｱｶｼｯｸﾚｺｰﾄﾞ";
  static constexpr const char* NAME_FCLT_AKSIC_EN = "Akashic records";
  static constexpr const char* NAME_FCLT_AKSIC_CS = "阿卡什记录";

  struct Info {
    const char* key;
    ORB_KIND kind;  // the orb kind whose points this facility raises
    const char* nameEn;
    const char* nameJp;
    const char* nameCs;
    const char* listPicture;  // resource path of the facility-screen picture
    const char* pictureStem;  // play-screen pictures: "ImageFclt" + stem + n
    int64_t firstPrice;       // price of level 0 -> 1
    int32_t prodStep;         // production added per level (before doubling)
  };
  // The catalogue in list order.
  static const std::array<Info, kFacilityCount>& Catalogue();
  // List index of a key, or -1 for anything that is not one of the twelve.
  static int IndexOf(std::string_view key);

  // Level as production and capacity read it: a missing "FCLT_TORO" is 1
  // (first play seeds it), every other missing facility 0.
  static int32_t GetLevel(const platform::PrefStore& prefs, const std::string& key);
  // Level as the facility screen's price lookups read it: missing is 0 for
  // every facility. Differs from GetLevel only while "FCLT_TORO" is unset.
  static int32_t GetLevelForCost(const platform::PrefStore& prefs, const std::string& key);

  // Whether a kind's orbs can appear at all: at least one facility feeding it
  // has level 1 or more (a tier with none is locked). Blue, fed by the
  // lantern that every game starts with, is never locked.
  static bool KindUnlocked(const platform::PrefStore& prefs, ORB_KIND kind);

  // Production of one facility at its stored level; 0 for an unknown key.
  static int32_t getProdPointByKey(const platform::PrefStore& prefs, const std::string& keyFclt);
  static int32_t getProdOrbBlue(const platform::PrefStore& prefs);
  static int32_t getProdOrbGreen(const platform::PrefStore& prefs);
  static int32_t getProdOrbPurple(const platform::PrefStore& prefs);
  static int32_t getProdOrbRed(const platform::PrefStore& prefs);
  static int32_t getProdOrbSilver(const platform::PrefStore& prefs);
  static int32_t getProdOrbGold(const platform::PrefStore& prefs);
  // The production of one kind (the sum over the facilities feeding it).
  static int32_t getProdOrb(const platform::PrefStore& prefs, ORB_KIND kind);
  // All six kinds; at most 425,977,200 with every facility at level 100.
  static int32_t getProdPointAll(const platform::PrefStore& prefs);

  // Name in the given language; "???" for a key that is not one of the twelve.
  static std::string getFcltyName(const std::string& key, Language lang);

  // Play-screen pictures: picture i of a facility is shown while its level
  // is at least entry i.
  static const std::map<std::string, std::vector<int>>& mapDispFcltLv();
  // Scene object name of picture i (0-based) of a facility, e.g.
  // "ImageFcltSaisenBox2" for i = 1; empty for an unknown key.
  static std::string DispPictureName(const std::string& key, int i);
};

// Icon of an orb kind ("Images/orb_blue" ... "Images/orb_gold"), shown next
// to each facility and on every ability row.
const char* OrbKindPicture(ORB_KIND kind);

// Prices: entry n is the price of level n-1 -> n; entry 101 is -1 (no next
// level). Each step is the previous price times 6/5, truncated, so the
// truncation carries; prices reach 6.9e13 and need 64 bits.
class CmnCostTable {
 public:
  using Table = std::array<int64_t, kFacilityMaxLevel + 2>;
  static const Table& cost_toro();
  static const Table& cost_saisenbox();
  static const Table& cost_chozu();
  static const Table& cost_omikuji();
  static const Table& cost_ishitoro();
  static const Table& cost_komainu();
  static const Table& cost_dashi();
  static const Table& cost_komagitsune();
  static const Table& cost_shimenawa();
  static const Table& cost_omikoshi();
  static const Table& cost_obelisk();
  static const Table& cost_aksic();
  // The table of the facility at list index i (0..11).
  static const Table& ByIndex(int i);
};

// Production: entry L is the production at level L; the per-level step
// doubles every 20 levels.
class CmnProdTable {
 public:
  using Table = std::array<int32_t, kFacilityMaxLevel + 1>;
  static const Table& prod_toro();
  static const Table& prod_saisenbox();
  static const Table& prod_chozu();
  static const Table& prod_omikuji();
  static const Table& prod_ishitoro();
  static const Table& prod_komainu();
  static const Table& prod_dashi();
  static const Table& prod_komazitsume();  // the guardian fox ("FCLT_KOMAGITSUNE")
  static const Table& prod_shimenawa();
  static const Table& prod_omikoshi();
  static const Table& prod_obelisk();
  static const Table& prod_aksic();
  static const Table& ByIndex(int i);
};

}  // namespace orb
