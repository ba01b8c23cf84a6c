#include "platform/sqlite_prefs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "prefs_test_util.h"

namespace orb::platform {
namespace {

namespace fs = std::filesystem;
using prefs_test::LogCapture;
using prefs_test::ReadFile;
using prefs_test::TempDir;
using prefs_test::WriteFile;

// 2024-01-02 03:04:05 local time, for the dated names of moved-aside files.
std::time_t FixedNow() {
  std::tm tm{};
  tm.tm_year = 124;
  tm.tm_mon = 0;
  tm.tm_mday = 2;
  tm.tm_hour = 3;
  tm.tm_min = 4;
  tm.tm_sec = 5;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Runs SQL on the store file from outside, the way a hand edit would.
void ExecOnFile(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
}

// Number of rows for `key` in the file, as another reader sees it.
int RowsOnDisk(const std::string& path, const std::string& key) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM prefs WHERE key = ?1", -1, &s, nullptr);
  sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
  sqlite3_finalize(s);
  sqlite3_close(db);
  return n;
}

std::vector<std::string> AsideFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".corrupt-") != std::string::npos) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<SqlitePrefs> MustOpen(const std::string& dir, Log& log, std::time_t now = FixedNow()) {
  auto r = SqlitePrefs::Open(dir, log, now);
  EXPECT_TRUE(r.store) << r.refusal;
  return std::move(r.store);
}

bool SameValue(const PrefValue& a, const PrefValue& b) {
  if (a.index() != b.index()) return false;
  if (const auto* fa = std::get_if<float>(&a)) {
    const float fb = std::get<float>(b);
    return std::memcmp(fa, &fb, sizeof fb) == 0 || (std::isnan(*fa) && std::isnan(fb));
  }
  return a == b;
}

class SqlitePrefsTest : public ::testing::Test {
 protected:
  TempDir dir;
  LogCapture log;
  std::string file() const { return dir.File(SqlitePrefs::kFileName); }
};

TEST_F(SqlitePrefsTest, ValuesSurviveReopenWithTheirTypeAndExactValue) {
  const std::vector<std::pair<std::string, PrefValue>> cases = {
      {"int_zero", int32_t{0}},
      {"int_min", std::numeric_limits<int32_t>::min()},
      {"int_max", std::numeric_limits<int32_t>::max()},
      {"float_neg_zero", -0.0f},
      {"float_denormal", std::numeric_limits<float>::denorm_min()},
      {"float_max", std::numeric_limits<float>::max()},
      {"float_inf", -std::numeric_limits<float>::infinity()},
      {"float_nan", std::numeric_limits<float>::quiet_NaN()},
      {"float_db", -12.5f},
      {"str_empty", std::string()},
      {"str_digits", std::string("9223372036854775807")},
      {"str_utf8", std::string("神社の灯籠 ✓")},
      {"str_nul", std::string("a\0b", 3)},
      {"str_sql", std::string("x'); DROP TABLE prefs; --")},
      {"str_long", std::string(200000, 'z')},
      {"key with 'quote\"", std::string("ok")},
  };
  {
    auto store = MustOpen(dir.path, log.log);
    for (const auto& [key, value] : cases) {
      std::visit(
          [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, int32_t>) store->SetInt(key, v);
            else if constexpr (std::is_same_v<T, float>) store->SetFloat(key, v);
            else store->SetString(key, v);
          },
          value);
    }
    ASSERT_TRUE(store->Flush());
  }
  auto store = MustOpen(dir.path, log.log);
  for (const auto& [key, value] : cases) {
    const auto got = store->Raw(key);
    ASSERT_TRUE(got) << key;
    EXPECT_TRUE(SameValue(*got, value)) << key << " = " << PrefValueToText(*got);
  }
  EXPECT_TRUE(store->startupNotice().empty());
  EXPECT_FALSE(log.AnyAtLeast(LogLevel::Warning));
}

// What the set-aside table holds for a key: storage class and value as text.
std::vector<std::string> SetAsideOnDisk(const std::string& path, const std::string& key) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT typeof(value) || ':' || quote(value) FROM set_aside WHERE key = ?1", -1, &s, nullptr);
  sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(s) == SQLITE_ROW) rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  sqlite3_finalize(s);
  sqlite3_close(db);
  return rows;
}

// Database tools write text where the game wrote a number and the reverse,
// and leave the type column as it was. Each case stores one row the way a
// tool would, then reads it the way the game does.
TEST_F(SqlitePrefsTest, ValuesAToolWroteAreReadAsPlainlyMeantOrSetAsideWhole) {
  enum class As { Int, Float, String };
  struct Case {
    const char* key;
    const char* row;  // SQL values for (type, value)
    As as;
    std::optional<PrefValue> read;  // nullopt: set aside, the default is used
    const char* onDisk;             // the exact stored form kept aside
  };
  const Case cases[] = {
      {"FIRST_PLAY", "2, '1'", As::Int, int32_t{1}, nullptr},
      {"FLAG_TEXT_TAGGED_INT", "0, '1'", As::Int, int32_t{1}, nullptr},
      {"FLAG_SPACES_PLUS", "0, ' +1 '", As::Int, int32_t{1}, nullptr},
      {"FLAG_WORD", "2, 'yes'", As::Int, std::nullopt, "text:'yes'"},
      {"FLAG_REAL", "0, 1.0", As::Int, std::nullopt, "real:1.0"},
      {"FLAG_TOO_BIG", "0, 1099511627776", As::Int, std::nullopt, "integer:1099511627776"},
      {"LEVEL_NULL", "0, NULL", As::Int, std::nullopt, "null:NULL"},
      {"SCORE_INT", "0, 100", As::String, std::string("100"), nullptr},
      {"SCORE_INT64", "2, 10000000000", As::String, std::string("10000000000"), nullptr},
      {"SCORE_REAL", "2, 1e3", As::String, std::nullopt, "real:1000.0"},
      {"VOL_INT", "1, -10", As::Float, -10.0f, nullptr},
      {"VOL_TEXT", "1, ' -12.5'", As::Float, -12.5f, nullptr},
      {"VOL_WORD", "1, 'loud'", As::Float, std::nullopt, "text:'loud'"},
      {"VOL_BLOB", "1, x'00ff'", As::Float, std::nullopt, "blob:X'00FF'"},
      {"FUTURE_TAG", "7, 'x'", As::String, std::string("x"), nullptr},
  };
  { MustOpen(dir.path, log.log); }
  for (const Case& c : cases)
    ExecOnFile(file(), (std::string("INSERT INTO prefs VALUES ('") + c.key + "', " + c.row + ")").c_str());
  {
    auto store = MustOpen(dir.path, log.log);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.key);
      EXPECT_TRUE(store->HasKey(c.key));
      switch (c.as) {
        case As::Int: {
          const auto v = store->ReadInt(c.key, -7);
          if (c.read) EXPECT_EQ(v, std::get<int32_t>(*c.read));
          else EXPECT_EQ(v, std::nullopt);
          EXPECT_EQ(store->GetInt(c.key, -7), c.read ? std::get<int32_t>(*c.read) : -7);
          break;
        }
        case As::Float:
          EXPECT_EQ(store->GetFloat(c.key, 0.5f), c.read ? std::get<float>(*c.read) : 0.5f);
          break;
        case As::String:
          EXPECT_EQ(store->GetString(c.key, "dflt"), c.read ? std::get<std::string>(*c.read) : "dflt");
          break;
      }
    }
    std::vector<std::string> told;
    for (const auto& v : store->TakeSetAside()) told.push_back(v.key);
    std::vector<std::string> expected;
    for (const Case& c : cases)
      if (!c.read) expected.push_back(c.key);
    EXPECT_THAT(told, ::testing::UnorderedElementsAreArray(expected));
    EXPECT_TRUE(store->TakeSetAside().empty()) << "told once";
    // The game writes its default over two of them; the originals must stay.
    store->SetInt("FLAG_WORD", 0);
    store->SetFloat("VOL_BLOB", -3);
    ASSERT_TRUE(store->Flush());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    if (c.onDisk) EXPECT_THAT(SetAsideOnDisk(file(), c.key), ::testing::ElementsAre(c.onDisk));
    else EXPECT_TRUE(SetAsideOnDisk(file(), c.key).empty());
  }
  EXPECT_EQ(RowsOnDisk(file(), "FLAG_REAL"), 1) << "a value set aside is copied, not taken out";
  // Next start: what is still unreadable is not set aside, nor told, again.
  LogCapture again;
  auto store = MustOpen(dir.path, again.log);
  EXPECT_EQ(store->GetInt("FLAG_WORD", -7), 0);
  EXPECT_EQ(store->ReadInt("FLAG_REAL", -7), std::nullopt);
  EXPECT_TRUE(store->TakeSetAside().empty());
  ASSERT_TRUE(store->Flush());
  EXPECT_EQ(SetAsideOnDisk(file(), "FLAG_REAL").size(), 1u);
  EXPECT_TRUE(store->startupNotice().empty());
  EXPECT_TRUE(AsideFiles(dir.path).empty());
}

TEST_F(SqlitePrefsTest, ReadingAValueTheGameWroteUnderAnotherTypeTakesItWhenPlain) {
  {
    auto store = MustOpen(dir.path, log.log);
    store->SetInt("FIRST_PLAY", 1);
    store->SetString("SCORE", "1,000");
  }  // closing flushes
  auto store = MustOpen(dir.path, log.log);
  EXPECT_EQ(store->GetString("FIRST_PLAY", "dflt"), "1");
  EXPECT_EQ(store->GetFloat("FIRST_PLAY", 2.5f), 1.0f);
  EXPECT_EQ(store->GetInt("SCORE", 5), 5);
  EXPECT_TRUE(log.Has(LogLevel::Warning, "\"FIRST_PLAY\" is stored as the int \"1\"; read as string"));
  EXPECT_TRUE(log.Has(LogLevel::Warning, "\"SCORE\" holds \"1,000\""));
  EXPECT_EQ(store->GetInt("FIRST_PLAY", 0), 1);
}

TEST_F(SqlitePrefsTest, WritesReachTheFileOnlyAtFlushAndOnlyChangedKeysAreWritten) {
  auto store = MustOpen(dir.path, log.log);
  store->SetInt("A", 1);
  store->SetInt("B", 2);
  EXPECT_EQ(store->GetInt("A", 0), 1);  // served from memory
  EXPECT_EQ(RowsOnDisk(file(), "A"), 0);
  EXPECT_EQ(store->pendingWrites(), 2u);
  ASSERT_TRUE(store->Flush());
  EXPECT_EQ(RowsOnDisk(file(), "A"), 1);
  EXPECT_EQ(store->pendingWrites(), 0u);

  // If the next flush rewrote A, this outside change would be lost.
  ExecOnFile(file(), "UPDATE prefs SET value = 99 WHERE key = 'A'");
  store->SetInt("B", 3);
  ASSERT_TRUE(store->Flush());
  store.reset();
  store = MustOpen(dir.path, log.log);
  EXPECT_EQ(store->GetInt("A", 0), 99);
  EXPECT_EQ(store->GetInt("B", 0), 3);
}

TEST_F(SqlitePrefsTest, AValueSetAsideDuringAFailedFlushIsKeptWithTheRetry) {
  { MustOpen(dir.path, log.log); }
  ExecOnFile(file(), "INSERT INTO prefs VALUES ('SCORE', 2, 1.5)");
  {
    auto store = MustOpen(dir.path, log.log);
    EXPECT_EQ(store->GetString("SCORE", "0"), "0");
    ASSERT_TRUE(store->SimulateFullDiskForTest(true));
    store->SetString("SCORE", "0");
    store->SetString("BIG", std::string(64 * 1024, 'd'));
    EXPECT_FALSE(store->Flush());
    EXPECT_EQ(store->saveProblem(), SaveProblem::DiskFull);
    EXPECT_TRUE(SetAsideOnDisk(file(), "SCORE").empty());
    ASSERT_TRUE(store->SimulateFullDiskForTest(false));
    EXPECT_TRUE(store->Flush());
    EXPECT_EQ(store->saveProblem(), SaveProblem::None);
  }
  EXPECT_THAT(SetAsideOnDisk(file(), "SCORE"), ::testing::ElementsAre("real:1.5"));
}

// Each case damages a store that held SCORE = "777" and has free pages (or
// writes a file that never was one).
struct Damage {
  const char* name;
  void (*apply)(const std::string& file);
};
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

uint32_t BigEndian32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

const Damage kDamages[] = {
    {"not_a_database", [](const std::string& f) { WriteFile(f, "SCORE=777\nthis is a text file\n"); }},
    {"header_overwritten",
     [](const std::string& f) {
       std::string bytes = ReadFile(f);
       std::memset(bytes.data(), 'X', 16);
       WriteFile(f, bytes);
     }},
    {"btree_page_overwritten",
     [](const std::string& f) {
       std::string bytes = ReadFile(f);
       ASSERT_GE(bytes.size(), 3u * 4096);
       std::memset(bytes.data() + 4096, 0x5A, 4096);  // page 2
       WriteFile(f, bytes);
     }},
    // Reading the values does not touch the free list; only the integrity
    // check finds it, before a later write would reuse the bad pages.
    {"freelist_damaged",
     [](const std::string& f) {
       std::string bytes = ReadFile(f);
       const uint32_t trunk = BigEndian32(bytes, 32);
       ASSERT_GT(trunk, 1u);
       std::memset(bytes.data() + (trunk - 1) * 4096, 0x7F, 8);
       WriteFile(f, bytes);
     }},
    {"truncated",
     [](const std::string& f) {
       std::string bytes = ReadFile(f);
       WriteFile(f, bytes.substr(0, bytes.size() - 4096 - 100));
     }},
};

class CorruptStoreTest : public SqlitePrefsTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(CorruptStoreTest, IsMovedAsideUnchangedAndTheGameStartsFresh) {
  {
    auto store = MustOpen(dir.path, log.log);
    store->SetString("SCORE", "777");
    for (int i = 0; i < 300; ++i) store->SetString("PAD_" + std::to_string(i), std::string(40, 'p'));
    store->SetString("BIG", std::string(100000, 'b'));
    ASSERT_TRUE(store->Flush());
    store->SetString("BIG", "");  // frees its pages
  }  // closing checkpoints, so everything is in the main file
  ASSERT_FALSE(fs::exists(file() + "-wal"));
  GetParam().apply(file());
  WriteFile(file() + "-wal", "stale journal");  // must travel with its file
  const std::string damaged = ReadFile(file());

  {
    auto store = MustOpen(dir.path, log.log);
    EXPECT_FALSE(store->HasKey("SCORE"));
    // A -shm index appears too when SQLite got as far as the journal.
    EXPECT_THAT(AsideFiles(dir.path), ::testing::IsSupersetOf({"prefs.sqlite3.corrupt-20240102-030405",
                                                                "prefs.sqlite3.corrupt-20240102-030405-wal"}));
    EXPECT_EQ(ReadFile(dir.File("prefs.sqlite3.corrupt-20240102-030405")), damaged);
    EXPECT_EQ(ReadFile(dir.File("prefs.sqlite3.corrupt-20240102-030405-wal")), "stale journal");
    EXPECT_NE(store->startupNotice().find("prefs.sqlite3.corrupt-20240102-030405"), std::string::npos);
    EXPECT_TRUE(log.Has(LogLevel::Warning, "moved aside"));
    store->SetString("SCORE", "100");
  }
  const auto aside = AsideFiles(dir.path);
  // The fresh store is a normal one.
  LogCapture again;
  auto store = MustOpen(dir.path, again.log);
  EXPECT_EQ(store->GetString("SCORE", "0"), "100");
  EXPECT_TRUE(store->startupNotice().empty());
  EXPECT_EQ(AsideFiles(dir.path), aside);
}

INSTANTIATE_TEST_SUITE_P(Damages, CorruptStoreTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqlitePrefsTest, ASecondDamagedFileInTheSameSecondGetsItsOwnName) {
  for (int i = 0; i < 2; ++i) {
    WriteFile(file(), "garbage " + std::to_string(i));
    MustOpen(dir.path, log.log);
  }
  EXPECT_EQ(AsideFiles(dir.path), (std::vector<std::string>{"prefs.sqlite3.corrupt-20240102-030405",
                                                            "prefs.sqlite3.corrupt-20240102-030405-2"}));
  EXPECT_EQ(ReadFile(dir.File("prefs.sqlite3.corrupt-20240102-030405-2")), "garbage 1");
}

TEST_F(SqlitePrefsTest, AStoreFromANewerGameIsRefusedAndLeftAlone) {
  { MustOpen(dir.path, log.log)->SetString("SCORE", "5"); }
  ExecOnFile(file(), ("UPDATE meta SET value = " + std::to_string(SqlitePrefs::kSchemaVersion + 1) +
                      " WHERE name = 'schema_version'")
                         .c_str());
  const std::string before = ReadFile(file());
  auto r = SqlitePrefs::Open(dir.path, log.log, FixedNow());
  EXPECT_FALSE(r.store);
  EXPECT_EQ(r.kind, OpenRefusal::Newer);
  EXPECT_EQ(r.detail, std::to_string(SqlitePrefs::kSchemaVersion + 1));
  EXPECT_NE(r.refusal.find("newer version"), std::string::npos) << r.refusal;
  EXPECT_EQ(ReadFile(file()), before);
  EXPECT_TRUE(AsideFiles(dir.path).empty());
}

TEST_F(SqlitePrefsTest, ASecondCopyOnTheSameFolderIsRefusedUntilTheFirstCloses) {
  // What a player may do to the folder while the first copy runs.
  const std::pair<const char*, void (*)(const std::string& dir)> meddling[] = {
      {"nothing", [](const std::string&) {}},
      {"lock file deleted", [](const std::string& d) { fs::remove(fs::path(d) / SqlitePrefs::kLockFileName); }},
      {"lock file replaced",
       [](const std::string& d) {
         const fs::path lock = fs::path(d) / SqlitePrefs::kLockFileName;
         fs::remove(lock);
         WriteFile(lock.string(), "");
       }},
  };
  for (const auto& [what, meddle] : meddling) {
    SCOPED_TRACE(what);
    auto first = MustOpen(dir.path, log.log);
    meddle(dir.path);
    auto second = SqlitePrefs::Open(dir.path, log.log, FixedNow());
    EXPECT_FALSE(second.store);
    EXPECT_EQ(second.kind, OpenRefusal::InUse);
    EXPECT_NE(second.refusal.find("already running"), std::string::npos) << second.refusal;
    EXPECT_NE(second.refusal.find(dir.path), std::string::npos);
    first.reset();
    EXPECT_TRUE(MustOpen(dir.path, log.log));
  }
}

TEST_F(SqlitePrefsTest, AnotherProcessHoldingTheFolderIsRefusedAndItsDeathFreesIt) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Log quiet;
    auto r = SqlitePrefs::Open(dir.path, quiet, FixedNow());
    const char ok = r.store ? 1 : 0;
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  auto refused = SqlitePrefs::Open(dir.path, log.log, FixedNow());
  EXPECT_FALSE(refused.store);
  EXPECT_NE(refused.refusal.find("process " + std::to_string(pid)), std::string::npos) << refused.refusal;

  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_TRUE(MustOpen(dir.path, log.log));
}

// Tables that are not the game's: a tool made them, or another program owns
// the file. Such a file cannot be used; it is set aside like a damaged one,
// once, and the next start is a normal one.
TEST_F(SqlitePrefsTest, AFileWithTheWrongTablesIsSetAsideNotRefusedAtEveryStart) {
  const std::pair<const char*, const char*> schemas[] = {
      {"key without a primary key", "CREATE TABLE prefs(key TEXT, type INTEGER, value)"},
      {"prefs is a view", "CREATE TABLE t(key, type, value); CREATE VIEW prefs AS SELECT * FROM t"},
      {"no type column", "CREATE TABLE prefs(key TEXT PRIMARY KEY, value)"},
      {"set_aside is a view",
       "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID;"
       "CREATE VIEW set_aside AS SELECT 1 AS key"},
  };
  for (const auto& [what, sql] : schemas) {
    SCOPED_TRACE(what);
    TempDir d;
    const std::string path = d.File(SqlitePrefs::kFileName);
    ExecOnFile(path, (std::string(sql) +
                      ";CREATE TABLE meta(name TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;"
                      "INSERT INTO meta VALUES('schema_version', " +
                      std::to_string(SqlitePrefs::kSchemaVersion) + "); PRAGMA user_version = 5")
                         .c_str());
    const std::string before = ReadFile(path);
    {
      auto store = MustOpen(d.path, log.log);
      ASSERT_TRUE(store);
      EXPECT_EQ(AsideFiles(d.path), std::vector<std::string>{"prefs.sqlite3.corrupt-20240102-030405"});
      EXPECT_TRUE(ReadFile(d.File("prefs.sqlite3.corrupt-20240102-030405")) == before) << "changed on the way aside";
      EXPECT_EQ(store->setAsideFile(), d.File("prefs.sqlite3.corrupt-20240102-030405"));
      store->SetString("SCORE", "100");
      EXPECT_TRUE(store->Flush());
    }
    LogCapture again;
    auto store = MustOpen(d.path, again.log);
    EXPECT_EQ(store->GetString("SCORE", "0"), "100");
    EXPECT_TRUE(store->setAsideFile().empty());
  }
}

// The files of a store killed right after a flush: the main file and the
// journal as they were while it was open. `dir` itself ends up holding the
// store closed normally.
struct KilledStore {
  std::string main, wal;
};
KilledStore WriteAndCopy(const std::string& dir, const std::string& score, Log& log) {
  auto store = MustOpen(dir, log);
  store->SetString("SCORE", score);
  store->SetString("PAD", std::string(3000, 'p'));
  EXPECT_TRUE(store->Flush());
  KilledStore k{ReadFile(dir + "/" + SqlitePrefs::kFileName), ReadFile(dir + "/" + SqlitePrefs::kFileName + "-wal")};
  EXPECT_GT(k.wal.size(), 32u);
  return k;
}

// A "-wal" beside the store is replayed into it by SQLite when it opens. One
// that belongs to another file (the player copied a store in, or deleted the
// store and kept its journal) must be kept aside, never replayed or deleted.
TEST_F(SqlitePrefsTest, AJournalThatDoesNotBelongToTheFileIsKeptAsideNotReplayed) {
  enum class Main { KilledOwn, ClosedOwn, Deleted };
  struct Case {
    const char* what;
    Main main;
    bool ownJournal;    // the journal is this store's (else another store's)
    const char* score;  // SCORE after the next start
    bool journalAside;
  };
  const Case cases[] = {
      {"its own journal after a kill", Main::KilledOwn, true, "own-2", false},
      {"another store's journal", Main::ClosedOwn, false, "own-1", true},
      {"a journal whose store was deleted", Main::Deleted, true, "0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir here, elsewhere;
    const std::string mainFile = here.File(SqlitePrefs::kFileName);
    { MustOpen(here.path, log.log)->SetString("SCORE", "own-1"); }
    const KilledStore own = WriteAndCopy(here.path, "own-2", log.log);
    const KilledStore other = WriteAndCopy(elsewhere.path, "other", log.log);
    if (c.main == Main::ClosedOwn) {
      // Back to "own-1", closed normally, before the foreign journal arrives.
      auto store = MustOpen(here.path, log.log);
      store->SetString("SCORE", "own-1");
    }
    if (c.main == Main::KilledOwn) WriteFile(mainFile, own.main);
    if (c.main == Main::Deleted) fs::remove(mainFile);
    const std::string journal = c.ownJournal ? own.wal : other.wal;
    WriteFile(mainFile + "-wal", journal);

    LogCapture l;
    auto store = MustOpen(here.path, l.log);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetString("SCORE", "0"), c.score);
    EXPECT_TRUE(AsideFiles(here.path).empty()) << "the store itself is sound";
    if (c.journalAside) {
      const std::string aside = here.File("prefs.sqlite3.stray-20240102-030405-wal");
      EXPECT_EQ(store->setAsideJournal(), aside);
      EXPECT_TRUE(ReadFile(aside) == journal) << "changed on the way aside";
    } else {
      EXPECT_TRUE(store->setAsideJournal().empty());
    }
  }
}

TEST_F(SqlitePrefsTest, AFailedCommitKeepsTheValuesAndTheNextFlushCommitsThem) {
  {
    auto store = MustOpen(dir.path, log.log);
    store->SetString("SCORE", "100");
    ASSERT_TRUE(store->Flush());

    ASSERT_TRUE(store->SimulateFullDiskForTest(true));
    store->SetString("SCORE", "250");
    store->SetString("LV100_BUTTON_DATE", std::string(64 * 1024, 'd'));  // needs new pages
    EXPECT_FALSE(store->Flush());
    EXPECT_TRUE(log.Has(LogLevel::Error, "flush of 2 values failed"));
    EXPECT_EQ(store->saveProblem(), SaveProblem::DiskFull);
    EXPECT_EQ(store->GetString("SCORE", "0"), "250");
    EXPECT_EQ(store->pendingWrites(), 2u);
    EXPECT_EQ(RowsOnDisk(file(), "LV100_BUTTON_DATE"), 0);

    ASSERT_TRUE(store->SimulateFullDiskForTest(false));
    EXPECT_TRUE(store->Flush());
    EXPECT_EQ(store->pendingWrites(), 0u);
    EXPECT_EQ(store->saveProblem(), SaveProblem::None);
  }
  auto store = MustOpen(dir.path, log.log);
  EXPECT_EQ(store->GetString("SCORE", "0"), "250");
  EXPECT_EQ(store->GetString("LV100_BUTTON_DATE", "").size(), 64u * 1024);
}

// The browser build copies the file to lasting storage from this hook, so it
// must run once per commit, only after the rows are in the file, and never
// for a flush that wrote nothing or failed.
TEST_F(SqlitePrefsTest, TheCommitHookRunsAfterEachCommitWithTheRowsAlreadyInTheFile) {
  auto store = MustOpen(dir.path, log.log);
  std::vector<int> rowsSeen;
  store->SetAfterCommit([&] { rowsSeen.push_back(RowsOnDisk(file(), "SCORE")); });

  EXPECT_TRUE(store->Flush());  // nothing to write
  EXPECT_TRUE(rowsSeen.empty());
  store->SetString("SCORE", "100");
  ASSERT_TRUE(store->Flush());
  EXPECT_EQ(rowsSeen, std::vector<int>{1});

  ASSERT_TRUE(store->SimulateFullDiskForTest(true));
  store->SetString("BIG", std::string(64 * 1024, 'd'));
  EXPECT_FALSE(store->Flush());
  EXPECT_EQ(rowsSeen.size(), 1u);
  ASSERT_TRUE(store->SimulateFullDiskForTest(false));
  EXPECT_TRUE(store->Flush());
  EXPECT_EQ(rowsSeen.size(), 2u);
}

// A commit whose copy to the browser's storage failed is not saved progress:
// the game shows it as it shows a failed flush, and a failed flush comes first.
TEST_F(SqlitePrefsTest, ALostCopyOfACommitIsASaveProblemUntilACopyLands) {
  auto store = MustOpen(dir.path, log.log);
  store->SetString("SCORE", "100");
  ASSERT_TRUE(store->Flush());
  store->SetLastingCopyProblem(SaveProblem::Failed);
  EXPECT_EQ(store->saveProblem(), SaveProblem::Failed);
  store->SetString("SCORE", "110");
  ASSERT_TRUE(store->Flush());  // a good commit does not make the copy good
  EXPECT_EQ(store->saveProblem(), SaveProblem::Failed);

  ASSERT_TRUE(store->SimulateFullDiskForTest(true));
  store->SetString("BIG", std::string(64 * 1024, 'd'));
  EXPECT_FALSE(store->Flush());
  EXPECT_EQ(store->saveProblem(), SaveProblem::DiskFull);
  ASSERT_TRUE(store->SimulateFullDiskForTest(false));
  ASSERT_TRUE(store->Flush());
  EXPECT_EQ(store->saveProblem(), SaveProblem::Failed);
  store->SetLastingCopyProblem(SaveProblem::None);
  EXPECT_EQ(store->saveProblem(), SaveProblem::None);
}

TEST_F(SqlitePrefsTest, AFailedCommitWritesNothingOfItsBatch) {
  {
    auto store = MustOpen(dir.path, log.log);
    store->SetString("SCORE", "100");
    ASSERT_TRUE(store->Flush());
    ASSERT_TRUE(store->SimulateFullDiskForTest(true));
    store->SetString("SCORE", "250");
    store->SetString("BIG", std::string(64 * 1024, 'd'));
  }  // the closing flush fails too
  EXPECT_TRUE(log.Has(LogLevel::Error, "flush of 2 values failed"));
  auto store = MustOpen(dir.path, log.log);
  EXPECT_EQ(store->GetString("SCORE", "0"), "100");
  EXPECT_FALSE(store->HasKey("BIG"));
}

TEST_F(SqlitePrefsTest, AnUnusableDataFolderIsRefusedWithItsReason) {
  WriteFile(dir.File("blocker"), "a file where the folder should be");
  auto r = SqlitePrefs::Open(dir.File("blocker/orbshrine"), log.log, FixedNow());
  EXPECT_FALSE(r.store);
  EXPECT_NE(r.refusal.find("blocker"), std::string::npos) << r.refusal;
}

// A full disk at start: the store's file refuses every write (/dev/full
// answers ENOSPC), as a disk with no space left would. The refusal must say
// so, not "disk I/O error".
TEST_F(SqlitePrefsTest, AFullDiskAtStartIsRefusedAsAFullDisk) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fs::create_symlink("/dev/full", file());
  auto r = SqlitePrefs::Open(dir.path, log.log, FixedNow());
  EXPECT_FALSE(r.store);
  EXPECT_EQ(r.kind, OpenRefusal::DiskFull) << r.refusal;
  EXPECT_NE(r.refusal.find("is full"), std::string::npos) << r.refusal;
  EXPECT_EQ(r.folder, dir.path);
}

// A folder the player cannot write: the game must say that, and leave it be.
// Root writes everywhere, so the open runs in a child as an ordinary user.
TEST_F(SqlitePrefsTest, AFolderThatCannotBeWrittenIsRefusedAsReadOnly) {
  { MustOpen(dir.path, log.log)->SetString("SCORE", "9"); }
  fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(file(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::remove(dir.File(SqlitePrefs::kLockFileName));
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    Log quiet;
    auto r = SqlitePrefs::Open(dir.path, quiet, FixedNow());
    const char kind = static_cast<char>(r.kind);
    if (write(out[1], &kind, 1) != 1) _exit(3);
    _exit(0);
  }
  char kind = -1;
  EXPECT_EQ(read(out[0], &kind, 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  close(out[0]);
  close(out[1]);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(static_cast<OpenRefusal>(kind), OpenRefusal::ReadOnly);
  fs::permissions(dir.path, fs::perms::owner_all);
  fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(MustOpen(dir.path, log.log)->GetString("SCORE", "0"), "9");
}

// A writer flushing in a loop is killed at an arbitrary point, several times
// over. Every value it reported as flushed must be there, each flush must be
// whole (the keys of one flush agree), and the file must pass its checks.
TEST(SqlitePrefsCrashTest, AKilledWriterLosesNoFlushedValueAndLeavesAHealthyFile) {
  TempDir dir;
  for (int round = 0; round < 5; ++round) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(pipeFds[0]);
      Log quiet;
      auto r = SqlitePrefs::Open(dir.path, quiet, FixedNow());
      if (!r.store) _exit(2);
      int32_t n = r.store->GetInt("COUNTER", 0);
      for (;;) {
        ++n;
        r.store->SetInt("COUNTER", n);
        r.store->SetString("SCORE", std::to_string(int64_t{n} * 1000003));
        r.store->SetString("PAD", std::string(static_cast<size_t>(100 + n * 37 % 5000), 'x'));
        if (!r.store->Flush()) _exit(3);
        if (write(pipeFds[1], &n, sizeof n) != sizeof n) _exit(4);
      }
    }
    close(pipeFds[1]);
    int32_t reported = 0, n = 0;
    const int flushesBeforeKill = 15 + round * 23;
    for (int i = 0; i < flushesBeforeKill && read(pipeFds[0], &n, sizeof n) == sizeof n; ++i) reported = n;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer exited with " << status;
    while (read(pipeFds[0], &n, sizeof n) == sizeof n) reported = n;
    close(pipeFds[0]);

    LogCapture log;
    auto store = MustOpen(dir.path, log.log);
    ASSERT_TRUE(store);
    const int32_t counter = store->GetInt("COUNTER", 0);
    EXPECT_GE(counter, reported) << "round " << round;
    EXPECT_EQ(store->GetString("SCORE", ""), std::to_string(int64_t{counter} * 1000003));
    EXPECT_EQ(store->GetString("PAD", "").size(), static_cast<size_t>(100 + counter * 37 % 5000));
    EXPECT_TRUE(store->startupNotice().empty()) << store->startupNotice();
    EXPECT_FALSE(log.AnyAtLeast(LogLevel::Warning));
  }
  EXPECT_TRUE(AsideFiles(dir.path).empty());
}

}  // namespace
}  // namespace orb::platform
