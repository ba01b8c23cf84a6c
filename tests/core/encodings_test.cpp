/*
 * Checks how settings and save values turn into stored text and back: 64-bit integers, ON/OFF
 * switches, yyyymmdd dates, and times packed with a two-bit tag into one signed number. The
 * round-trip tests encode a value, compare the exact text, then decode it with a log attached, so
 * a good value must return unchanged and leave no warning. The bad-text tests expect the caller's
 * default, or an empty optional for times, plus a log line naming the key and the text.
 */
#include "core/encodings.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/log.h"

namespace orb {
namespace {

using platform::Log;
using platform::LogLevel;

// Log that keeps warnings, to see that bad text is reported with its key.
struct Warnings {
  // Declared before the log because the log's callback appends here.
  std::vector<std::string> lines;
  // The callback holds this object's address, so a copied Warnings would still write to the
  // original's lines.
  Log log{[this](LogLevel, const std::string& s) { lines.push_back(s); }};
  // Both strings must occur in the same line; a key in one warning and a text in another do not
  // count.
  bool Mention(const std::string& a, const std::string& b) const {
    for (const auto& l : lines)
      if (l.find(a) != std::string::npos && l.find(b) != std::string::npos) return true;
    return false;
  }
};

constexpr int64_t kTag1 = int64_t{1} << 62;

TEST(Int64EncodingTest, RoundTripsEveryValueAsPlainDecimal) {
  // The smallest value matters because its magnitude, 9223372036854775808, does not fit a positive
  // int64_t, so reading digits first and negating afterwards would overflow.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0"},
      {100, "100"},
      {-1, "-1"},
      {1'000'000'000'000, "1000000000000"},
      {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
  };
  Warnings w;
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(EncodeInt64(value), text);
    // The default 42 is no value in the table, so silently falling back to it would fail the
    // comparison.
    EXPECT_EQ(DecodeInt64(text, 42, w.log, "SCORE"), value) << text;
  }
  EXPECT_TRUE(w.lines.empty());
}

// Text a database tool or a hand edit leaves: what is plainly meant is read,
// nothing is guessed.
TEST(Int64EncodingTest, SpacesAndALeadingPlusAreReadAsMeant) {
  const std::pair<const char*, int64_t> cases[] = {
      {" 1", 1}, {"1 ", 1}, {"+1", 1}, {" +100 ", 100}, {"\t-5\n", -5}, {"007", 7}, {"+9223372036854775807", INT64_MAX},
  };
  Warnings w;
  for (const auto& [text, value] : cases) EXPECT_EQ(DecodeInt64(text, 42, w.log, "SCORE"), value) << text;
  EXPECT_TRUE(w.lines.empty());
}

TEST(Int64EncodingTest, TextThatIsNotANumberGivesTheDefaultAndIsLogged) {
  // Number-like prefixes must not be accepted: "12abc" gives the default 7, not 12. The two
  // longest texts lie one step outside the int64_t range and must neither wrap nor clamp.
  const char* bad[] = {"", "   ", "+", "++1", "+-1", "1 000", "1e3", "100.0", "12abc", "1,000", "0x10",
                       "9223372036854775808", "-9223372036854775809", "-", "NaN"};
  for (const char* text : bad) {
    // A fresh log for each text, so an earlier warning cannot satisfy the check.
    Warnings w;
    EXPECT_EQ(DecodeInt64(text, 7, w.log, "LOVE_VELKA"), 7) << '"' << text << '"';
    EXPECT_TRUE(w.Mention("\"LOVE_VELKA\"", std::string("\"") + text + "\"")) << text;
  }
}

TEST(SwitchEncodingTest, OnlyOnAndOffAreSwitchValues) {
  Warnings w;
  EXPECT_STREQ(EncodeSwitch(true), "ON");
  EXPECT_STREQ(EncodeSwitch(false), "OFF");
  EXPECT_TRUE(DecodeSwitch("ON", false, w.log));
  EXPECT_FALSE(DecodeSwitch("OFF", true, w.log));
  EXPECT_TRUE(w.lines.empty());
  EXPECT_TRUE(DecodeSwitch(" ON ", false, w.log));
  EXPECT_FALSE(DecodeSwitch("OFF\n", true, w.log));
  EXPECT_TRUE(w.lines.empty());
  // Each text is decoded with both defaults, which shows that the result follows the default and
  // not a fixed state.
  for (const char* text : {"on", "Off", "", "1", "O N"}) {
    EXPECT_TRUE(DecodeSwitch(text, true, w.log, "ORB_ANIME")) << text;
    EXPECT_FALSE(DecodeSwitch(text, false, w.log, "ORB_ONE")) << text;
  }
  EXPECT_TRUE(w.Mention("\"ORB_ANIME\"", "\"on\""));
}

TEST(LocalDateTest, ADateReadsAsTheNumberItSpells) {
  Warnings w;
  EXPECT_EQ(LocalDateToInt("20240102", 0, w.log), 20240102);
  EXPECT_TRUE(w.lines.empty());
}

TEST(LocalDateTest, AnUnreadableDateIsLoggedAndHandledSafely) {
  Warnings w;
  EXPECT_EQ(LocalDateToInt("2024-01-02", 19000101, w.log, "TICKET_BUY_DATE"), 19000101);
  EXPECT_TRUE(w.Mention("\"TICKET_BUY_DATE\"", "2024-01-02"));
}

TEST(PackedTimeTest, RoundTripsTicksAndTagExactly) {
  const DateTime newYear = DateTime::FromCivil(2024, 1, 1, 0, 0, 0, 1);
  // The packed texts below are built on this tick count, so a wrong calendar conversion stops the
  // test here.
  ASSERT_EQ(newYear.ticks(), 638'396'640'000'000'000);
  struct Case {
    DateTime time;
    const char* text;
  };
  // The tag sits in the top two bits and the ticks below them. Tag 1 adds 2^62, so 0 ticks give
  // 4611686018427387904; tag 2 with 42 ticks gives -2^63 + 42.
  const Case cases[] = {
      {DateTime(0, 0), "0"},
      // From the unset clock: a few minutes into year 1, tag 0, so the number is just the ticks.
      {DateTime(1'234'567'891, 0), "1234567891"},
      {DateTime(3 * 60 * DateTime::kTicksPerSecond + 5, 0), "1800000005"},
      {newYear, "5250082658427387904"},
      {newYear.AddTicks(1), "5250082658427387905"},
      {DateTime(DateTime::kMaxTicks, 1), "7767064994427387903"},
      {DateTime(0, 1), "4611686018427387904"},
      // Tags 2 and 3 set the sign bit; they must still come back unchanged.
      {DateTime(42, 2), "-9223372036854775766"},
      {DateTime(42, 3), "-4611686018427387862"},
  };
  Warnings w;
  for (const Case& c : cases) {
    EXPECT_EQ(EncodePackedTime(c.time), c.text);
    const auto back = DecodePackedTime(c.text, w.log, "TIME");
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(back->ticks(), c.time.ticks()) << c.text;
    EXPECT_EQ(back->tag(), c.time.tag()) << c.text;
    EXPECT_EQ(UnpackTime(PackTime(c.time)).tag(), c.time.tag());
  }
  EXPECT_TRUE(w.lines.empty());
  EXPECT_EQ(PackTime(newYear), newYear.ticks() + kTag1);
}

TEST(PackedTimeTest, ComparisonsLookAtTicksOnly) {
  const DateTime fetched = UnpackTime(PackTime(DateTime(1000, 1)));
  const DateTime unset = UnpackTime(PackTime(DateTime(1000, 0)));
  EXPECT_EQ(fetched, unset);
  // As packed numbers the order would be reversed: 999 with tag 1 is 2^62 + 999, far above 1000
  // with tag 0.
  EXPECT_LT(UnpackTime(PackTime(DateTime(999, 1))), unset);
  EXPECT_GT(UnpackTime(PackTime(DateTime(1001, 0))), fetched);
}

TEST(PackedTimeTest, PackingClampsTicksOutsideTheCalendar) {
  // Unclamped, the high bits of -5 or of the largest int64_t would spill into the tag's bits.
  EXPECT_EQ(UnpackTime(PackTime(DateTime(-5, 1))).ticks(), 0);
  EXPECT_EQ(UnpackTime(PackTime(DateTime(std::numeric_limits<int64_t>::max(), 1))).ticks(), DateTime::kMaxTicks);
}

TEST(PackedTimeTest, AbsentOrUnreadableTextGivesNoReferenceTime) {
  Warnings w;
  EXPECT_FALSE(DecodePackedTime("", w.log, "TIME"));
  EXPECT_TRUE(w.lines.empty());  // "" is the default, not an error
  // Still a valid int64_t, so it parses as a number; only the tick range check can reject it.
  const std::string pastYear9999 = std::to_string(kTag1 + DateTime::kMaxTicks + 1);
  EXPECT_EQ(DecodePackedTime(" 5", w.log, "TIME_1H")->ticks(), 5);
  for (const std::string& text : {std::string("12:30"), std::string("abc"), std::string("5.0"), pastYear9999}) {
    EXPECT_FALSE(DecodePackedTime(text, w.log, "TIME_1H")) << text;
    EXPECT_TRUE(w.Mention("\"TIME_1H\"", text)) << text;
  }
}

}  // namespace
}  // namespace orb
