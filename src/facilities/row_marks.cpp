/*
 * Keeps the marks on a facility row in step with the game state. Start looks up the manager node
 * once; each Update then reads the row's facility id from its text, finds that facility's kind and
 * level in the play controller's model, and sets the icon, lock, captions and plaque from them.
 * Nothing is remembered between updates, so a level or language change shows at the next one.
 */
#include "facilities/row_marks.h"

#include <array>

#include "core/game_model.h"
#include "data/facility.h"
#include "data/lang.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/scene_loader.h"

namespace orb {

namespace {

void SetText(engine::Node* n, const std::string& text) {
  // A null node is ignored, and an equal text is left alone, so repeated updates write only on a
  // change.
  if (n && (!n->text || n->text->text != text)) n->Text().text = text;
}

}  // namespace

std::string FcltRowMarks::MesNextLevel(Language lang) { return SelectText(lang, "Next Lv.", "次のLv", "下一级"); }

std::string FcltRowMarks::MesMaxLevel(Language lang) { return SelectText(lang, "Max level", "最大レベル", "已满级"); }

std::string FcltRowMarks::MesUnlocks(ORB_KIND kind, Language lang) {
  static constexpr std::array<const char*, kOrbKindCount> en = {"blue", "green", "purple", "red", "silver", "gold"};
  static constexpr std::array<const char*, kOrbKindCount> jp = {"青", "緑", "紫", "赤", "銀", "金"};
  static constexpr std::array<const char*, kOrbKindCount> cs = {"蓝色", "绿色", "紫色", "红色", "银色", "金色"};
  // A negative kind becomes a huge size_t, so the one upper-bound test below rejects it too and
  // yields an empty text.
  const auto k = static_cast<size_t>(kind);
  if (k >= en.size()) return {};
  return SelectText(lang, std::string("Lv.1 brings the ") + en[k] + " Yin Yang balls",
                    std::string("Lv.1で") + jp[k] + "の陰陽玉が出現", std::string("Lv.1 出现") + cs[k] + "阴阳球");
}

void FcltRowMarks::Configure(engine::Fields& f) {
  f.Ref("txtId", txtId);
  f.Ref("imageOrb", imageOrb);
  f.Ref("lockMark", lockMark);
  f.Ref("textUnlock", textUnlock);
  f.Ref("textGainCaption", textGainCaption);
  f.Ref("maxMark", maxMark, false);
}

void FcltRowMarks::Start() { gameManager = scene().Find("GameManager"); }

void FcltRowMarks::Update() {
  const std::string key = txtId && txtId->text ? txtId->text->text : std::string();
  const int index = CmnFacility::IndexOf(key);
  PlayController* c = FindPlayController(gameManager);
  if (index < 0 || !c) return;  // the row is not filled in yet
  const GameModel& m = c->model();
  const ORB_KIND kind = CmnFacility::Catalogue()[static_cast<size_t>(index)].kind;
  const Language lang = app().Shared<LangState>().language;
  // The row building shows the icon only below level 100; a full row keeps it.
  if (imageOrb && imageOrb->Image().path.empty()) {
    // An empty path is the only trigger: a picture already set is never replaced here. White at
    // full alpha shows the picture untinted.
    imageOrb->Image().path = OrbKindPicture(kind);
    imageOrb->Image().color = {1, 1, 1, 1};
  }
  // The lock follows the kind, not this row's own level.
  const bool locked = !CmnFacility::KindUnlocked(m.view(), kind);
  if (lockMark) lockMark->SetActive(locked);
  if (textUnlock) {
    textUnlock->SetActive(locked);
    if (locked) SetText(textUnlock, MesUnlocks(kind, lang));
  }
  const bool top = m.FacilityLevel(key) >= kFacilityMaxLevel;
  SetText(textGainCaption, top ? MesMaxLevel(lang) : MesNextLevel(lang));
  if (maxMark) maxMark->SetActive(top);
}

}  // namespace orb
