#include "scenes/startup_notice.h"

#include <filesystem>

#include "core/services.h"
#include "data/lang.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene_loader.h"

namespace orb {

void StartupNotice::Configure(engine::Fields& f) {
  f.Ref("canvasNotice", canvasNotice);
  f.Ref("textNotice", textNotice);
}

void StartupNotice::Start() {
  GameServices& sv = Services(app());
  // A scene that is about to be replaced (a first start going to the
  // tutorial) leaves the notice to the next one.
  if (sv.setAsideSaveFile.empty() || app().HasPendingLoad()) return;
  const std::string file = std::filesystem::path(sv.setAsideSaveFile).filename().string();
  const std::string text = SelectText(
      app().Shared<LangState>().language,
      "Your saved data could not be read, so a new game has started.\nThe old data was kept as\n" + file,
      "保存データを読み込めなかったため、新しいゲームを始めました。\n元のデータは次の名前で保管しています。\n" + file,
      "无法读取存档，已开始新游戏。\n原数据已保存为\n" + file);
  if (textNotice) textNotice->Text().text = text;
  if (canvasNotice) canvasNotice->SetActive(true);
  sv.setAsideSaveFile.clear();
}

}  // namespace orb
