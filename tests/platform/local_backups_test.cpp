// Rotating copies of the store: how many are kept and which go, what a kill
// in the middle of a copy leaves, and restores that bring back exactly what
// was stored.
#include "platform/local_backups.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/durable_file.h"
#include "platform/sqlite_prefs.h"
#include "prefs_test_util.h"

namespace orb::platform {
namespace {

namespace fs = std::filesystem;
using prefs_test::LogCapture;
using prefs_test::ReadFile;
using prefs_test::TempDir;

std::time_t At(int day, int hour) {
  std::tm tm{};
  tm.tm_year = 124;
  tm.tm_mon = 0;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Every row of a store file's prefs table, exactly as stored: key, type tag,
// SQLite storage class and the value quoted.
std::vector<std::string> RowsOf(const std::string& path) {
  sqlite3* db = nullptr;
  std::vector<std::string> out;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return {"<cannot open>"};
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT key, type, typeof(value), quote(value) FROM prefs ORDER BY key", -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < 4; ++c) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
      row += (c ? "|" : "") + std::string(t ? t : "NULL");
    }
    out.push_back(row);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

void ExecOnFile(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
}

std::vector<std::string> Names(const LocalBackups& b) {
  std::vector<std::string> out;
  for (const auto& e : b.List()) out.push_back(e.name);
  return out;
}

struct Backups : ::testing::Test {
  TempDir dir;
  LogCapture log;
  std::unique_ptr<SqlitePrefs> store;
  std::unique_ptr<LocalBackups> backups;

  void Open(int keep = 5) {
    backups.reset();
    store.reset();
    auto r = SqlitePrefs::Open(dir.path, log.log);
    ASSERT_TRUE(r.store) << r.refusal;
    store = std::move(r.store);
    backups = std::make_unique<LocalBackups>(*store, dir.path, keep, log.log);
  }
  void Close() {
    backups.reset();
    store.reset();
  }
  std::string Take(std::time_t now) {
    std::string error;
    std::string made = backups->Take(now, error);
    EXPECT_FALSE(made.empty()) << error;
    return made;
  }
};

TEST_F(Backups, TheSixthCopyRemovesTheOldestOnly) {
  Open();
  for (int i = 1; i <= 6; ++i) {
    store->SetString("SCORE", std::to_string(i * 100));
    Take(At(i, 12));
  }
  const auto list = backups->List();
  ASSERT_EQ(list.size(), 5u);
  // Newest first; the copy with score 100 is the one that went.
  EXPECT_EQ(list.front().name, "prefs-20240106-120000-6.sqlite3");
  EXPECT_EQ(list.back().name, "prefs-20240102-120000-2.sqlite3");
  for (size_t i = 0; i < list.size(); ++i) {
    const auto c = LocalBackups::Read(list[i].path);
    ASSERT_TRUE(c.problem.empty()) << c.problem;
    EXPECT_EQ(std::get<std::string>(c.values.at("SCORE")), std::to_string((6 - i) * 100));
  }
}

TEST_F(Backups, AClockSetBackDoesNotMakeTheNewestCopyTheOneThatGoes) {
  Open(2);
  store->SetInt("TICKET_CNT", 1);
  Take(At(20, 12));
  store->SetInt("TICKET_CNT", 2);
  Take(At(21, 12));
  store->SetInt("TICKET_CNT", 3);
  const std::string newest = Take(At(1, 12));  // the device clock went back
  ASSERT_EQ(backups->List().size(), 2u);
  EXPECT_EQ(backups->List().front().path, newest);
  EXPECT_EQ(std::get<int32_t>(LocalBackups::Read(newest).values.at("TICKET_CNT")), 3);
  EXPECT_EQ(Names(*backups).back(), "prefs-20240121-120000-2.sqlite3");
}

TEST_F(Backups, FilesOfOtherNamesAreNeitherCountedNorRemoved) {
  Open(1);
  fs::create_directories(backups->folder());
  const std::vector<std::string> others = {"notes.txt", "prefs-20240101-000000-99999999999999999999.sqlite3",
                                           "prefs-2024-01-01.sqlite3", "prefs-20240101-000000-7.sqlite3-journal"};
  for (const auto& n : others) std::ofstream(fs::path(backups->folder()) / n) << "x";
  Take(At(1, 1));
  const std::string second = Take(At(2, 1));
  EXPECT_EQ(Names(*backups), std::vector<std::string>{fs::path(second).filename().string()});
  for (const auto& n : others) EXPECT_TRUE(fs::exists(fs::path(backups->folder()) / n)) << n;
}

TEST_F(Backups, ACopyIsOneFileThatAnyReaderOpensWithoutCompanions) {
  Open();
  store->SetString("SCORE", "123");
  store->SetFloat("VOL_SE", -6.5f);
  const std::string made = Take(At(2, 3));
  // Pending writes were flushed into it, and no -wal or -journal sits beside it.
  EXPECT_EQ(RowsOf(made), RowsOf(store->path()));
  for (const auto& e : fs::directory_iterator(backups->folder()))
    EXPECT_EQ(e.path().string(), made) << "a file beside the copy: " << e.path();
  // The header no longer asks for write-ahead logging (bytes 18 and 19 are 1).
  const std::string bytes = ReadFile(made);
  ASSERT_GT(bytes.size(), 20u);
  EXPECT_EQ(bytes[18], 1);
  EXPECT_EQ(bytes[19], 1);
}

TEST_F(Backups, ACopyTakenInsideAFrameHoldsWhatTheFrameFlushed) {
  Open();
  // As the front ends run the game: the frame's flushes wait for its end.
  store->HoldFlushes(true);
  store->SetString("SCORE", "456");
  store->Flush();
  ASSERT_TRUE(store->commitOwed());
  const std::string made = Take(At(2, 3));
  EXPECT_EQ(RowsOf(made), RowsOf(store->path()));
  EXPECT_NE(ReadFile(made).find("456"), std::string::npos);
  EXPECT_FALSE(store->commitOwed()) << "the copy committed it";
}

// A kill at any moment of a copy leaves the earlier copies byte for byte as
// they were and nothing under a backup's name; the next copy clears the
// leftover and works.
TEST_F(Backups, AKillDuringACopyNeverReplacesOrAddsABackup) {
  struct Case {
    const char* stage;
    int after;  // calls of the hook at that stage before the kill
  };
  const Case cases[] = {{"step", 1}, {"step", 3}, {"copied", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stage) + " " + std::to_string(c.after));
    Open(3);
    // Enough pages for several steps of one page.
    for (int i = 0; i < 400; ++i) store->SetString("LOVE_KEY" + std::to_string(i), std::string(200, 'x'));
    store->SetString("SCORE", "1");
    Take(At(1, 1));
    store->SetString("SCORE", "2");
    Take(At(2, 1));
    std::map<std::string, std::string> before;
    for (const auto& e : backups->List()) before[e.name] = ReadFile(e.path);
    store->SetString("SCORE", "3");
    ASSERT_TRUE(store->Flush());
    Close();  // the child holds the folder's lock while it copies

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Log quiet;
      auto r = SqlitePrefs::Open(dir.path, quiet);
      if (!r.store) _exit(2);
      LocalBackups b(*r.store, dir.path, 3, quiet);
      b.pagesPerStep = 1;
      int seen = 0;
      b.testHook = [&](const char* stage) {
        if (std::string(stage) == c.stage && ++seen == c.after) ::kill(::getpid(), SIGKILL);
      };
      std::string error;
      b.Take(At(3, 1), error);
      _exit(3);  // the hook never fired
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the copy ended with " << status;

    Open(3);
    std::map<std::string, std::string> after;
    for (const auto& e : backups->List()) after[e.name] = ReadFile(e.path);
    EXPECT_EQ(after, before);
    bool leftover = false;
    for (const auto& e : fs::directory_iterator(backups->folder()))
      leftover = leftover || e.path().filename().string().rfind(kTempPrefix, 0) == 0;
    EXPECT_TRUE(leftover) << "the kill came before anything was written";
    // The next copy works and the leftover is gone.
    const std::string made = Take(At(4, 1));
    EXPECT_EQ(std::get<std::string>(LocalBackups::Read(made).values.at("SCORE")), "3");
    for (const auto& e : fs::directory_iterator(backups->folder()))
      EXPECT_NE(e.path().filename().string().rfind(kTempPrefix, 0), 0u) << e.path();
    Close();
    fs::remove_all(fs::path(dir.path) / LocalBackups::kFolderName);
  }
}

TEST_F(Backups, ARestoreBringsBackExactlyTheStoredRowsAndKeepsTheGameItReplaced) {
  Open();
  store->SetString("SCORE", "9000");
  store->SetInt("LEVEL_VELKA", 12);
  store->SetFloat("VOL_BGM", -20.25f);
  store->SetString("main_chara", "VELKA");
  ASSERT_TRUE(store->Flush());
  Close();
  // Values a tool wrote: digits in an int's place, a blob.
  ExecOnFile(dir.File(SqlitePrefs::kFileName),
             "INSERT INTO prefs(key, type, value) VALUES('FCLT_TORO', 0, '7'), ('ODD', 2, x'00ff')");
  Open();
  const std::vector<std::string> old = RowsOf(store->path());
  const std::string backup = Take(At(5, 5));

  store->SetString("SCORE", "1");
  store->SetInt("LEVEL_VELKA", 99);
  store->SetInt("TICKET_CNT", 50);  // a key the backup does not have
  ASSERT_TRUE(store->Flush());
  const std::vector<std::string> replaced = RowsOf(store->path());

  std::string error;
  ASSERT_TRUE(backups->Restore(backup, At(6, 6), error)) << error;
  EXPECT_EQ(RowsOf(store->path()), old);
  // In memory as well, so the restarted play screen reads the old game.
  EXPECT_EQ(store->GetString("SCORE", ""), "9000");
  EXPECT_EQ(store->GetInt("LEVEL_VELKA", 0), 12);
  EXPECT_FALSE(store->HasKey("TICKET_CNT"));
  EXPECT_EQ(store->GetFloat("VOL_BGM", 0), -20.25f);
  // The game it replaced is one more backup, whole.
  ASSERT_FALSE(backups->lastSetAside().empty());
  EXPECT_EQ(RowsOf(backups->lastSetAside()), replaced);
  EXPECT_EQ(backups->List().front().path, backups->lastSetAside());
  // And it survives a restart of the store: the file itself holds the old game.
  Close();
  Open();
  EXPECT_EQ(store->GetString("SCORE", ""), "9000");
}

// The browser build copies the folder to lasting storage after each of these.
TEST_F(Backups, EachCopyMadeAndEachRotationThatRemovedOneIsReported) {
  Open(1);
  int changes = 0;
  backups->SetAfterChange([&] { ++changes; });
  Take(At(1, 12));
  EXPECT_EQ(changes, 1);
  Take(At(2, 12));
  EXPECT_EQ(changes, 3) << "the copy, then the oldest removed";
  std::string error;
  ASSERT_TRUE(backups->Restore(backups->List().front().path, At(3, 12), error)) << error;
  EXPECT_EQ(changes, 5) << "the current game set aside, then the restored copy rotated out";
}

// A browser's file system refuses every hard link (EMLINK): copies are
// made, rotated and restored there all the same.
TEST_F(Backups, WithoutHardLinksCopiesAreMadeRotatedAndRestored) {
  prefs_test::RefuseLinks refuse(EMLINK);
  Open(2);
  for (int i = 1; i <= 3; ++i) {
    store->SetString("SCORE", std::to_string(i * 100));
    Take(At(i, 12));
  }
  ASSERT_EQ(Names(*backups), (std::vector<std::string>{"prefs-20240103-120000-3.sqlite3", "prefs-20240102-120000-2.sqlite3"}));
  store->SetString("SCORE", "400");
  ASSERT_TRUE(store->Flush());
  std::string error;
  ASSERT_TRUE(backups->Restore(backups->List().back().path, At(4, 12), error)) << error;
  EXPECT_EQ(store->GetString("SCORE", ""), "200");
  EXPECT_EQ(std::get<std::string>(LocalBackups::Read(backups->lastSetAside()).values.at("SCORE")), "400");
}

TEST_F(Backups, ABackupThatCannotBeUsedIsRefusedAndChangesNothing) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
    const char* problem;
  };
  const Case cases[] = {
      {"not a database", [](const std::string& p) { std::ofstream(p) << "not a store"; }, "cannot be"},
      {"no prefs table", [](const std::string& p) { ExecOnFile(p, "CREATE TABLE other(x)"); }, "holds no saved game"},
      {"a newer format",
       [](const std::string& p) {
         ExecOnFile(p, "CREATE TABLE prefs(key TEXT PRIMARY KEY, type INTEGER, value);"
                       "CREATE TABLE meta(name TEXT PRIMARY KEY, value); INSERT INTO meta VALUES('schema_version', 99)");
       },
       "newer version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    store->SetString("SCORE", "555");
    ASSERT_TRUE(store->Flush());
    fs::create_directories(backups->folder());
    const std::string path = (fs::path(backups->folder()) / "prefs-20240101-000000-1.sqlite3").string();
    c.make(path);
    const std::vector<std::string> rows = RowsOf(store->path());
    const size_t count = backups->List().size();
    std::string error;
    EXPECT_FALSE(backups->Restore(path, At(9, 9), error));
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    EXPECT_EQ(RowsOf(store->path()), rows);
    EXPECT_EQ(backups->List().size(), count) << "no copy is made for a restore that cannot happen";
    EXPECT_EQ(store->GetString("SCORE", ""), "555");
    Close();
    fs::remove_all(fs::path(dir.path) / LocalBackups::kFolderName);
  }
}

TEST_F(Backups, AReplaceIsWholeAndTheReplacedGameIsKept) {
  Open();
  store->SetString("SCORE", "10");
  store->SetInt("FIRST_PLAY", 1);
  ASSERT_TRUE(store->Flush());
  const std::vector<std::string> before = RowsOf(store->path());
  const std::map<std::string, PrefValue> imported = {
      {"SCORE", std::string("777")}, {"LEVEL_VELKA", int32_t{3}}, {"VOL_SE", -3.5f}};
  std::string error;
  ASSERT_TRUE(backups->Replace(imported, At(3, 3), error)) << error;
  EXPECT_EQ(RowsOf(store->path()),
            (std::vector<std::string>{"LEVEL_VELKA|0|integer|3", "SCORE|2|text|'777'", "VOL_SE|1|real|-3.5"}));
  EXPECT_EQ(RowsOf(backups->lastSetAside()), before);
}

}  // namespace
}  // namespace orb::platform
