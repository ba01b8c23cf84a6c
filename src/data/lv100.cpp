#include "data/lv100.h"

#include "data/chara.h"

namespace orb {

bool CmnLv100::IsLv100overChara(const platform::PrefStore& prefs) {
  const DataTable& table = CmnChara::tableChara();
  for (size_t r = 0; r < table.rowCount(); ++r)
    if (CmnChara::GetLevel(prefs, table.Cell(r, CmnChara::COL_ID)) >= LV100) return true;
  return false;
}

}  // namespace orb
