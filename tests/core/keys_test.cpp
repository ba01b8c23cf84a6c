/*
 * Pins the preference keys and their defaults to literal values, then runs them through a real
 * SQLite store in a temporary directory. A table pairs the constants with the literals they must
 * equal, and the first test walks it against an empty store. The other two tests pass defaults and
 * written values through the encoding helpers, the last one across a close and reopen. They share
 * a fixture that opens the store before each test and collects its log lines, so unexpected
 * complaints can be counted.
 */
#include "core/keys.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <variant>

#include "core/encodings.h"
#include "platform/log.h"
#include "platform/sqlite_prefs.h"

namespace orb {
namespace {

using keys::AwaySummaryKeys;
using keys::ButtonLv100Keys;
using keys::CmnGachaKeys;
using keys::CmnLv100Keys;
using keys::GameManagerKeys;
using keys::NtpAccessKeys;
using keys::ToggleFastGachaKeys;
using keys::ToggleMainCharaKeys;

// Every key with the name and default the saved files depend on. A typo in
// a constant would silently start a new key and lose the old value.
struct KeyCase {
  const char* constant;
  const char* name;
  // The alternative held follows from the constant's declared type, so a default whose type
  // changes also changes index().
  std::variant<int32_t, float, const char*> def;  // the constant's default
  // Typed by hand, and the literal's type matters: 0 selects int32_t, 0.0f selects float and
  // quoted text selects const char*.
  std::variant<int32_t, float, const char*> want;
};

// The stored names can't be derived from the constants: the _3S ones map to plain ORB and TIME,
// and the _30S ones end in _30SEC. Tiers of one kind share a single default.
const KeyCase kKeys[] = {
    {Prefs::KEY_FIRST_PLAY, "FIRST_PLAY", Prefs::DEF_FIRST_PLAY, 0},
    {Prefs::KEY_VOL_BGM, "VOL_BGM", Prefs::DEF_VOL_BGM, 0.0f},
    {Prefs::KEY_VOL_SE, "VOL_SE", Prefs::DEF_VOL_SE, 0.0f},
    {Prefs::KEY_ORB_ANIME, "ORB_ANIME", Prefs::DEF_ORB_ANIME, "ON"},
    {Prefs::KEY_ORB_ONE, "ORB_ONE", Prefs::DEF_ORB_ONE, "OFF"},
    {Prefs::KEY_LANG, "lang", Prefs::DEF_LANG, "auto"},
    {Prefs::KEY_ITSL_CNT, "ITSL_CNT", Prefs::DEF_ITSL_CNT, 0},
    {GameManagerKeys::KEY_SCORE, "SCORE", GameManagerKeys::DEF_SCORE, "0"},
    {GameManagerKeys::KEY_ORB_3S, "ORB", GameManagerKeys::DEF_ORB, 0},
    {GameManagerKeys::KEY_ORB_30S, "ORB_30SEC", GameManagerKeys::DEF_ORB, 0},
    {GameManagerKeys::KEY_ORB_5M, "ORB_5M", GameManagerKeys::DEF_ORB, 0},
    {GameManagerKeys::KEY_ORB_1H, "ORB_1H", GameManagerKeys::DEF_ORB, 0},
    {GameManagerKeys::KEY_ORB_6H, "ORB_6H", GameManagerKeys::DEF_ORB, 0},
    {GameManagerKeys::KEY_ORB_12H, "ORB_12H", GameManagerKeys::DEF_ORB, 0},
    {GameManagerKeys::KEY_TIME_3S, "TIME", GameManagerKeys::DEF_TIME, ""},
    {GameManagerKeys::KEY_TIME_30S, "TIME_30SEC", GameManagerKeys::DEF_TIME, ""},
    {GameManagerKeys::KEY_TIME_5M, "TIME_5M", GameManagerKeys::DEF_TIME, ""},
    {GameManagerKeys::KEY_TIME_1H, "TIME_1H", GameManagerKeys::DEF_TIME, ""},
    {GameManagerKeys::KEY_TIME_6H, "TIME_6H", GameManagerKeys::DEF_TIME, ""},
    {GameManagerKeys::KEY_TIME_12H, "TIME_12H", GameManagerKeys::DEF_TIME, ""},
    {CmnGachaKeys::KEY_TICKET_CNT, "TICKET_CNT", CmnGachaKeys::DEF_TICKET_CNT, 0},
    {CmnGachaKeys::KEY_TICKET_BUY_CNT, "TICKET_BUY_CNT", CmnGachaKeys::DEF_TICKET_BUY_CNT, 0},
    {CmnGachaKeys::KEY_TICKET_BUY_DATE, "TICKET_BUY_DATE", CmnGachaKeys::DEF_TICKET_BUY_DATE, "19000101"},
    {CmnLv100Keys::KEY_LV100_REWARD_DATE, "LV100_REWARD_DATE", CmnLv100Keys::DEF_LV100_REWARD_DATE, "19000101"},
    {CmnLv100Keys::KEY_LV100_TICKET_CNT, "LV100_TICKET_CNT", CmnLv100Keys::DEF_LV100_CNT, 0},
    {CmnLv100Keys::KEY_LV100_GOLD_CNT, "LV100_GOLD_CNT", CmnLv100Keys::DEF_LV100_CNT, 0},
    {CmnLv100Keys::KEY_LV100_SILVER_CNT, "LV100_SILVER_CNT", CmnLv100Keys::DEF_LV100_CNT, 0},
    {CmnLv100Keys::KEY_LV100_RED_CNT, "LV100_RED_CNT", CmnLv100Keys::DEF_LV100_CNT, 0},
    {CmnLv100Keys::KEY_LV100_BUTTON_DATE, "LV100_BUTTON_DATE", CmnLv100Keys::DEF_LV100_BUTTON_DATE, ""},
    {ToggleMainCharaKeys::KEY_MAIN_CHARA, "main_chara", ToggleMainCharaKeys::DEF_MAIN_CHARA, "VELKA"},
    {ButtonLv100Keys::KEY_FIRST_LV100, "FIRST_LV100", ButtonLv100Keys::DEF_FIRST_LV100, 0},
    {ToggleFastGachaKeys::KEY_TOGGLE_FAST_GACHA, "TOGGLE_FAST_GACHA", ToggleFastGachaKeys::DEF_TOGGLE_FAST_GACHA, 0},
    {AwaySummaryKeys::KEY_AWAY_LAST_SEEN, "AWAY_LAST_SEEN", AwaySummaryKeys::DEF_AWAY_LAST_SEEN, ""},
    {GameManagerKeys::KEY_NET_ANSWERS, "NET_TIME_ANSWERS", GameManagerKeys::DEF_NET_ANSWERS, ""},
    {CmnGachaKeys::KEY_TICKET_BUY_STAMP, "TICKET_BUY_STAMP", CmnGachaKeys::DEF_TICKET_BUY_STAMP, ""},
    {CmnLv100Keys::KEY_LV100_REWARD_STAMP, "LV100_REWARD_STAMP", CmnLv100Keys::DEF_LV100_REWARD_STAMP, ""},
    {CmnLv100Keys::KEY_LV100_CLAIM_STAMPS, "LV100_CLAIM_STAMPS", CmnLv100Keys::DEF_LV100_CLAIM_STAMPS, ""},
};

class FreshStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so it needs a writable buffer.
    std::string tmpl = (std::filesystem::temp_directory_path() / "orb-keys-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    // Taken only after mkdtemp has filled in the suffix; an earlier copy would still hold the X's.
    dir_ = tmpl;
    auto r = platform::SqlitePrefs::Open(dir_, log_);
    ASSERT_TRUE(r.store) << r.refusal;
    store_ = std::move(r.store);
  }
  void TearDown() override {
    // The store has to let go of its files before their directory is deleted. TearDown also runs
    // after a failed SetUp, when store_ may be null, and reset() accepts that.
    store_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::vector<std::string> logged_;
  // The lambda writes to logged_, so logged_ is declared first. store_ comes last and is therefore
  // destroyed before the log it was opened with.
  platform::Log log_{[this](platform::LogLevel, const std::string& s) { logged_.push_back(s); }};
  std::string dir_;
  std::unique_ptr<platform::SqlitePrefs> store_;
};

TEST_F(FreshStoreTest, EveryKeyHasItsNameAndReadsItsDefault) {
  std::set<std::string> names;
  for (const KeyCase& k : kKeys) {
    SCOPED_TRACE(k.name);
    EXPECT_STREQ(k.constant, k.name);
    // insert() reports false in second when the name is already in the set, which catches two
    // constants sharing one stored key.
    EXPECT_TRUE(names.insert(k.name).second) << "duplicate key";
    EXPECT_FALSE(store_->HasKey(k.constant));
    // Must stop the test: the std::get calls below throw when the two variants hold different
    // types.
    ASSERT_EQ(k.def.index(), k.want.index()) << "default of the wrong type";
    if (const auto* i = std::get_if<int32_t>(&k.def)) {
      EXPECT_EQ(store_->GetInt(k.constant, *i), std::get<int32_t>(k.want));
    } else if (const auto* f = std::get_if<float>(&k.def)) {
      EXPECT_EQ(store_->GetFloat(k.constant, *f), std::get<float>(k.want));
    } else {
      EXPECT_EQ(store_->GetString(k.constant, std::get<const char*>(k.def)), std::get<const char*>(k.want));
    }
  }
  // This key has no default to compare, so it is checked outside the table.
  EXPECT_FALSE(store_->HasKey(NtpAccessKeys::szkey));
  EXPECT_STREQ(NtpAccessKeys::szkey, "SyokaiZikansa");
  EXPECT_STREQ(Prefs::VAL_LANG_JP, "jp");
  EXPECT_STREQ(Prefs::VAL_LANG_EN, "en");
  EXPECT_STREQ(Prefs::VAL_LANG_CS, "cs");
}

TEST_F(FreshStoreTest, DefaultsDecodeWithoutComplaint) {
  platform::Log& log = log_;
  // Each fallback in these decodes differs from the expected result, here -1 against 0. A decoder
  // that gave up and returned its fallback would fail the test.
  EXPECT_EQ(DecodeInt64(store_->GetString(GameManagerKeys::KEY_SCORE, GameManagerKeys::DEF_SCORE), -1, log), 0);
  EXPECT_TRUE(DecodeSwitch(store_->GetString(Prefs::KEY_ORB_ANIME, Prefs::DEF_ORB_ANIME), false, log));
  EXPECT_FALSE(DecodeSwitch(store_->GetString(Prefs::KEY_ORB_ONE, Prefs::DEF_ORB_ONE), true, log));
  EXPECT_EQ(LocalDateToInt(store_->GetString(CmnGachaKeys::KEY_TICKET_BUY_DATE, CmnGachaKeys::DEF_TICKET_BUY_DATE), 0,
                           log),
            19000101);
  // A time that was never stored must decode to no value at all, not to some early date.
  for (const char* key : GameManagerKeys::KEYS_TIME) {
    EXPECT_FALSE(DecodePackedTime(store_->GetString(key, GameManagerKeys::DEF_TIME), log, key));
  }
  // Order of the tier arrays follows the tiers.
  EXPECT_STREQ(GameManagerKeys::KEYS_ORB[0], "ORB");
  EXPECT_STREQ(GameManagerKeys::KEYS_ORB[5], "ORB_12H");
  EXPECT_STREQ(GameManagerKeys::KEYS_TIME[2], "TIME_5M");
  // The log has been collecting since SetUp opened the store. Opening and decoding together must
  // leave exactly one line, and it has to contain "0 values".
  EXPECT_TRUE(logged_.size() == 1 && logged_[0].find("0 values") != std::string::npos)
      << (logged_.empty() ? "" : logged_.back());
}

// Values written through the encodings come back unchanged after a restart.
TEST_F(FreshStoreTest, EncodedValuesSurviveAReopen) {
  // Three minutes (180 seconds) past tick zero, with tag 0.
  const DateTime unsetClock(3 * 60 * DateTime::kTicksPerSecond, 0);
  // The last argument is the tag, which has to come back as 1 below.
  const DateTime fetched = DateTime::FromCivil(2024, 1, 2, 9, 30, 0, 1);
  // Negative and far beyond the 32-bit limit of about 2.1 billion, so a lost sign or a cut to
  // int32_t would show.
  store_->SetString(GameManagerKeys::KEY_SCORE, EncodeInt64(-12'345'678'901'234));
  store_->SetString(GameManagerKeys::KEY_TIME_3S, EncodePackedTime(unsetClock));
  store_->SetString(GameManagerKeys::KEY_TIME_12H, EncodePackedTime(fetched));
  store_->SetString(Prefs::KEY_ORB_ONE, EncodeSwitch(true));
  // Closed before the second Open, so the values read below come from the files and not from the
  // first store object.
  store_.reset();
  auto r = platform::SqlitePrefs::Open(dir_, log_);
  ASSERT_TRUE(r.store);
  platform::PrefStore& p = *r.store;
  EXPECT_EQ(DecodeInt64(p.GetString(GameManagerKeys::KEY_SCORE, "0"), 0, log_), -12'345'678'901'234);
  const auto a = DecodePackedTime(p.GetString(GameManagerKeys::KEY_TIME_3S, ""), log_);
  const auto b = DecodePackedTime(p.GetString(GameManagerKeys::KEY_TIME_12H, ""), log_);
  // Both must hold a time before they are dereferenced below.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->ticks(), unsetClock.ticks());
  EXPECT_EQ(a->tag(), 0);
  EXPECT_EQ(b->ticks(), fetched.ticks());
  EXPECT_EQ(b->tag(), 1);
  // The default and the fallback both mean off, so true can only come from the stored switch.
  EXPECT_TRUE(DecodeSwitch(p.GetString(Prefs::KEY_ORB_ONE, Prefs::DEF_ORB_ONE), false, log_));
}

}  // namespace
}  // namespace orb
