// The game's side of web/share.js. The page does the sharing, since only it
// reaches the browser's share sheet, clipboard and downloads; it is handed
// the post, the picture's bytes and what to tell the player, in the
// player's language. The page never learns whether the player posted, and
// keeps nothing: the picture lives in the page's memory while its notice
// shows.
#include "frontend/web_share.h"

#include <emscripten.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data/lang.h"
#include "engine/app.h"
#include "platform/log.h"
#include "platform/share_sheet.h"

namespace orb::frontend {

namespace {

std::string NoticeTexts(Language lang) {
  auto t = [lang](const char* en, const char* jp, const char* cs) { return SelectText(lang, en, jp, cs); };
  return nlohmann::json{
      {"title", t("Share", "シェア", "分享")},
      {"sheet", t("The share sheet is open.", "共有メニューを開きました。", "已打开分享菜单。")},
      {"copied", t("The post and its links are copied: paste them where you post.",
                   "投稿文とリンクをコピーしました。投稿先に貼り付けてください。",
                   "已复制帖子和链接，请粘贴到要发布的地方。")},
      {"notCopied", t("The post could not be copied. Here it is, to copy by hand:",
                      "投稿文をコピーできませんでした。こちらを選んでコピーしてください：",
                      "无法复制帖子。请手动复制以下内容：")},
      {"picture", t("The picture is ready to save and post with it.", "画像を保存して一緒に投稿できます。",
                    "可以保存图片，与帖子一起发布。")},
      {"savePicture", t("Save picture", "画像を保存", "保存图片")},
      {"noPicture", t("The picture could not be made.", "画像を用意できませんでした。", "无法生成图片。")},
      {"ask", t("Tap Share to share the post and the picture.", "「シェア」をタップすると投稿文と画像をシェアできます。",
                "点击“分享”即可分享帖子和图片。")},
      {"share", t("Share", "シェア", "分享")},
      {"close", t("Close", "閉じる", "关闭")},
  }
      .dump();
}

class PageShareSheet : public platform::ShareSheet {
 public:
  PageShareSheet(engine::App& app, const platform::Log& log) : app_(app), log_(log) {}

  void Share(const std::string& text, const std::string& links, const std::string& imagePath) override {
    std::vector<char> png;
    if (std::ifstream in(imagePath, std::ios::binary); in) png.assign(std::istreambuf_iterator<char>(in), {});
    if (png.empty()) log_.Warn("share: no picture at " + imagePath);
    const std::string post = text + links;
    const std::string texts = NoticeTexts(app_.Shared<LangState>().language);
    EM_ASM({ Module.orbShare(UTF8ToString($0), HEAPU8.slice($1, $1 + $2), UTF8ToString($3)); }, post.c_str(),
           png.data(), png.size(), texts.c_str());
    log_.Info("share: handed to the page");
  }

 private:
  engine::App& app_;
  const platform::Log& log_;
};

}  // namespace

std::unique_ptr<platform::ShareSheet> MakePageShareSheet(engine::App& app, const platform::Log& log) {
  return std::make_unique<PageShareSheet>(app, log);
}

}  // namespace orb::frontend
