// A copy of the game (the cloud backup record, the export file) made from a
// store that a database tool edited: whatever is written passes the checks of
// the one who reads it back, carries what the game reads, and is refused,
// naming the value, where it could only lose the player's progress.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cctype>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "backup/backup_record.h"
#include "core/game_model.h"
#include "core/save_document.h"
#include "core/saved_keys.h"
#include "core/stored_model.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/sqlite_prefs.h"

namespace orb {
namespace {

using platform::PrefValue;

// Owns a fresh directory for the length of one test: the constructor makes it, the destructor
// deletes it with everything inside. The path is empty when the directory could not be made.
struct TempDir {
  std::string path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orb-copy-XXXXXX").string();
    // mkdtemp writes the unique name over the six X's in place, so it needs the writable buffer of
    // a string rather than a constant. It returns null on failure, which becomes the empty path.
    path = mkdtemp(tmpl.data()) ? tmpl : "";
  }
  ~TempDir() {
    std::error_code ec;
    // The overload with an error code reports a failed removal through ec instead of throwing out
    // of the destructor.
    std::filesystem::remove_all(path, ec);
  }
};

// What a database tool does: one row written straight into the store's file.
void ToolWrites(const std::string& dir, const std::string& key, const std::string& typeAndValue) {
  sqlite3* db = nullptr;
  const std::string file = (std::filesystem::path(dir) / platform::SqlitePrefs::kFileName).string();
  // A fatal assertion returns from this helper only; the test that called it carries on.
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // The last argument is pasted in as SQL and fills two columns, so a case can pair a type tag
  // with a value of another kind: "0, x'00ff'" stores a blob under the integer tag. REPLACE lets
  // the row take the place of one the played game already wrote for that key.
  const std::string sql = "INSERT OR REPLACE INTO prefs VALUES ('" + key + "', " + typeAndValue + ")";
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  // The message is allocated by SQLite and must be released by it; on success it is still null,
  // which sqlite3_free accepts.
  sqlite3_free(err);
  sqlite3_close(db);
}

// How another device's game reads a key back: the typed read with its default.
enum class Read { Int, Text, Float };

// One edited row and what must become of it in both copies. The text in what also becomes the
// test's name, so it has to stay unique after punctuation and spaces turn into underscores.
struct Case {
  const char* what;
  const char* key;
  const char* row;  // the type tag and the value as the tool wrote them (0 int, 1 float, 2 text)
  Read read;
  std::optional<PrefValue> want;  // what the other device reads; nothing: the copy is refused
  bool inRecord = true;           // the record carries only progress; the file every key
};

// The value a case expects, with the ORB row's placeholder swapped for the capacity looked up
// while the test runs. Call it only for a case that has a wanted value, since an empty one is
// dereferenced here; the test reaches it only on the accepted paths.
PrefValue Wanted(const Case& c) {
  if (std::string(c.key) == "ORB") return LargestCapacity(0);
  return *c.want;
}

// Reads a key with the type its case names and wraps it in the variant. Comparing variants checks
// the type as well as the value, so the number 77 would not pass for the text "77".
PrefValue ReadBack(const platform::PrefStore& p, const Case& c) {
  const SavedKey* k = FindSavedKey(c.key);
  switch (c.read) {
    // The default differs for one facility: a missing FCLT_TORO reads as 1, any other missing
    // integer as 0.
    case Read::Int: return p.GetInt(c.key, std::string(c.key) == "FCLT_TORO" ? 1 : 0);
    case Read::Float: return p.GetFloat(c.key, 0);
    case Read::Text: break;
  }
  // The default follows the key's saved form, and a key without an entry gets empty text. A copy
  // may therefore leave a bad value out instead of replacing it: for the date 'yesterday', a
  // missing key and a written "19000101" both read back as "19000101".
  std::string def = k && k->form == SavedForm::LocalDate ? "19000101" : "";
  if (k && k->form == SavedForm::Decimal64) def = "0";
  if (k && k->form == SavedForm::Choice) def = "ON";
  return p.GetString(c.key, def);
}

// The rows fall into three outcomes. A readable number out of range is pulled to the nearest
// limit, as level 1001 becomes 1000 and -3 becomes 0. An unreadable level, score, affection,
// ticket count or facility refuses the copy. An unreadable purchase count, date, claim list, flag
// or switch is replaced by a default and the copy goes ahead.
const Case kCases[] = {
    {"a level above the top", "LEVEL_VELKA", "0, 1001", Read::Int, int32_t{1000}},
    {"the top level", "LEVEL_VELKA", "0, 1000", Read::Int, int32_t{1000}},
    {"a negative level", "LEVEL_VELKA", "0, -3", Read::Int, int32_t{0}},
    {"a level as text", "LEVEL_VELKA", "2, ' +12 '", Read::Int, int32_t{12}},
    {"a word for a level", "LEVEL_VELKA", "2, 'lots'", Read::Int, std::nullopt},
    {"a level with a fraction", "LEVEL_VELKA", "0, 12.5", Read::Int, std::nullopt},
    {"a level beyond 32 bits", "LEVEL_VELKA", "0, 3000000000", Read::Int, std::nullopt},
    {"no level at all", "LEVEL_VELKA", "0, NULL", Read::Int, std::nullopt},
    {"a blob for a level", "LEVEL_KAPPA", "0, x'00ff'", Read::Int, std::nullopt},
    {"a negative ticket count", "TICKET_CNT", "0, -5", Read::Int, int32_t{0}},
    {"tickets as text", "TICKET_CNT", "2, '7'", Read::Int, int32_t{7}},
    {"the most tickets", "TICKET_CNT", "0, 2147483647", Read::Int, int32_t{2147483647}},
    {"a word for tickets", "TICKET_CNT", "2, 'some'", Read::Int, std::nullopt},
    {"a negative purchase count", "TICKET_BUY_CNT", "0, -1", Read::Int, int32_t{0}},
    {"a word for the purchase count", "TICKET_BUY_CNT", "2, 'x'", Read::Int, int32_t{0}},
    {"a negative reward total", "LV100_GOLD_CNT", "0, -4", Read::Int, int32_t{0}},
    {"an affection that is not a number", "LOVE_VELKA", "2, 'lots'", Read::Text, std::nullopt},
    {"an affection stored as a number", "LOVE_VELKA", "0, 77", Read::Text, std::string("77")},
    {"a negative affection", "LOVE_VELKA", "2, '-5'", Read::Text, std::string("0")},
    {"the largest affection", "LOVE_VELKA", "2, '9223372036854775807'", Read::Text,
     std::string("9223372036854775807")},
    {"an affection beyond 64 bits", "LOVE_VELKA", "2, '99999999999999999999'", Read::Text, std::nullopt},
    {"a negative score", "SCORE", "2, '-100'", Read::Text, std::string("0")},
    {"a score stored as a number", "SCORE", "0, 250", Read::Text, std::string("250")},
    {"the largest score", "SCORE", "2, '9223372036854775807'", Read::Text, std::string("9223372036854775807")},
    {"a score with separators", "SCORE", "2, '1,000'", Read::Text, std::nullopt},
    {"a score with a fraction", "SCORE", "1, 1.5", Read::Text, std::nullopt},
    {"a facility above the top", "FCLT_TORO", "0, 101", Read::Int, int32_t{100}},
    {"a negative facility", "FCLT_CHOZU", "0, -2", Read::Int, int32_t{0}},
    {"a word for a facility", "FCLT_AKSIC", "2, 'abc'", Read::Int, std::nullopt},
    {"a date with spaces", "TICKET_BUY_DATE", "2, ' 20240105 '", Read::Text, std::string("20240105")},
    {"a date stored as a number", "TICKET_BUY_DATE", "0, 20240105", Read::Text, std::string("20240105")},
    {"a word for a date", "TICKET_BUY_DATE", "2, 'yesterday'", Read::Text, std::string("19000101")},
    {"a date with dashes", "LV100_REWARD_DATE", "2, '2024-01-05'", Read::Text, std::string("19000101")},
    // Read as it stands: the level-100 screen cuts it back itself on opening.
    {"a claim list with a double comma", "LV100_BUTTON_DATE", "2, ',VELKA,20240105,,KAPPA,20240101'", Read::Text,
     std::string(",VELKA,20240105,,KAPPA,20240101")},
    {"a claim list with a bad date", "LV100_BUTTON_DATE", "2, ',VELKA,2024-01-05,KAPPA,20240104'", Read::Text,
     std::string(",KAPPA,20240104")},
    {"a number for the claim list", "LV100_BUTTON_DATE", "0, 5", Read::Text, std::string("")},
    // Only the file carries these.
    {"a word for the first-play flag", "FIRST_PLAY", "2, 'yes'", Read::Int, int32_t{1}, false},
    {"a flag above 1", "FIRST_PLAY", "0, 3", Read::Int, int32_t{1}, false},
    // 0 stands for the largest capacity of the blue tier, known once the tables are.
    {"more waiting orbs than any capacity", "ORB", "0, 100000", Read::Int, int32_t{0}, false},
    {"a negative orb count", "ORB_12H", "0, -3", Read::Int, int32_t{0}, false},
    {"a volume above the sliders", "VOL_BGM", "1, 5.0", Read::Float, 0.0f, false},
    {"a volume as text", "VOL_SE", "2, '-12.5'", Read::Float, -12.5f, false},
    {"a word for a switch", "ORB_ANIME", "2, 'maybe'", Read::Text, std::string("ON"), false},
};

// Each case runs on its own fixture, hence its own directory and store file. The store returned to
// the test is a local there, so it closes before the fixture's log and directory go away.
class CopiedGame : public ::testing::TestWithParam<Case> {
 protected:
  // A played game in the real store, closed, then one row the tool wrote.
  std::unique_ptr<platform::SqlitePrefs> EditedStore(const Case& c) {
    {
      // The inner block destroys this store before the tool opens the same file, and the second
      // Open below then has to take its values from the edited file.
      auto r = platform::SqlitePrefs::Open(dir.path, log);
      EXPECT_TRUE(r.store) << r.refusal;
      platform::PrefStore& p = *r.store;
      p.SetInt("FIRST_PLAY", 1);
      p.SetString("SCORE", "5000");
      p.SetInt("LEVEL_VELKA", 5);
      p.SetString("LOVE_VELKA", "40");
      // This level is the witness that untouched progress survives: both copies must give 2 for
      // it. The one case that edits this key is a refused one and never gets to that check; an
      // accepted case on it would have to expect 2.
      p.SetInt("LEVEL_KAPPA", 2);
      p.SetInt("FCLT_TORO", 3);
      p.SetInt("TICKET_CNT", 4);
      p.SetString("TICKET_BUY_DATE", "20240104");
      p.SetInt("TICKET_BUY_CNT", 2);
      p.Flush();
    }
    ToolWrites(dir.path, c.key, c.row);
    auto r = platform::SqlitePrefs::Open(dir.path, log);
    EXPECT_TRUE(r.store) << r.refusal;
    // The store is a member of a local, which a return does not move by itself, so the move is
    // spelled out. If opening failed the result is null, and the test stops on its own assertion.
    return std::move(r.store);
  }

  TempDir dir;
  platform::Log log;
};

TEST_P(CopiedGame, WhatIsWrittenIsReadBackOrTheCopyIsRefusedNamingTheValue) {
  const Case& c = GetParam();
  auto store = EditedStore(c);
  ASSERT_TRUE(store);

  // Backup, then restore on another device.
  std::string why;
  const std::optional<std::string> record = backup_record::Build(*store, "20240105101010", why);
  // Only a value the record carries can refuse it. For a key outside the record the other branch
  // applies: the backup must succeed whatever that row holds.
  if (!c.want && c.inRecord) {
    EXPECT_FALSE(record) << "a record was written";
    EXPECT_NE(why.find(c.key), std::string::npos) << why;
  } else {
    ASSERT_TRUE(record) << why;
    std::string parseWhy;
    const auto parsed = backup_record::Parse(*record, parseWhy);
    ASSERT_TRUE(parsed) << "the record cannot be restored: " << parseWhy;
    // An empty store plays the other device, so what is read from it later came from the record or
    // from a default.
    platform::MemoryPrefs other;
    StoredGameModel model(other, log);
    ModelChange change;
    // AddRestore only gathers the writes; nothing reaches the other store until the model commits
    // them.
    backup_record::AddRestore(*parsed, change);
    model.Commit(change);
    if (c.inRecord) {
      EXPECT_EQ(ReadBack(other, c), Wanted(c)) << "restored";
    }
    EXPECT_EQ(other.GetInt("LEVEL_KAPPA", 0), 2) << "the rest of the game came along";
  }

  // Export, then import on another device.
  const ExportedSave file = BuildSaveDocument(*store, "2024-01-05T10:10:10", "test");
  if (!c.want) {
    EXPECT_FALSE(file.ok());
    EXPECT_TRUE(file.document.empty());
    // Only one row was edited, so exactly one refusal is expected; a second would mean an ordinary
    // value of the played game was rejected.
    ASSERT_EQ(file.refused.size(), 1u);
    EXPECT_EQ(file.refused[0].key, c.key);
    const std::string told = CopyRefusalText(file.refused, Language::en);
    EXPECT_NE(told.find(c.key), std::string::npos) << told;
    // A refused export has an empty document, so there is nothing to import.
    return;
  }
  ASSERT_TRUE(file.ok()) << DescribeRefusal(file.refused[0]);
  const ImportedSave in = ParseSaveDocument(file.document);
  ASSERT_TRUE(in.ok()) << "the file cannot be imported: " << in.detail;
  platform::MemoryPrefs other;
  // Each value goes in through the setter of its own type, because ReadBack uses typed reads. What
  // is neither integer nor float must be text, or std::get throws.
  for (const auto& [key, value] : in.values) {
    if (const auto* i = std::get_if<int32_t>(&value)) other.SetInt(key, *i);
    else if (const auto* f = std::get_if<float>(&value)) other.SetFloat(key, *f);
    else other.SetString(key, std::get<std::string>(value));
  }
  EXPECT_EQ(ReadBack(other, c), Wanted(c)) << "imported";
  EXPECT_EQ(other.GetInt("LEVEL_KAPPA", 0), 2) << "the rest of the game came along";
}

INSTANTIATE_TEST_SUITE_P(EveryHandEditedKind, CopiedGame, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           std::string n;
                           // Test names may hold only letters, digits and underscores, so "a level
                           // above the top" becomes a_level_above_the_top. The cast is needed
                           // because isalnum is undefined for a negative char.
                           for (const char* p = i.param.what; *p; ++p)
                             n += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                           return n;
                         });

// Takes no case and no fixture: a memory store is enough, since the bad values can be set as text
// under keys that normally hold something else.
TEST(CopiedGame, ARefusalNamesEveryValueAtFaultInThePlayersLanguage) {
  platform::MemoryPrefs p;
  p.SetInt("FIRST_PLAY", 1);
  p.SetString("SCORE", "10");
  p.SetString("LEVEL_KAPPA", "lots");
  // A text of 201 characters that is no number, long enough to show whether the message shortens
  // what it quotes.
  p.SetString("LOVE_VELKA", std::string(200, '9') + "x");
  const ExportedSave file = BuildSaveDocument(p, "2024-01-05T10:10:10", "test");
  ASSERT_EQ(file.refused.size(), 2u);
  for (Language lang : {Language::en, Language::jp, Language::cs}) {
    const std::string told = CopyRefusalText(file.refused, lang);
    EXPECT_NE(told.find("LEVEL_KAPPA"), std::string::npos) << told;
    EXPECT_NE(told.find("lots"), std::string::npos) << told;
    EXPECT_NE(told.find("LOVE_VELKA"), std::string::npos) << told;
    // The size is in bytes, not characters, so Japanese text uses up the limit faster than
    // English.
    EXPECT_LT(told.size(), 600u) << "a long stored text is cut";
  }
  // The keys and the quoted value look the same in every language, so this phrase is what shows
  // that the wording itself is translated.
  EXPECT_NE(CopyRefusalText(file.refused, Language::jp).find("読み取れない"), std::string::npos);
  // A store full of such values: a few named, the rest counted.
  for (const char* id : {"KAPPA", "PONTA", "KITSUNEBI", "AGYO", "UNGYO", "TENGU"}) p.SetString(std::string("LOVE_") + id, "x");
  const ExportedSave many = BuildSaveDocument(p, "2024-01-05T10:10:10", "test");
  // The six affections just spoiled join the two values from the start, LEVEL_KAPPA and
  // LOVE_VELKA.
  ASSERT_EQ(many.refused.size(), 8u);
  // Eight refusals with three merely counted leaves five named.
  EXPECT_NE(CopyRefusalText(many.refused, Language::en).find("and 3 more"), std::string::npos);
  std::string why;
  // The backup refuses the same store, and its reason must still name both of the first two values
  // although eight are at fault.
  EXPECT_FALSE(backup_record::Build(p, "20240105101010", why));
  EXPECT_NE(why.find("LEVEL_KAPPA"), std::string::npos) << why;
  EXPECT_NE(why.find("LOVE_VELKA"), std::string::npos) << why;
}

}  // namespace
}  // namespace orb
