#pragma once
// Sharing a screenshot with a prepared text through the device's share sheet.
//
// SNSCtrl sits on each share button; bind the button's click to the handler
// of the place it stands in:
//   TweetMainScreen   the play screen: shares the main character.
//   TweetCharaDialog  the character detail dialog: shares the character whose
//                     roster key the dialog's hidden label "TextCharaId"
//                     holds. Set the field "textCharaId" to that label; when
//                     it is not set, the label of that name beside the button
//                     is used.
//   TweetGacha        the gacha result: shares "Gacha result!".
// Fields: "gameManager" (required: the scene's play controller object; in the
// tutorial the texts read the practice game), "textCharaId" (optional).
// Scene entry of a dialog's button, for example:
//   {"type": "SNSCtrl", "fields": {"gameManager": "GameManager",
//                                  "textCharaId": "CanvasDialog/TextCharaId"}}
//   "on": {"click": "SNSCtrl.TweetCharaDialog"}
//
// A share deletes "KD_ScreenShot.png" in the data folder, captures the screen
// into it at once, waits for the end of the frame and one second more, and
// hands the text, the store links and the picture to the share sheet. Taps
// while a share is under way are ignored. Nothing is stored.
#include <cstdint>
#include <memory>
#include <string>

#include "data/lang.h"
#include "engine/behaviour.h"

namespace orb::platform {
class Settings;
}

namespace orb {

// What one share carries from Tweet() to its text; shared by every share button.
struct SNSState {
  std::string i_name;  // roster key
  std::string s_name;  // its short name in the current language
  int32_t level = 0;
  float loveGauge = 0;  // the affection percentage times 10, truncated
  bool busy = false;
  std::weak_ptr<bool> busyOwner;
};

class SNSCtrl : public engine::Behaviour {
 public:
  static constexpr const char* SCREENSHOT_FILE = "KD_ScreenShot.png";

  void Configure(engine::Fields& f) override;

  static void Handlers(engine::TypeRegistration<SNSCtrl>& on);
  void TweetMainScreen();
  void TweetCharaDialog();
  void TweetGacha();

  // The two texts in the current language, from the shared state.
  std::string MesTweet() const;
  std::string MesTweetGacha() const;

  engine::Node* gameManager = nullptr;
  engine::Node* textCharaId = nullptr;

 private:
  void Tweet();
  void StartShare(std::string text);
  engine::Routine ShareScreenShot(std::string text);
};

// The affection gauge in tenths of a percent, truncated: 12345 taps are
// 123 (12.3 %); 100000 taps and more are 1000; a negative count is 0.
int LoveGaugeTenths(int64_t affection);
// Tenths of a percent written as the share text shows them: 123 -> "12.3",
// 500 -> "50", 1000 -> "100", 0 -> "0".
std::string FormatLoveGauge(int tenths);

// The character share text: name, level, affection and the hashtag line.
std::string CharaShareText(Language lang, const std::string& shortName, int level, int loveGaugeTenths,
                           const std::string& hashtags);
std::string GachaShareText(Language lang, const std::string& hashtags);
// The hashtag line of a language (settings "hashtags_jp", "hashtags_en",
// "hashtags_cs"; traditional Chinese takes the Chinese line).
std::string HashtagLine(const platform::Settings& settings, Language lang);
// "\n【Android】" + android + "\n【iPhone】" + ios.
std::string StoreLinkText(const std::string& android, const std::string& ios);

}  // namespace orb
