/*
 * Builds the texts for sharing a character or a gacha result and hands them, with a screenshot, to
 * the share sheet. The two character handlers first put a roster key in the shared SNSState;
 * Tweet() then fills in name, level and gauge from it, and MesTweet() turns that state into text.
 * The gacha handler needs no character and goes straight to its text. Both ways meet in
 * StartShare(), which lets one share run at a time and starts the coroutine that captures, waits
 * and shares.
 */
#include "share/sns_ctrl.h"


#include "core/encodings.h"
#include "core/game_model.h"
#include "core/keys.h"
#include "core/services.h"
#include "data/chara.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene_loader.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/save_folder.h"
#include "platform/settings.h"
#include "platform/share_sheet.h"

namespace orb {

namespace {

constexpr int64_t kHeartMax = static_cast<int64_t>(CmnChara::HEART_MAX_CNT);

}  // namespace

int LoveGaugeTenths(int64_t affection) {
  // Whole numbers, so the truncation is exact: single-precision arithmetic
  // would show 12.2 % for some counts of exactly 12.3 %.
  if (affection <= 0) return 0;
  // Besides capping the gauge, this keeps the multiplication below far from overflow. As the
  // division truncates, 1000 appears only at the full count: one tap short of it gives 999.
  if (affection >= kHeartMax) return 1000;
  return static_cast<int>(affection * 1000 / kHeartMax);
}

std::string FormatLoveGauge(int tenths) {
  std::string s = std::to_string(tenths / 10);
  // The decimal is written only when it is not zero, so 5 gives "0.5" and 120 gives "12".
  if (tenths % 10 != 0) s += "." + std::to_string(tenths % 10);
  return s;
}

std::string CharaShareText(Language lang, const std::string& shortName, int level, int loveGaugeTenths,
                           const std::string& hashtags) {
  // The spaces belong to the words: English has one on both sides, the others only in front, so
  // their number follows the word directly.
  const std::string word = SelectText(lang, " Affection ", " 愛情", " 爱情");
  return shortName + " Lv." + std::to_string(level) + word + FormatLoveGauge(loveGaugeTenths) + "%\n" + hashtags;
}

std::string GachaShareText(Language lang, const std::string& hashtags) {
  return SelectText(lang, "Gacha result!", "ガチャ結果！", "扭蛋的结果！") + "\n" + hashtags;
}

std::string HashtagLine(const platform::Settings& settings, Language lang) {
  return SelectText(lang, settings.Text("hashtags_en"), settings.Text("hashtags_jp"), settings.Text("hashtags_cs"));
}

std::string StoreLinkText(const std::string& android, const std::string& ios) {
  return "\n【Android】" + android + "\n【iPhone】" + ios;
}

void SNSCtrl::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("textCharaId", textCharaId, false);
}

void SNSCtrl::Handlers(engine::TypeRegistration<SNSCtrl>& on) {
  on.On("TweetMainScreen", &SNSCtrl::TweetMainScreen)
      .On("TweetCharaDialog", &SNSCtrl::TweetCharaDialog)
      .On("TweetGacha", &SNSCtrl::TweetGacha);
}

void SNSCtrl::TweetMainScreen() {
  SNSState& st = app().Shared<SNSState>();
  PlayController* ctl = FindPlayController(gameManager);
  // With a play controller the values come from its model's view; without one they come from the
  // stored preferences. Tweet() chooses the same way, so key, level and affection share one
  // source.
  const platform::PrefStore& prefs = ctl ? ctl->model().view() : *Services(app()).prefs;
  st.i_name = prefs.GetString(keys::ToggleMainCharaKeys::KEY_MAIN_CHARA, CmnChara::DEFAULT_CHARA);
  // A key the roster does not hold is shown as the default character on the
  // play screen, and shared as that one too.
  if (CmnChara::GetImgName("ID", st.i_name).empty()) st.i_name = CmnChara::DEFAULT_CHARA;
  Tweet();
}

void SNSCtrl::TweetCharaDialog() {
  engine::Node* label = textCharaId;
  if (!label && node().parent()) label = node().parent()->Child("TextCharaId");
  // Leaving here keeps the shared state as it was and starts no share, so an earlier character is
  // not shared by mistake.
  if (!label || !label->text || label->text->text.empty()) {
    Services(app()).log->Error("share: no character key beside the share button " + node().Path());
    return;
  }
  app().Shared<SNSState>().i_name = label->text->text;
  Tweet();
}

// Needs i_name set by the caller, since the level and affection keys are built from it.
void SNSCtrl::Tweet() {
  SNSState& st = app().Shared<SNSState>();
  const GameServices& sv = Services(app());
  PlayController* ctl = FindPlayController(gameManager);
  const platform::PrefStore& prefs = ctl ? ctl->model().view() : *sv.prefs;
  const Language lang = app().Shared<LangState>().language;
  st.s_name = CmnChara::GetShortName("ID", st.i_name, lang);
  st.level = prefs.GetInt(CmnChara::KEY_LEVEL_ + st.i_name, 0);
  const std::string loveKey = CmnChara::KEY_LOVE_ + st.i_name;
  const int64_t love = DecodeInt64(prefs.GetString(loveKey, "0"), 0, *sv.log, loveKey);
  // Whole numbers from 0 to 1000 are exact in a float, so the cast back to int in MesTweet() loses
  // nothing.
  st.loveGauge = static_cast<float>(LoveGaugeTenths(love));
  StartShare(MesTweet());
}

void SNSCtrl::TweetGacha() { StartShare(MesTweetGacha()); }

std::string SNSCtrl::MesTweet() const {
  SNSState& st = app().Shared<SNSState>();
  const Language lang = app().Shared<LangState>().language;
  const platform::Settings* s = Services(app()).settings;
  return CharaShareText(lang, st.s_name, st.level, static_cast<int>(st.loveGauge), s ? HashtagLine(*s, lang) : "");
}

std::string SNSCtrl::MesTweetGacha() const {
  const Language lang = app().Shared<LangState>().language;
  const platform::Settings* s = Services(app()).settings;
  return GachaShareText(lang, s ? HashtagLine(*s, lang) : "");
}

void SNSCtrl::StartShare(std::string text) {
  SNSState& st = app().Shared<SNSState>();
  // The flag alone does not block: if the owner's token has expired, its coroutine may never have
  // reached the line that clears the flag, and a new share may start.
  if (st.busy && !st.busyOwner.expired()) {
    Services(app()).log->Info("share: one is under way already");
    return;
  }
  st.busy = true;
  st.busyOwner = node().AliveToken();
  // The coroutine owns its text, so a tap during the wait, which still rewrites SNSState in
  // Tweet(), cannot change what is being shared.
  StartCoroutine(ShareScreenShot(std::move(text)));
}

engine::Routine SNSCtrl::ShareScreenShot(std::string text) {
  GameServices& sv = Services(app());
  const platform::SaveFolder data(sv.device->DataDir());
  const std::string path = data.PathOf(SCREENSHOT_FILE);
  // A capture that fails must not leave an older picture to be shared.
  if (std::string why; !data.Remove(SCREENSHOT_FILE, why)) sv.log->Warn("share: cannot delete " + path + ": " + why);
  // A failed capture is only logged; the share goes on with the text and the same path.
  if (!sv.capture || !sv.capture->CaptureScreenshot(path)) sv.log->Error("share: the screen could not be captured");
  co_await engine::EndOfFrame{};
  co_await engine::WaitForSeconds{1};
  const platform::Settings* s = sv.settings;
  const std::string links = s ? StoreLinkText(s->Text("store_link_android"), s->Text("store_link_ios")) : "";
  if (sv.share) sv.share->Share(text, links, path);
  else sv.log->Error("share: no share sheet");
  // Cleared on the path without a share sheet too, or this button would refuse further shares
  // while it lives.
  app().Shared<SNSState>().busy = false;
}

}  // namespace orb
