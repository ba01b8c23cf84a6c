// The two readers of numbers: the game's own writing, read back exactly, and
// what a person plainly meant.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/prefs.h"

namespace orb::platform {
namespace {

// Runs one table of texts through DecimalInteger and PlainInteger and compares each result with
// its own column, so a row shows where the strict reader and the lenient one part: " +12" gives
// nullopt from the first and 12 from the second. PlainNumber is checked apart, because it also
// takes fractions and exponents, which both integer readers refuse.
TEST(Numbers, TheGamesOwnWritingIsReadExactlyAndAPersonsAsPlainlyMeant) {
  struct Case {
    const char* text;
    std::optional<int64_t> exact;  // DecimalInteger
    std::optional<int64_t> plain;  // PlainInteger
  };
  const Case cases[] = {
      {"12", 12, 12},
      {"-12", -12, -12},
      {"0", 0, 0},
      {"9223372036854775807", INT64_MAX, INT64_MAX},
      {"-9223372036854775808", INT64_MIN, INT64_MIN},
      {"9223372036854775808", std::nullopt, std::nullopt},
      {"+12", std::nullopt, 12},
      {" 12 ", std::nullopt, 12},
      {" +12", std::nullopt, 12},
      {"1,000", std::nullopt, std::nullopt},
      {"100.0", std::nullopt, std::nullopt},
      {"1e3", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"--1", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The quotes keep the empty text and outer spaces visible in a failure message.
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(DecimalInteger(c.text), c.exact);
    EXPECT_EQ(PlainInteger(c.text), c.plain);
  }
}

TEST(Numbers, APlainNumberIsFiniteDecimalText) {
  EXPECT_EQ(PlainNumber(" -12.5 "), -12.5);
  EXPECT_EQ(PlainNumber("+3"), 3.0);
  EXPECT_EQ(PlainNumber("1e2"), 100.0);
  // 1e999 is well formed but too large for a double, so it must be refused, not read as infinity.
  for (const char* refused : {"", "0x10", "inf", "nan", "1e999", "12s", "1,5"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(PlainNumber(refused), std::nullopt);
  }
}

}  // namespace
}  // namespace orb::platform
