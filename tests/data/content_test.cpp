/*
 * Checks the shipped roster and ability tables, and the checker that guards edits to them.
 * Embedded text goes through ReadCharaContent into a CharaContent, from which
 * ComputeAbilityFigures derives the counts and sums that are pinned here. The edit tests split the
 * same text into lines and cells, break one rule, join it again and look at the first problem
 * CheckCharaContent reports. The last group runs CheckGameData on a temporary folder of pictures
 * and data files.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "data/chara.h"
#include "data/check_data.h"
#include "data/content.h"
#include "data/facility.h"
#include "platform/embedded.h"

namespace orb {
namespace {

namespace fs = std::filesystem;

std::string Embedded(const char* path) {
  const auto text = assets::Find(path);
  return text ? std::string(*text) : std::string();
}

// ---------------------------------------------------------------------------
// The balance of the shipped abilities, figure by figure.

class ShippedFigures : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the tables are parsed a single time and the tests share the
  // result; they must only read it. The content has to come first, since the figures are computed
  // from it.
  static void SetUpTestSuite() {
    content_ = new CharaContent(ReadCharaContent(Embedded(kRosterFile), Embedded(kAbilitiesFile)));
    figures_ = new AbilityFigures(ComputeAbilityFigures(*content_));
  }
  static void TearDownTestSuite() {
    delete figures_;
    delete content_;
  }
  static CharaContent* content_;
  static AbilityFigures* figures_;
};
// Static members need a definition outside the class to be linked.
CharaContent* ShippedFigures::content_ = nullptr;
AbilityFigures* ShippedFigures::figures_ = nullptr;

TEST_F(ShippedFigures, ReadWithoutProblems) {
  // Comparing with an empty list, rather than calling empty(), makes a failure print the problems
  // themselves.
  EXPECT_EQ(content_->problems, std::vector<std::string>{});
  EXPECT_EQ(CheckAbilityFigures(*content_), std::vector<std::string>{});
}

// The counts hang together: 426 + 144 slots is 95 rows of 6, and 38 + 5 + 52 characters is 95.
// Changing the sign of one amount moves several of them at once.
TEST_F(ShippedFigures, Counts) {
  const AbilityFigures& f = *figures_;
  const struct {
    const char* name;
    int got, want;
  } cases[] = {
      {"characters", f.rows, 95},
      {"capacity slots", f.capacitySlots, 426},
      {"time slots", f.timeSlots, 144},
      {"distinct threshold rows", f.distinctThresholdRows, 71},
      {"distinct kind rows", f.distinctKindRows, 85},
      {"distinct amount rows", f.distinctAmountRows, 74},
      {"uses of the most common threshold row", f.topThresholdUses, 5},
      {"uses of the most common amount row", f.topAmountUses, 19},
      {"capacity-only characters", f.capacityOnly, 38},
      {"time-only characters", f.timeOnly, 5},
      {"mixed characters", f.mixed, 52},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  // The runner-up must be strictly less common. With a tie, which row counts as the top one would
  // depend on how ties are broken.
  EXPECT_LT(f.runnerUpThresholdUses, 5);
  EXPECT_LT(f.runnerUpAmountUses, 19);
  EXPECT_EQ(f.topThresholdRow, (std::array<int, 6>{1, 10, 20, 50, 80, 100}));
  EXPECT_EQ(f.topAmountRow, (std::array<int, 6>{1, 1, 1, 1, 1, 1}));
}

// Both arrays run blue, green, purple, red, silver, gold. Added to the base values they give the
// limits the orb rule tests expect, such as gold time 43200 - 30900 = 12300, so a change here has
// to be made there too.
TEST_F(ShippedFigures, SumsPerKind) {
  const std::array<int, 6> cap = {125, 106, 76, 139, 50, 55};
  const std::array<int, 6> time = {-1, -17, -246, -3207, -16200, -30900};
  EXPECT_EQ(figures_->capacitySum, cap);
  EXPECT_EQ(figures_->timeSum, time);
}

TEST_F(ShippedFigures, ValuesUsed) {
  EXPECT_EQ(figures_->thresholdValues,
            (std::set<int>{1, 2, 3, 5, 10, 15, 20, 30, 40, 50, 60, 70, 79, 80, 90, 99, 100}));
  EXPECT_EQ(figures_->capacityAmounts, (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(figures_->timeAmounts[0], (std::map<int, int>{{-1, 1}}));
  // Maps each amount to how often it occurs. One -2 and fifteen -1 make the green sum of -17.
  EXPECT_EQ(figures_->timeAmounts[1], (std::map<int, int>{{-2, 1}, {-1, 15}}));
  const std::pair<int, int> ranges[] = {{-20, -2}, {-240, -3}, {-1800, -60}, {-1800, -300}};
  for (int k = 2; k < 6; ++k) {
    const auto& m = figures_->timeAmounts[static_cast<size_t>(k)];
    // Has to stop the test, because begin() and rbegin() of an empty map can't be read.
    ASSERT_FALSE(m.empty()) << k;
    // The map is sorted by amount, so its first key is the largest cut in seconds and its last key
    // the smallest.
    EXPECT_EQ(m.begin()->first, ranges[k - 2].first) << k;
    EXPECT_EQ(m.rbegin()->first, ranges[k - 2].second) << k;
  }
}

TEST_F(ShippedFigures, RowsAreWellFormed) {
  for (const auto& [key, lv] : content_->orbLv) {
    for (size_t s = 0; s < 6; ++s) {
      EXPECT_GE(lv[s], 1) << key;
      EXPECT_LE(lv[s], 100) << key;
      if (s > 0) {
        // Strictly greater: two slots of one character may not open at the same level.
        EXPECT_GT(lv[s], lv[s - 1]) << key;
      }
      const int a = content_->orbCount.at(key)[s];
      // The sign tells capacity from time, so 0 would belong to neither.
      EXPECT_NE(a, 0) << key;
      EXPECT_LE(a, 4) << key;
      EXPECT_GE(a, -1800) << key;
    }
  }
}

TEST_F(ShippedFigures, FirstAndFifthRows) {
  using K = ORB_KIND;
  EXPECT_EQ(content_->orbLv.at("VELKA"), (std::array<int, 6>{1, 10, 20, 50, 80, 100}));
  EXPECT_EQ(content_->orbColor.at("VELKA"),
            (std::array<K, 6>{K::BLUE, K::GREEN, K::PURPLE, K::RED, K::SILVER, K::GOLD}));
  EXPECT_EQ(content_->orbCount.at("VELKA"), (std::array<int, 6>{1, 1, 1, 1, 1, 1}));
  // Index 4 is the fifth character. Its key is read from the roster, so renaming it doesn't break
  // the test, but moving it does.
  const std::string fifth = content_->roster.Cell(4, "ID");
  EXPECT_EQ(content_->orbLv.at(fifth), (std::array<int, 6>{1, 10, 20, 40, 60, 80}));
  EXPECT_EQ(content_->orbColor.at(fifth), (std::array<K, 6>{K::RED, K::SILVER, K::RED, K::SILVER, K::RED, K::SILVER}));
  EXPECT_EQ(content_->orbCount.at(fifth), (std::array<int, 6>{1, -120, 2, -300, 3, -600}));
}

// Ties the game's own maps to the content checked above, so the figures hold for what the game
// really uses.
TEST_F(ShippedFigures, GameReadsTheSameContent) {
  EXPECT_EQ(CmnChara::mapOrbLv(), content_->orbLv);
  EXPECT_EQ(CmnChara::mapOrbColor(), content_->orbColor);
  EXPECT_EQ(CmnChara::mapOrbCount(), content_->orbCount);
}

// ---------------------------------------------------------------------------
// The figure computation itself, on a roster small enough to count by hand.

TEST(AbilityFiguresOf, SmallRoster) {
  // AA has only capacity, CC only time and BB both, so each class of character is counted once. AA
  // and BB share their thresholds, which gives two distinct threshold rows with 2 uses and 1 use.
  const std::string roster =
      "ID\tShortName\tLongName\tImgName\tShortNameEn\tLongNameEn\tShortNameCs\tLongNameCs\n"
      "AA\ta\ta\tImages/sd_aa\ta\ta\ta\ta\n"
      "BB\tb\tb\tImages/sd_bb\tb\tb\tb\tb\n"
      "CC\tc\tc\tImages/sd_cc\tc\tc\tc\tc\n";
  const std::string abilities =
      "ID\tLv1\tLv2\tLv3\tLv4\tLv5\tLv6\tColor1\tColor2\tColor3\tColor4\tColor5\tColor6\t"
      "Count1\tCount2\tCount3\tCount4\tCount5\tCount6\n"
      "AA\t1\t2\t3\t5\t10\t15\tBLUE\tBLUE\tBLUE\tBLUE\tBLUE\tBLUE\t1\t1\t1\t1\t1\t1\n"
      "BB\t1\t2\t3\t5\t10\t15\tRED\tRED\tGOLD\tGOLD\tGOLD\tGOLD\t2\t-10\t-300\t1\t1\t1\n"
      "CC\t1\t10\t20\t30\t40\t50\tGREEN\tGREEN\tGREEN\tGREEN\tGREEN\tGREEN\t-1\t-1\t-1\t-1\t-1\t-2\n";
  const CharaContent c = ReadCharaContent(roster, abilities);
  // Three rows starting with AA read without a problem, so the reader itself doesn't insist on the
  // shipped row count or first character; CheckCharaContent does.
  ASSERT_EQ(c.problems, std::vector<std::string>{});
  const AbilityFigures f = ComputeAbilityFigures(c);
  EXPECT_EQ(f.rows, 3);
  // Six slots from AA and four from BB.
  EXPECT_EQ(f.capacitySlots, 10);
  EXPECT_EQ(f.timeSlots, 8);
  EXPECT_EQ(f.capacitySum, (std::array<int, 6>{6, 0, 0, 2, 0, 3}));
  // Green is five times -1 and one -2 from CC; red and gold are the two time slots of BB.
  EXPECT_EQ(f.timeSum, (std::array<int, 6>{0, -7, 0, -10, 0, -300}));
  EXPECT_EQ(f.distinctThresholdRows, 2);
  EXPECT_EQ(f.topThresholdUses, 2);
  EXPECT_EQ(f.runnerUpThresholdUses, 1);
  EXPECT_EQ(f.topThresholdRow, (std::array<int, 6>{1, 2, 3, 5, 10, 15}));
  EXPECT_EQ(f.distinctKindRows, 3);
  EXPECT_EQ(f.distinctAmountRows, 3);
  EXPECT_EQ(f.capacityOnly, 1);
  EXPECT_EQ(f.timeOnly, 1);
  EXPECT_EQ(f.mixed, 1);
  EXPECT_EQ(f.timeAmounts[1], (std::map<int, int>{{-2, 1}, {-1, 5}}));
  EXPECT_EQ(f.thresholdValues, (std::set<int>{1, 2, 3, 5, 10, 15, 20, 30, 40, 50}));
}

// ---------------------------------------------------------------------------
// Content edits that break a rule are caught, at the right line.

std::vector<std::string> Lines(const std::string& text) {
  // A newline at the end of the text doesn't add an empty last line, so the size is the header
  // plus the rows.
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// An empty last cell is dropped, because getline finds nothing after the final tab. Empty cells in
// the middle are kept.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream ss(line);
  for (std::string c; std::getline(ss, c, '\t');) out.push_back(c);
  return out;
}

std::string JoinCells(const std::vector<std::string>& cells) {
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) out += (i ? "\t" : "") + cells[i];
  return out;
}

// One way to break the data. The function changes the lines in place, and only the start of the
// message is compared, so the rest of its wording is free.
struct Edit {
  const char* name;
  std::function<void(std::vector<std::string>& roster, std::vector<std::string>& abilities)> apply;
  std::string wantFirst;  // prefix of the first problem
};

TEST(ContentCheck, CatchesBrokenEdits) {
  const std::vector<std::string> roster = Lines(Embedded(kRosterFile));
  const std::vector<std::string> abilities = Lines(Embedded(kAbilitiesFile));
  ASSERT_EQ(roster.size(), 96u);
  ASSERT_EQ(abilities.size(), 96u);
  // The unedited data must be clean, or the first problem found later could come from something
  // other than the edit.
  ASSERT_EQ(CheckCharaContent(Join(roster), Join(abilities)), std::vector<std::string>{});

  auto cell = [](std::vector<std::string>& lines, size_t line, size_t col, const std::string& v) {
    auto c = Cells(lines[line]);
    c[col] = v;
    lines[line] = JoinCells(c);
  };
  // Line numbers below are file lines (header = line 1).
  const Edit edits[] = {
      {"lower-case key", [&](auto& r, auto&) { cell(r, 10, 0, "kitsune"); }, "data/roster.tsv:11: ID"},
      {"key with underscore", [&](auto& r, auto&) { cell(r, 10, 0, "MIKO_HARU"); }, "data/roster.tsv:11: ID"},
      {"empty name", [&](auto& r, auto&) { cell(r, 3, 5, ""); }, "data/roster.tsv:4: empty LongNameEn"},
      {"picture path", [&](auto& r, auto&) { cell(r, 2, 3, "Images/sd_other"); }, "data/roster.tsv:3: ImgName"},
      {"duplicate key",
       [&](auto& r, auto&) { cell(r, 7, 0, Cells(r[6])[0]); },
       "data/roster.tsv:8: duplicate ID"},
      {"missing cell", [&](auto& r, auto&) { r[5] = r[5].substr(0, r[5].rfind('\t')); }, "data/roster.tsv:6: has 7"},
      {"other first character",
       [&](auto& r, auto& a) {
         // Swapped in both files, so that they still agree in order and the first-character rule
         // is the one that fails.
         std::swap(r[1], r[2]);
         std::swap(a[1], a[2]);
       },
       "data/roster.tsv:2: first character"},
      {"threshold not increasing", [&](auto&, auto& a) { cell(a, 20, 2, "1"); }, "data/abilities.tsv:21: slot 2"},
      {"threshold above 100", [&](auto&, auto& a) { cell(a, 30, 6, "101"); }, "data/abilities.tsv:31: slot 6"},
      {"amount 0", [&](auto&, auto& a) { cell(a, 40, 13, "0"); }, "data/abilities.tsv:41: slot 1"},
      {"capacity +5", [&](auto&, auto& a) { cell(a, 40, 13, "5"); }, "data/abilities.tsv:41: slot 1"},
      {"unknown kind", [&](auto&, auto& a) { cell(a, 12, 7, "PINK"); }, "data/abilities.tsv:13: orb kind"},
      {"not a number", [&](auto&, auto& a) { cell(a, 12, 14, "-1x"); }, "data/abilities.tsv:13: amount"},
      {"row out of order", [&](auto&, auto& a) { std::swap(a[50], a[51]); }, "data/abilities.tsv:52:"},
      {"missing ability row",
       [&](auto&, auto& a) { a.erase(a.begin() + 60); },
       "data/roster.tsv:61:"},
      {"unknown key in abilities", [&](auto&, auto& a) { cell(a, 70, 0, "NOBODY"); }, "data/abilities.tsv:71: ID"},
      {"first row changed", [&](auto&, auto& a) { cell(a, 1, 18, "2"); }, "data/abilities.tsv:1: first character"},
      {"row dropped from both",
       [&](auto& r, auto& a) {
         // Dropped from both files, so that the row count is what fails and not a missing partner.
         // The header and 94 rows leave 95 lines, and the problem is put on the last one.
         r.erase(r.begin() + 90);
         a.erase(a.begin() + 90);
       },
       "data/roster.tsv:95: roster has 94"},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.name);
    // Each edit starts from fresh copies, so the breaks don't pile up.
    auto r = roster;
    auto a = abilities;
    e.apply(r, a);
    const auto problems = CheckCharaContent(Join(r), Join(a));
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems.front().substr(0, e.wantFirst.size()), e.wantFirst) << problems.front();
  }
}

TEST(ContentCheck, FigureBreakingEditsAreNamed) {
  const std::vector<std::string> roster = Lines(Embedded(kRosterFile));
  const std::vector<std::string> abilities = Lines(Embedded(kAbilitiesFile));
  // Find a +1 capacity slot outside the first row and make it +2: the kind's
  // sum and at least one row count move.
  auto a = abilities;
  bool changed = false;
  std::string kind;
  // Starts at 2 to pass over the header and the default character, whose row has a check of its
  // own.
  for (size_t line = 2; line < a.size() && !changed; ++line) {
    auto c = Cells(a[line]);
    for (size_t s = 0; s < 6 && !changed; ++s)
      if (c[13 + s] == "2") {
        // Going from 2 to 3 stays within the limit of 4, so the row itself remains valid and only
        // the computed figures give the edit away. The comparison is with the exact text, so a
        // time amount of -2 is not picked.
        c[13 + s] = "3";
        kind = c[7 + s];
        a[line] = JoinCells(c);
        changed = true;
      }
  }
  ASSERT_TRUE(changed);
  const auto problems = CheckCharaContent(Join(roster), Join(a));
  bool named = false;
  // Looks through all problems, because the same edit can move other figures that are reported
  // earlier.
  for (const auto& p : problems) named = named || p.find(kind + " capacity sum") != std::string::npos;
  EXPECT_TRUE(named) << (problems.empty() ? "no problems" : problems.front());
}

TEST(ContentCheck, EmptyFiles) {
  const auto problems = CheckCharaContent("", "");
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems.front(), "data/roster.tsv:1: file is empty or not built into the game");
  // The roster is valid here, so the first problem names the abilities file.
  EXPECT_EQ(ReadCharaContent(Embedded(kRosterFile), "").problems.front(),
            "data/abilities.tsv:1: file is empty or not built into the game");
}

TEST(ContentCheck, WindowsLineEndsAreRead) {
  std::string roster = Embedded(kRosterFile), abilities = Embedded(kAbilitiesFile);
  // A carriage return left on a line would end up in its last cell, such as the amount of slot 6,
  // and make it unreadable as a number.
  auto crlf = [](std::string s) {
    std::string out;
    for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  EXPECT_EQ(CheckCharaContent(crlf(roster), crlf(abilities)), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// --check-data against a picture folder.

class CheckGameDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going on at the same time out of each other's folder.
    // Clearing it first removes what an interrupted run may have left.
    dir = fs::temp_directory_path() / ("orb_check_data_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Images");
  }
  void TearDown() override { fs::remove_all(dir); }
  // Takes a path without its extension, relative to the folder. The parent folder must exist,
  // since a stream doesn't create it and a failed open would go unnoticed.
  void Touch(const std::string& path, const char* ext = ".svg") {
    std::ofstream(dir / (path + ext)) << "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  }
  // Has to list every picture CheckGameData asks for. When the check starts to need another one,
  // it must be added here, or the tests below report it as missing.
  std::vector<std::string> AllPictures() {
    std::vector<std::string> out;
    const DataTable& t = CmnChara::tableChara();
    for (size_t r = 0; r < t.rowCount(); ++r) {
      out.push_back(t.Cell(r, "ImgName"));
      out.push_back(t.Cell(r, "ImgName") + "_null");
    }
    // The bare prefix is a picture of its own, the one CmnChara::IMG_NULL names.
    out.push_back("Images/sd_");
    for (const auto& f : CmnFacility::Catalogue()) out.push_back(f.listPicture);
    for (const char* k : {"blue", "green", "purple", "red", "silver", "gold"}) out.push_back(std::string("Images/orb_") + k);
    for (const char* b : {"btn_order_level", "btn_order_level_en", "btn_order_standard", "btn_order_standard_en"})
      out.push_back(std::string("Images/") + b);
    return out;
  }
  fs::path dir;
};

TEST_F(CheckGameDataTest, CleanWhenEveryPictureExists) {
  // Alternates between the two formats, so one run covers both.
  bool png = false;
  for (const auto& p : AllPictures()) {
    Touch(p, png ? ".png" : ".svg");  // either format will do
    png = !png;
  }
  EXPECT_EQ(CheckGameData(dir.string()), std::vector<std::string>{});
}

TEST_F(CheckGameDataTest, NamesEachMissingPicture) {
  for (const auto& p : AllPictures())
    if (p != "Images/sd_velka_null" && p != "Images/fclt_dashi" && p != "Images/orb_gold") Touch(p);
  const auto problems = CheckGameData(dir.string());
  // Must hold before the list is indexed.
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0].rfind("data/roster.tsv:2: picture Images/sd_velka_null not found", 0), 0u) << problems[0];
  EXPECT_EQ(problems[1].rfind("facilities:7: picture Images/fclt_dashi not found", 0), 0u) << problems[1];
  EXPECT_EQ(problems[2].rfind("orb kinds:6: picture Images/orb_gold not found", 0), 0u) << problems[2];
}

TEST_F(CheckGameDataTest, DataFileEditedAfterTheBuild) {
  for (const auto& p : AllPictures()) Touch(p);
  fs::create_directories(dir / "data");
  // The roster is an exact copy and must not be reported. The other tests have no data folder at
  // all and still pass, so a data file is compared only if it is there.
  std::ofstream(dir / kRosterFile) << Embedded(kRosterFile);
  std::string edited = Embedded(kAbilitiesFile);
  edited.replace(edited.find("VELKA"), 5, "VELKO");
  std::ofstream(dir / kAbilitiesFile) << edited;
  EXPECT_EQ(CheckGameData(dir.string()),
            std::vector<std::string>{
                "data/abilities.tsv:2: differs from the copy built into the game; rebuild to ship this file"});
}

}  // namespace
}  // namespace orb
