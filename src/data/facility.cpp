/*
 * Turns stored facility levels into production, prices, names and picture names. The catalogue is
 * the root: its order gives each facility an index, and that index also selects its price and
 * production tables. Those tables are computed from the catalogue's firstPrice and prodStep on
 * first use and then kept. Production requests go from orb kind to catalogue entries, then to the
 * stored level, then to a table cell, so nothing derived from a level is cached here.
 */
#include "data/facility.h"

#include <algorithm>

#include "platform/prefs.h"

namespace orb {

// Position matters: the cost_ and prod_ getters below use fixed indices 0 to 11 into this order.
// Moving an entry without changing them would make a getter return another facility's table.
const std::array<CmnFacility::Info, kFacilityCount>& CmnFacility::Catalogue() {
  static const std::array<Info, kFacilityCount> kCatalogue = {{
      {KEY_FCLT_TORO, ORB_KIND::BLUE, NAME_FCLT_TORO_EN, NAME_FCLT_TORO, NAME_FCLT_TORO_CS, "Images/fclt_toro",
       "Toro", 100, 10},
      {KEY_FCLT_SAISENBOX, ORB_KIND::BLUE, NAME_FCLT_SAISENBOX_EN, NAME_FCLT_SAISENBOX, NAME_FCLT_SAISENBOX_CS,
       "Images/fclt_saisenbox", "SaisenBox", 500, 50},
      {KEY_FCLT_CHOZU, ORB_KIND::BLUE, NAME_FCLT_CHOZU_EN, NAME_FCLT_CHOZU, NAME_FCLT_CHOZU_CS, "Images/fclt_chozu",
       "Chozu", 1000, 100},
      {KEY_FCLT_OMIKUJI, ORB_KIND::GREEN, NAME_FCLT_OMIKUJI_EN, NAME_FCLT_OMIKUJI, NAME_FCLT_OMIKUJI_CS,
       "Images/fclt_omikuji", "Omikuji", 10000, 800},
      {KEY_FCLT_ISHITORO, ORB_KIND::GREEN, NAME_FCLT_ISHITORO_EN, NAME_FCLT_ISHITORO, NAME_FCLT_ISHITORO_CS,
       "Images/fclt_ishitoro", "Ishitoro", 20000, 1600},
      {KEY_FCLT_KOMAINU, ORB_KIND::PURPLE, NAME_FCLT_KOMAINU_EN, NAME_FCLT_KOMAINU, NAME_FCLT_KOMAINU_CS,
       "Images/fclt_komainu", "Komainu", 50000, 3500},
      {KEY_FCLT_DASHI, ORB_KIND::PURPLE, NAME_FCLT_DASHI_EN, NAME_FCLT_DASHI, NAME_FCLT_DASHI_CS, "Images/fclt_dashi",
       "Dashi", 100000, 6000},
      {KEY_FCLT_KOMAGITSUNE, ORB_KIND::RED, NAME_FCLT_KOMAGITSUNE_EN, NAME_FCLT_KOMAGITSUNE,
       NAME_FCLT_KOMAGITSUNE_CS, "Images/fclt_komagitsune", "Komagitsune", 200000, 10000},
      {KEY_FCLT_SHIMENAWA, ORB_KIND::RED, NAME_FCLT_SHIMENAWA_EN, NAME_FCLT_SHIMENAWA, NAME_FCLT_SHIMENAWA_CS,
       "Images/fclt_shimenawa", "Shimenawa", 300000, 15000},
      {KEY_FCLT_OMIKOSHI, ORB_KIND::SILVER, NAME_FCLT_OMIKOSHI_EN, NAME_FCLT_OMIKOSHI, NAME_FCLT_OMIKOSHI_CS,
       "Images/fclt_omikoshi", "Omikoshi", 400000, 50000},
      {KEY_FCLT_OBELISK, ORB_KIND::SILVER, NAME_FCLT_OBELISK_EN, NAME_FCLT_OBELISK, NAME_FCLT_OBELISK_CS,
       "Images/fclt_obelisk", "Obelisk", 500000, 100000},
      {KEY_FCLT_AKSIC, ORB_KIND::GOLD, NAME_FCLT_AKSIC_EN, NAME_FCLT_AKSIC, NAME_FCLT_AKSIC_CS, "Images/fclt_aksic",
       "Aksic", 1000000, 500000},
  }};
  return kCatalogue;
}

// Compares text, not pointers, so a key built at run time matches too. The scan is linear over
// twelve entries, and callers must handle -1 before using the result as an index.
int CmnFacility::IndexOf(std::string_view key) {
  const auto& cat = Catalogue();
  for (int i = 0; i < kFacilityCount; ++i)
    if (key == cat[static_cast<size_t>(i)].key) return i;
  return -1;
}

// The default applies only when the lantern's key is absent; a stored 0 stays 0. The value is
// returned unclamped, so code that indexes a table with it must bound it first.
int32_t CmnFacility::GetLevel(const platform::PrefStore& prefs, const std::string& key) {
  return prefs.GetInt(key, key == KEY_FCLT_TORO ? 1 : 0);
}

// With the lantern unset this gives 0, whose next price is entry 1, 100. GetLevel would give 1 and
// lead to entry 2, 120, skipping the first purchase.
int32_t CmnFacility::GetLevelForCost(const platform::PrefStore& prefs, const std::string& key) {
  return prefs.GetInt(key, 0);
}

// Blue returns before any level is read, so it stays unlocked even if all its facilities are
// stored at 0. For other kinds one facility is enough: green opens with either Omikuji or Ishitoro
// at level 1.
bool CmnFacility::KindUnlocked(const platform::PrefStore& prefs, ORB_KIND kind) {
  if (kind == ORB_KIND::BLUE) return true;
  for (const Info& f : Catalogue())
    if (f.kind == kind && GetLevel(prefs, f.key) > 0) return true;
  return false;
}

int32_t CmnFacility::getProdPointByKey(const platform::PrefStore& prefs, const std::string& keyFclt) {
  const int i = IndexOf(keyFclt);
  if (i < 0) return 0;
  // Levels outside 0..100 are never written by the game; a damaged store
  // must not read past the table.
  const int level = std::clamp(GetLevel(prefs, keyFclt), 0, kFacilityMaxLevel);
  // The clamp keeps the index within the table's 101 entries: a stored 150 reads as level 100, a
  // negative level as 0, which produces nothing.
  return CmnProdTable::ByIndex(i)[static_cast<size_t>(level)];
}

// The sum fits 32 bits because levels are clamped. The largest kind, gold, reaches 500000 * 620 =
// 310,000,000 at level 100. Raising prodStep or the maximum level means checking this bound again.
int32_t CmnFacility::getProdOrb(const platform::PrefStore& prefs, ORB_KIND kind) {
  int32_t sum = 0;
  for (const Info& f : Catalogue())
    if (f.kind == kind) sum += getProdPointByKey(prefs, f.key);
  return sum;
}

int32_t CmnFacility::getProdOrbBlue(const platform::PrefStore& prefs) { return getProdOrb(prefs, ORB_KIND::BLUE); }
int32_t CmnFacility::getProdOrbGreen(const platform::PrefStore& prefs) { return getProdOrb(prefs, ORB_KIND::GREEN); }
int32_t CmnFacility::getProdOrbPurple(const platform::PrefStore& prefs) {
  return getProdOrb(prefs, ORB_KIND::PURPLE);
}
int32_t CmnFacility::getProdOrbRed(const platform::PrefStore& prefs) { return getProdOrb(prefs, ORB_KIND::RED); }
int32_t CmnFacility::getProdOrbSilver(const platform::PrefStore& prefs) {
  return getProdOrb(prefs, ORB_KIND::SILVER);
}
int32_t CmnFacility::getProdOrbGold(const platform::PrefStore& prefs) { return getProdOrb(prefs, ORB_KIND::GOLD); }

// Each facility has exactly one kind, so adding the kinds counts it once. The kinds are listed by
// hand; a new one would have to be added here to be counted.
int32_t CmnFacility::getProdPointAll(const platform::PrefStore& prefs) {
  return getProdOrbBlue(prefs) + getProdOrbGreen(prefs) + getProdOrbPurple(prefs) + getProdOrbRed(prefs) +
         getProdOrbSilver(prefs) + getProdOrbGold(prefs);
}

std::string CmnFacility::getFcltyName(const std::string& key, Language lang) {
  const int i = IndexOf(key);
  if (i < 0) return "???";
  const Info& f = Catalogue()[static_cast<size_t>(i)];
  return SelectText(lang, f.nameEn, f.nameJp, f.nameCs);
}

// Each list ascends, so the pictures shown at a level form a prefix of it. A lantern at level 45
// passes 1, 20 and 40, which gives its first three pictures.
const std::map<std::string, std::vector<int>>& CmnFacility::mapDispFcltLv() {
  static const std::map<std::string, std::vector<int>> kMap = {
      {KEY_FCLT_TORO, {1, 20, 40, 60, 70, 80}},
      {KEY_FCLT_SAISENBOX, {1, 20, 50}},
      {KEY_FCLT_CHOZU, {1, 20, 40, 60}},
      {KEY_FCLT_OMIKUJI, {1, 20, 40, 60}},
      {KEY_FCLT_ISHITORO, {1, 10, 20, 30, 50, 70}},
      {KEY_FCLT_KOMAINU, {1, 10, 20, 30, 50, 70}},
      {KEY_FCLT_DASHI, {1, 30, 60}},
      {KEY_FCLT_KOMAGITSUNE, {1, 10, 20, 30, 50, 70}},
      {KEY_FCLT_SHIMENAWA, {1, 50}},
      {KEY_FCLT_OMIKOSHI, {1, 30, 60}},
      {KEY_FCLT_OBELISK, {1, 20, 40, 60}},
      {KEY_FCLT_AKSIC, {1, 40, 80}},
  };
  return kMap;
}

// The index is 0-based but the names count from 1, so i = 0 for the lantern gives
// "ImageFcltToro1". Only the key is checked; i is used as given and should stay within the
// facility's list in mapDispFcltLv.
std::string CmnFacility::DispPictureName(const std::string& key, int i) {
  const int f = IndexOf(key);
  if (f < 0) return {};
  return std::string("ImageFclt") + Catalogue()[static_cast<size_t>(f)].pictureStem + std::to_string(i + 1);
}

const char* OrbKindPicture(ORB_KIND kind) {
  switch (kind) {
    case ORB_KIND::BLUE: return "Images/orb_blue";
    case ORB_KIND::GREEN: return "Images/orb_green";
    case ORB_KIND::PURPLE: return "Images/orb_purple";
    case ORB_KIND::RED: return "Images/orb_red";
    case ORB_KIND::SILVER: return "Images/orb_silver";
    case ORB_KIND::GOLD: return "Images/orb_gold";
  }
  // Reached only by a value outside the six named kinds, such as one cast from an integer.
  return "";
}

namespace {

// Fills each price table upwards, since every price depends on the truncated one before it.
std::array<CmnCostTable::Table, kFacilityCount> BuildCosts() {
  std::array<CmnCostTable::Table, kFacilityCount> all{};
  for (int f = 0; f < kFacilityCount; ++f) {
    auto& t = all[static_cast<size_t>(f)];
    t[0] = 0;
    // For the lantern the prices run 100, 120, 144, 172, 206. Entry 5 is 172 * 6 / 5 = 206, while
    // 100 * 1.2^4 would truncate to 207. Multiplying before dividing matters too, because 6 / 5
    // alone is 1 in integers.
    t[1] = CmnFacility::Catalogue()[static_cast<size_t>(f)].firstPrice;
    // Truncate at every step: the closed form 100 * 1.2^n gives other prices.
    for (size_t n = 2; n <= kFacilityMaxLevel; ++n) t[n] = t[n - 1] * 6 / 5;
    // The extra slot lets a facility at level 100 look up its next price without leaving the
    // table; the negative value marks that there is none.
    t[kFacilityMaxLevel + 1] = -1;
  }
  return all;
}

// Builds running totals, so a level's entry already includes the gains of all levels below it.
std::array<CmnProdTable::Table, kFacilityCount> BuildProds() {
  std::array<CmnProdTable::Table, kFacilityCount> all{};
  for (int f = 0; f < kFacilityCount; ++f) {
    auto& t = all[static_cast<size_t>(f)];
    const int32_t step = CmnFacility::Catalogue()[static_cast<size_t>(f)].prodStep;
    t[0] = 0;
    // Subtracting 1 puts the doubling after levels 20, 40, 60 and 80: level 20 still adds one
    // step, level 21 adds two, and levels 81 to 100 add sixteen. The lantern, with step 10, has
    // 200 at level 20, 220 at level 21 and 6200 at level 100.
    for (int level = 1; level <= kFacilityMaxLevel; ++level)
      t[static_cast<size_t>(level)] = t[static_cast<size_t>(level - 1)] + step * (1 << ((level - 1) / 20));
  }
  return all;
}

// Building inside the function delays the work until the first call and lets it use Catalogue
// whatever the order in which static objects are initialised. The returned reference stays valid
// until program exit.
const std::array<CmnCostTable::Table, kFacilityCount>& Costs() {
  static const auto kCosts = BuildCosts();
  return kCosts;
}

const std::array<CmnProdTable::Table, kFacilityCount>& Prods() {
  static const auto kProds = BuildProds();
  return kProds;
}

}  // namespace

// at() throws std::out_of_range for an index outside 0 to 11. A -1 from IndexOf becomes a huge
// unsigned value and throws as well, so check for an unknown key first.
const CmnCostTable::Table& CmnCostTable::ByIndex(int i) { return Costs().at(static_cast<size_t>(i)); }
const CmnCostTable::Table& CmnCostTable::cost_toro() { return ByIndex(0); }
const CmnCostTable::Table& CmnCostTable::cost_saisenbox() { return ByIndex(1); }
const CmnCostTable::Table& CmnCostTable::cost_chozu() { return ByIndex(2); }
const CmnCostTable::Table& CmnCostTable::cost_omikuji() { return ByIndex(3); }
const CmnCostTable::Table& CmnCostTable::cost_ishitoro() { return ByIndex(4); }
const CmnCostTable::Table& CmnCostTable::cost_komainu() { return ByIndex(5); }
const CmnCostTable::Table& CmnCostTable::cost_dashi() { return ByIndex(6); }
const CmnCostTable::Table& CmnCostTable::cost_komagitsune() { return ByIndex(7); }
const CmnCostTable::Table& CmnCostTable::cost_shimenawa() { return ByIndex(8); }
const CmnCostTable::Table& CmnCostTable::cost_omikoshi() { return ByIndex(9); }
const CmnCostTable::Table& CmnCostTable::cost_obelisk() { return ByIndex(10); }
const CmnCostTable::Table& CmnCostTable::cost_aksic() { return ByIndex(11); }

// Uses the same index as the price tables, so one IndexOf result serves both. Bounds are checked
// here for the facility only; the level index into the returned table is the caller's to keep
// within 0 to 100.
const CmnProdTable::Table& CmnProdTable::ByIndex(int i) { return Prods().at(static_cast<size_t>(i)); }
const CmnProdTable::Table& CmnProdTable::prod_toro() { return ByIndex(0); }
const CmnProdTable::Table& CmnProdTable::prod_saisenbox() { return ByIndex(1); }
const CmnProdTable::Table& CmnProdTable::prod_chozu() { return ByIndex(2); }
const CmnProdTable::Table& CmnProdTable::prod_omikuji() { return ByIndex(3); }
const CmnProdTable::Table& CmnProdTable::prod_ishitoro() { return ByIndex(4); }
const CmnProdTable::Table& CmnProdTable::prod_komainu() { return ByIndex(5); }
const CmnProdTable::Table& CmnProdTable::prod_dashi() { return ByIndex(6); }
const CmnProdTable::Table& CmnProdTable::prod_komazitsume() { return ByIndex(7); }
const CmnProdTable::Table& CmnProdTable::prod_shimenawa() { return ByIndex(8); }
const CmnProdTable::Table& CmnProdTable::prod_omikoshi() { return ByIndex(9); }
const CmnProdTable::Table& CmnProdTable::prod_obelisk() { return ByIndex(10); }
const CmnProdTable::Table& CmnProdTable::prod_aksic() { return ByIndex(11); }

}  // namespace orb
