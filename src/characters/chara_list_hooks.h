#pragma once
// The character list as the gacha dialog reaches it: after a draw the list,
// once it has built its entries, shows the drawn characters' new levels and
// pictures at once. The list's controller implements this on a behaviour on
// "CanvasChara" or below it; until such a controller exists a draw has no
// list to refresh (the list builds itself from the stored levels when it
// first opens).
#include <string>

namespace orb::engine {
class Node;
}  // namespace orb::engine

namespace orb {

class CharaListRefresh {
 public:
  virtual ~CharaListRefresh() = default;
  // Whether the list's entries exist yet.
  virtual bool built() const = 0;
  // The entry of `charaKey` shows `level` ("Lv." + level) and the picture for it.
  virtual void RefreshChara(const std::string& charaKey, int level) = 0;
};

// The refresh of the list on `canvasChara` (or below it), or null.
CharaListRefresh* FindCharaListRefresh(engine::Node* canvasChara);

}  // namespace orb
