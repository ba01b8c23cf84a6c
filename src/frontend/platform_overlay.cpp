/*
 * Shows house ads and the share notice as nodes on the app's overlay. The constructor builds the
 * banner, the full-screen ad and the notice once, all hidden; after that each Sync copies the
 * state of the ad and share objects into them: what is active, picture paths and texts. A change
 * in those objects therefore shows only after the next Sync. Either object may be null, and its
 * part then stays hidden. The Sync methods find nodes again by child name, so a name changed in
 * Build must change there too.
 */
#include "frontend/platform_overlay.h"

#include <algorithm>
#include <limits>

#include <cmath>

#include "data/lang.h"
#include "engine/app.h"
#include "engine/node.h"
#include "platform/house_ads.h"
#include "platform/share_sheet.h"

namespace orb::frontend {

using engine::Color;
using engine::Node;

namespace {

// The canvas size the layout numbers are written for, and the parent size Add and Label assume
// when none is given.
constexpr float kW = 720, kH = 1280;

// Top-left placement in a parent of the given size (the scene files' layout rule).
Node* Add(Node* parent, const char* name, float x, float y, float w, float h, float pw = kW, float ph = kH) {
  Node* n = parent->AddChild(name);
  // Turns a top-left corner with y down into an offset between centres with y up. The banner (0,
  // 1168, 720, 112) gets x = 0 + 360 - 360 = 0 and y = 640 - (1168 + 56) = -584.
  n->position = {x + w / 2 - pw / 2, ph / 2 - (y + h / 2), 0};
  n->size = {w, h};
  return n;
}

// pw and ph must be the parent's own size when it is not the whole canvas, or the label lands off
// its place. The node is returned so that a caller can override the defaults set here, such as the
// outline.
Node* Label(Node* parent, const char* name, float x, float y, float w, float h, int size, Color color,
            engine::HAlign align = engine::HAlign::Center, float pw = kW, float ph = kH) {
  Node* n = Add(parent, name, x, y, w, h, pw, ph);
  engine::TextPart& t = n->Text();
  t.fontSize = size;
  t.color = color;
  t.align = align;
  t.outline = 2;
  t.outlineColor = {0.16f, 0.08f, 0.03f, 1};
  return n;
}

// Takes 0xRRGGBB: 0xf2c230 gives 242/255, 194/255 and 48/255, about 0.95, 0.76 and 0.19.
Color Hex(unsigned rgb, float a = 1) {
  return {((rgb >> 16) & 255) / 255.f, ((rgb >> 8) & 255) / 255.f, (rgb & 255) / 255.f, a};
}

std::string LangKey(Language lang) { return SelectText(lang, "en", "jp", "cs"); }

// A language without an entry gives an empty string, with no fallback to another language.
std::string Pick(const std::map<std::string, std::string>& texts, Language lang) {
  auto it = texts.find(LangKey(lang));
  return it == texts.end() ? std::string() : it->second;
}

}  // namespace

// Both ads and share may be null; each use checks for that first.
PlatformOverlay::PlatformOverlay(engine::App& app, platform::HouseAds* ads, platform::DesktopShareSheet* share)
    : app_(app), ads_(ads), share_(share) {
  Build();
}

void PlatformOverlay::Build() {
  Node& root = app_.overlay();
  const Color cream = Hex(0xfff4c2), white = Hex(0xffffff);

  // The banner: the standard size scaled to the canvas width, at the bottom.
  banner_ = Add(&root, "AdBanner", 0, 1168, 720, 112);
  banner_->Image();
  Label(banner_, "Title", 132, 6, 520, 50, 30, cream, engine::HAlign::Left, 720, 112);
  Label(banner_, "Text", 132, 54, 576, 54, 19, white, engine::HAlign::Left, 720, 112);
  Node* badge = Add(banner_, "Badge", 664, 8, 48, 26, 720, 112);
  badge->Image().color = Hex(0xf2c230);
  // Dark text on the yellow badge, so the outline Label sets is turned off.
  Label(badge, "Text", 0, 0, 48, 26, 16, Hex(0x3a1d0e), engine::HAlign::Center, 48, 26)->Text().outline = 0;
  banner_->SetActive(false);

  // A full-screen ad takes every touch while it shows.
  fullScreen_ = root.AddChild("AdFullScreen");
  fullScreen_->stretch = true;
  fullScreen_->raycastTarget = true;
  fullScreen_->Image().color = Hex(0x120c08, 0.96f);
  Add(fullScreen_, "Picture", 60, 150, 600, 600)->Image();
  Label(fullScreen_, "Title", 30, 780, 660, 80, 44, cream);
  Label(fullScreen_, "Text", 60, 870, 600, 150, 29, white);
  Node* fbadge = Add(fullScreen_, "Badge", 24, 28, 96, 44);
  fbadge->Image().color = Hex(0xf2c230);
  Label(fbadge, "Text", 0, 0, 96, 44, 24, Hex(0x3a1d0e), engine::HAlign::Center, 96, 44)->Text().outline = 0;
  Node* pill = Add(fullScreen_, "CountdownBack", 130, 1060, 460, 76);
  pill->Image().color = Hex(0x3a2a1a, 0.92f);
  Label(pill, "Countdown", 0, 0, 460, 76, 30, Hex(0x9fe8ff), engine::HAlign::Center, 460, 76);
  Node* close = Add(fullScreen_, "ButtonClose", 612, 20, 92, 92);
  close->Image().path = "Images/ad_close";
  // The handler keeps this, so the overlay must live as long as the button can be pressed.
  close->Button().onClick = [this] {
    if (ads_) ads_->Close();
  };
  fullScreen_->SetActive(false);

  // The share sheet's notice, above the menu bar: information only, touches pass through.
  notice_ = Add(&root, "ShareNotice", 40, 846, 640, 196);
  notice_->Image().color = Hex(0xe0a52c);
  Node* face = Add(notice_, "Face", 3, 3, 634, 190, 640, 196);
  face->Image().color = Hex(0x24150c, 0.96f);
  Label(notice_, "Title", 24, 12, 592, 44, 28, Hex(0xfde39a), engine::HAlign::Left, 640, 196);
  Label(notice_, "Text", 24, 58, 592, 130, 22, white, engine::HAlign::Left, 640, 196)->Text().valign =
      engine::VAlign::Top;
  notice_->SetActive(false);
}

Node* PlatformOverlay::closeButton() const {
  // The parent is checked first because SyncFullScreen leaves the button's own flag as it was when
  // the ad goes away, so the button alone can still read as active.
  if (!fullScreen_ || !fullScreen_->activeSelf()) return nullptr;
  Node* b = fullScreen_->Child("ButtonClose");
  return b && b->activeSelf() ? b : nullptr;
}

void PlatformOverlay::Sync(double now) {
  SyncBanner();
  SyncFullScreen();
  SyncNotice(now);
}

void PlatformOverlay::SyncBanner() {
  const platform::HouseAdCreative* c = ads_ ? ads_->banner() : nullptr;
  banner_->SetActive(c != nullptr);
  if (!c) return;
  // Read again on each Sync, so an ad on screen follows a change of language.
  const Language lang = app_.Shared<LangState>().language;
  banner_->image->path = c->bannerPicture;
  banner_->Child("Title")->text->text = Pick(c->title, lang);
  banner_->Child("Text")->text->text = Pick(c->text, lang);
  banner_->Child("Badge")->Child("Text")->text->text = SelectText(lang, "Ad", "広告", "广告");
}

void PlatformOverlay::SyncFullScreen() {
  const auto f = ads_ ? ads_->fullScreen() : std::nullopt;
  fullScreen_->SetActive(f.has_value());
  if (!f || !f->creative) return;
  const Language lang = app_.Shared<LangState>().language;
  fullScreen_->Child("Picture")->image->path = f->creative->picture;
  fullScreen_->Child("Title")->text->text = Pick(f->creative->title, lang);
  fullScreen_->Child("Text")->text->text = Pick(f->creative->text, lang);
  fullScreen_->Child("Badge")->Child("Text")->text->text = SelectText(lang, "Ad", "広告", "广告");
  Node* pill = fullScreen_->Child("CountdownBack");
  // The countdown belongs to rewarded ads only; for others its text is left alone under the hidden
  // node.
  pill->SetActive(f->rewarded);
  if (f->rewarded) {
    std::string line;
    if (!f->closable()) {
      // Rounded up, so 4.2 seconds left reads 5 and the last fraction of a second reads 1 rather
      // than 0.
      const std::string secs = std::to_string(static_cast<long>(std::ceil(f->secondsLeft)));
      line = SelectText(lang, "Reward in " + secs + " s", "あと " + secs + " 秒で報酬", secs + " 秒后获得奖励");
    } else {
      line = SelectText(lang, "Reward earned!", "報酬を獲得しました！", "已获得奖励！");
    }
    pill->Child("Countdown")->text->text = line;
  }
  fullScreen_->Child("ButtonClose")->SetActive(f->closable());
}

// When the notice will next change by itself, or infinity while it is hidden. The result is never
// before now: with noticeUntil_ at 12 and now at 13, a notice still active gives 13, meaning a
// Sync is due at once.
double PlatformOverlay::NextChangeAt(double now) const {
  if (notice_ && notice_->activeSelf()) return std::max(now, noticeUntil_);
  return std::numeric_limits<double>::infinity();
}

void PlatformOverlay::SyncNotice(double now) {
  // A serial that differs from the last one seen marks a new notice. Its texts are written once,
  // in the language of that moment, and one that arrives while another is showing replaces it and
  // restarts the time.
  if (share_ && share_->notice().serial != noticeSerial_) {
    const platform::DesktopShareSheet::Notice& n = share_->notice();
    noticeSerial_ = n.serial;
    noticeUntil_ = now + kNoticeSeconds;
    const Language lang = app_.Shared<LangState>().language;
    notice_->Child("Title")->text->text =
        SelectText(lang, "Ready to share", "シェアの準備ができました", "分享已准备好");
    std::string text = n.copied ? SelectText(lang, "The post and its links are on the clipboard.",
                                             "投稿文とリンクをクリップボードにコピーしました。",
                                             "已将帖子和链接复制到剪贴板。")
                                : SelectText(lang, "The clipboard did not take the post.",
                                             "クリップボードにコピーできませんでした。", "无法复制到剪贴板。");
    text += "\n";
    text += n.savedPicture.empty()
                ? SelectText(lang, "The picture could not be saved.", "画像を保存できませんでした。", "无法保存图片。")
                : SelectText(lang, "Picture saved:", "画像を保存しました：", "图片已保存：") + "\n" + n.savedPicture;
    if (n.openedBrowser)
      text += "\n" + SelectText(lang, "The share page opened in the browser.", "ブラウザで共有ページを開きました。",
                                "已在浏览器中打开分享页面。");
    notice_->Child("Text")->text->text = text;
  }
  // Hidden from noticeUntil_ itself onwards, so a Sync at exactly the time NextChangeAt gave
  // already removes it. A serial of 0 counts as no notice.
  notice_->SetActive(noticeSerial_ != 0 && now < noticeUntil_);
}

}  // namespace orb::frontend
