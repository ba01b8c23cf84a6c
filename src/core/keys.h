#pragma once
// Names and defaults of the preference keys, grouped by the class that owns
// them. Readers always pass the DEF_ next to the key; a key is always read
// under the type it is written with (noted on each group). Text values that
// stand for numbers, dates, switches and times are decoded with
// core/encodings.h. Character ("LEVEL_", "LOVE_", "chara_order") and facility
// keys belong to the roster and facility classes in src/data.
#include <array>
#include <cstdint>

namespace orb {

// Settings keys and their value constants. Holds constants only.
struct Prefs {
  static constexpr const char* VAL_ON = "ON";
  static constexpr const char* VAL_OFF = "OFF";

  // int: 0 until the tutorial has been finished or skipped, then 1.
  static constexpr const char* KEY_FIRST_PLAY = "FIRST_PLAY";
  static constexpr int32_t DEF_FIRST_PLAY = 0;
  // float: music and sound-effect levels in decibels, within the settings
  // sliders' range (their scene data says the same).
  static constexpr float VAL_VOL_MIN = -80.0f;
  static constexpr float VAL_VOL_MAX = 0.0f;
  static constexpr const char* KEY_VOL_BGM = "VOL_BGM";
  static constexpr float DEF_VOL_BGM = 0.0f;
  static constexpr const char* KEY_VOL_SE = "VOL_SE";
  static constexpr float DEF_VOL_SE = 0.0f;
  // switch strings.
  static constexpr const char* KEY_ORB_ANIME = "ORB_ANIME";
  static constexpr const char* DEF_ORB_ANIME = VAL_ON;
  static constexpr const char* KEY_ORB_ONE = "ORB_ONE";
  static constexpr const char* DEF_ORB_ONE = VAL_OFF;
  // string; an absent key counts as "auto" (tested with HasKey).
  static constexpr const char* KEY_LANG = "lang";
  static constexpr const char* VAL_LANG_AUTO = "auto";
  static constexpr const char* VAL_LANG_JP = "jp";
  static constexpr const char* VAL_LANG_EN = "en";
  static constexpr const char* VAL_LANG_CS = "cs";
  static constexpr const char* DEF_LANG = VAL_LANG_AUTO;
  // int: returns to the play screen, for the interstitial cadence.
  static constexpr const char* KEY_ITSL_CNT = "ITSL_CNT";
  static constexpr int32_t DEF_ITSL_CNT = 0;
};

namespace keys {

// Default of every local-date key ("yyyyMMdd"): earlier than any real day.
inline constexpr const char* DEF_LOCAL_DATE = "19000101";

// The play screen's saved state: score, and per tier the waiting-orb count
// (int) and the reference time (packed time string, "" when absent). The
// arrays are indexed by tier - 1 (3 s, 30 s, 5 min, 1 h, 6 h, 12 h).
struct GameManagerKeys {
  // decimal 64-bit string.
  static constexpr const char* KEY_SCORE = "SCORE";
  static constexpr const char* DEF_SCORE = "0";

  static constexpr const char* KEY_ORB_3S = "ORB";
  static constexpr const char* KEY_ORB_30S = "ORB_30SEC";
  static constexpr const char* KEY_ORB_5M = "ORB_5M";
  static constexpr const char* KEY_ORB_1H = "ORB_1H";
  static constexpr const char* KEY_ORB_6H = "ORB_6H";
  static constexpr const char* KEY_ORB_12H = "ORB_12H";
  static constexpr int32_t DEF_ORB = 0;

  static constexpr const char* KEY_TIME_3S = "TIME";
  static constexpr const char* KEY_TIME_30S = "TIME_30SEC";
  static constexpr const char* KEY_TIME_5M = "TIME_5M";
  static constexpr const char* KEY_TIME_1H = "TIME_1H";
  static constexpr const char* KEY_TIME_6H = "TIME_6H";
  static constexpr const char* KEY_TIME_12H = "TIME_12H";
  static constexpr const char* DEF_TIME = "";

  // "latest,before": UTC seconds of the time answers of the last two fetch
  // rounds, the witnesses the daily rules need before they mend a stamp from
  // the future (core/daily_rule.h). This device's only: not in the backup
  // record nor the export.
  static constexpr const char* KEY_NET_ANSWERS = "NET_TIME_ANSWERS";
  static constexpr const char* DEF_NET_ANSWERS = "";

  static constexpr std::array<const char*, 6> KEYS_ORB = {KEY_ORB_3S, KEY_ORB_30S, KEY_ORB_5M,
                                                          KEY_ORB_1H, KEY_ORB_6H,  KEY_ORB_12H};
  static constexpr std::array<const char*, 6> KEYS_TIME = {KEY_TIME_3S, KEY_TIME_30S, KEY_TIME_5M,
                                                           KEY_TIME_1H, KEY_TIME_6H,  KEY_TIME_12H};
};

// Gacha tickets: count and today's purchases (int), purchase date (local date).
struct CmnGachaKeys {
  static constexpr const char* KEY_TICKET_CNT = "TICKET_CNT";
  static constexpr int32_t DEF_TICKET_CNT = 0;
  static constexpr const char* KEY_TICKET_BUY_CNT = "TICKET_BUY_CNT";
  static constexpr int32_t DEF_TICKET_BUY_CNT = 0;
  static constexpr const char* KEY_TICKET_BUY_DATE = "TICKET_BUY_DATE";
  static constexpr const char* DEF_TICKET_BUY_DATE = DEF_LOCAL_DATE;
  // "utc,zone": the UTC seconds and zone offset of the purchase that stamped
  // TICKET_BUY_DATE ("" unknown). This device's only, as the other stamps.
  static constexpr const char* KEY_TICKET_BUY_STAMP = "TICKET_BUY_STAMP";
  static constexpr const char* DEF_TICKET_BUY_STAMP = "";
};

// Level-100 daily rewards: the date the counters belong to (local date), the
// four counters (int) and the per-character claim list (string).
struct CmnLv100Keys {
  static constexpr const char* KEY_LV100_REWARD_DATE = "LV100_REWARD_DATE";
  static constexpr const char* DEF_LV100_REWARD_DATE = DEF_LOCAL_DATE;
  static constexpr const char* KEY_LV100_TICKET_CNT = "LV100_TICKET_CNT";
  static constexpr const char* KEY_LV100_GOLD_CNT = "LV100_GOLD_CNT";
  static constexpr const char* KEY_LV100_SILVER_CNT = "LV100_SILVER_CNT";
  static constexpr const char* KEY_LV100_RED_CNT = "LV100_RED_CNT";
  static constexpr int32_t DEF_LV100_CNT = 0;
  // ",KEY,yyyyMMdd,KEY,yyyyMMdd..." (the first element is always empty).
  static constexpr const char* KEY_LV100_BUTTON_DATE = "LV100_BUTTON_DATE";
  static constexpr const char* DEF_LV100_BUTTON_DATE = "";
  // "utc,zone" of the day LV100_REWARD_DATE was stamped, and per character
  // ",KEY,utc,zone..." of its last claim ("" unknown). This device's only.
  static constexpr const char* KEY_LV100_REWARD_STAMP = "LV100_REWARD_STAMP";
  static constexpr const char* DEF_LV100_REWARD_STAMP = "";
  static constexpr const char* KEY_LV100_CLAIM_STAMPS = "LV100_CLAIM_STAMPS";
  static constexpr const char* DEF_LV100_CLAIM_STAMPS = "";
};

// string: roster key of the main character.
struct ToggleMainCharaKeys {
  static constexpr const char* KEY_MAIN_CHARA = "main_chara";
  static constexpr const char* DEF_MAIN_CHARA = "VELKA";
};

// int: 1 once the level-100 screen has been opened.
struct ButtonLv100Keys {
  static constexpr const char* KEY_FIRST_LV100 = "FIRST_LV100";
  static constexpr int32_t DEF_FIRST_LV100 = 0;
};

// int: 1 = fast gacha presentation.
struct ToggleFastGachaKeys {
  static constexpr const char* KEY_TOGGLE_FAST_GACHA = "TOGGLE_FAST_GACHA";
  static constexpr int32_t DEF_TOGGLE_FAST_GACHA = 0;
};

// int: seconds between the device clock and a public time service at the
// first check, the key of a clock diagnostic the game does not run. A saved
// game may hold it all the same (a file written elsewhere), so exports and
// imports carry it as they find it; nothing reads it.
struct NtpAccessKeys {
  static constexpr const char* szkey = "SyokaiZikansa";
};

// packed time: the network time at which the player was last on the play
// screen (kept while it runs and when the app goes to the background); the
// "while you were away" summary counts the time away from it. "" until the
// play screen has had a network time. Not in the cloud backup record.
struct AwaySummaryKeys {
  static constexpr const char* KEY_AWAY_LAST_SEEN = "AWAY_LAST_SEEN";
  static constexpr const char* DEF_AWAY_LAST_SEEN = "";
};

}  // namespace keys
}  // namespace orb
