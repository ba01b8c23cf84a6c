// Local backups, export and import from the settings panel, on a real store
// in a folder of its own: what the player is asked and told, and that a
// refused file or a "No" changes nothing.
#include "settings/saved_games.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/daily_backup.h"
#include "core/keys.h"
#include "platform/local_backups.h"
#include "platform/player_files.h"
#include "platform/sqlite_prefs.h"
#include "scenes/saved_game_actions.h"
#include "support/game_fixture.h"

namespace orb {
namespace {

namespace fs = std::filesystem;
using testing::GameFixture;

constexpr double kSt = 1704034800;  // 2024-01-01 00:00:00 in Japan

// Reads the store file through a read-only connection of its own, so a test sees what has reached
// the database and not what the store object holds in memory. Each row becomes one string of four
// parts joined by "|", and the fixed order lets two stores be compared as plain vectors. A file
// that cannot be opened yields a marker row, which differs from the rows of a real store.
std::vector<std::string> RowsOf(const std::string& path) {
  sqlite3* db = nullptr;
  std::vector<std::string> out;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return {"<cannot open>"};
  sqlite3_stmt* s = nullptr;
  // typeof and quote keep the storage class visible: the text '5' and the integer 5 give different
  // rows, so a value restored with the wrong type is caught.
  sqlite3_prepare_v2(db, "SELECT key, type, typeof(value), quote(value) FROM prefs ORDER BY key", -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < 4; ++c) {
      // SQLite returns a null pointer for an SQL NULL, and its text stays valid only until the
      // next step, so it is copied into the row at once.
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
      row += (c ? "|" : "") + std::string(t ? t : "NULL");
    }
    out.push_back(row);
  }
  // The statement goes first: sqlite3_close refuses to close a connection that still has an
  // unfinalized statement.
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

// A device: the whole game on a store file in a folder of its own.
struct Device : GameFixture {
  std::string dir;
  // Owned here and not by the app, which gets bare pointers through Bind. That lets the store
  // outlive an app that is replaced in Restart.
  std::unique_ptr<platform::SqlitePrefs> store;
  std::unique_ptr<platform::LocalBackups> backups;

  explicit Device(const char* locale = "en_US") {
    // mkdtemp replaces the X's in place, so it needs a writable string. Every device gets a
    // different folder, and two of them in one test share nothing.
    std::string tmpl = (fs::temp_directory_path() / "orb-saves-XXXXXX").string();
    dir = mkdtemp(tmpl.data()) ? tmpl : "";
    auto r = platform::SqlitePrefs::Open(dir, log);
    store = std::move(r.store);
    backups = std::make_unique<platform::LocalBackups>(*store, dir, 5, log);
    device.locale = locale;
    device.dataDir = dir;
    // Only now do the store and the backups exist for the services to point at.
    Bind();
    SetNetworkTime(kSt);
  }
  // Taken down from user to used: the app holds pointers to the backups and the store, and the
  // backups were made on the store. The folder goes last, once the database in it is closed. The
  // error code keeps a failed removal from throwing out of the destructor.
  ~Device() {
    app.reset();
    backups.reset();
    store.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Points the app's services at this device's store and backups. The pointers belong to one app,
  // so each new app needs the call again before it starts.
  void Bind() {
    GameServices& sv = Services(*app);
    sv.prefs = store.get();
    sv.backups = backups.get();
  }
  // The same device started anew: the app is replaced while the store and its file stay, so the
  // new run finds the game the last one left.
  void Restart() {
    NewApp();
    Bind();
    Start();
  }
  void Seed(int64_t score, int velka) {
    store->SetInt("FIRST_PLAY", 1);
    store->SetString("SCORE", std::to_string(score));
    store->SetInt("LEVEL_VELKA", velka);
    store->SetInt("FCLT_TORO", 1);
    store->SetString("main_chara", "VELKA");
    // RowsOf reads through another connection, so the seeded values have to be flushed before it
    // can see them.
    ASSERT_TRUE(store->Flush());
  }
  // Looked up on each call, because a restarted play screen has new nodes and a kept reference
  // would point into the old scene. The play screen must be running, as the node is not checked
  // for null.
  SavedGames& saves() { return *app->scene()->Find("CanvasSaveList")->Get<SavedGames>(); }
  // A node that is missing counts as not active, so a check for false holds whether a panel is
  // hidden or was never made.
  bool Active(const char* name) {
    engine::Node* n = app->scene()->Find(name);
    return n && n->ActiveInHierarchy();
  }
  std::string ExportFolder() { return (fs::path(dir) / SavedGames::kExportFolder).string(); }
  std::vector<std::string> Rows() { return RowsOf(store->path()); }
  // "Yes" to an import: the store holds `imported`, the game it replaced
  // (`own`) is kept as a backup, and the play screen starts on the import.
  void ImportAndRestart(const std::vector<std::string>& imported, const std::vector<std::string>& own,
                        const std::string& score) {
    Press("CanvasSaveConfirm/ButtonYes");
    // Compared before any frame runs, since the restarted play screen may write to the store
    // itself.
    EXPECT_EQ(Rows(), imported);
    // Exactly one backup, so the device must have had none before the import.
    ASSERT_EQ(backups->List().size(), 1u);
    EXPECT_EQ(RowsOf(backups->List()[0].path), own);
    // Gives the scene load that "Yes" asked for its frames; only then does the score on screen
    // come from the imported game.
    Frames(2);
    EXPECT_EQ(Text("CanvasGame/TextScore"), score);
  }
  // A file refused: the reason told, nothing asked, and the game as it was.
  void ExpectRefused(const char* message, const std::vector<std::string>& rows) {
    EXPECT_FALSE(Active("CanvasSaveConfirm"));
    ASSERT_TRUE(Active("CanvasNotice"));
    const std::string told = Text("CanvasNotice/TextNotice");
    EXPECT_NE(told.find(message), std::string::npos) << told;
    EXPECT_NE(told.find("Your current game was not changed."), std::string::npos) << told;
    // Closes the notice, so that the next case cannot mistake this one's for its own.
    Press("ButtonNoticeOk");
    // A "Yes" that was never asked for does nothing either.
    saves().Yes();
    // No restart of the play screen is waiting either, which would show a "Yes" that had been
    // acted on.
    EXPECT_FALSE(app->HasPendingLoad());
    EXPECT_EQ(Rows(), rows);
    EXPECT_TRUE(backups->List().empty());
  }
};

TEST(SavedGames, AnExportImportedOnASecondDataFolderGivesTheSameStore) {
  Device a;
  a.Seed(424242, 33);
  // Above VELKA's 33, so the import list on the other device must name KITSUNEBI.
  a.store->SetInt("LEVEL_KITSUNEBI", 80);
  a.store->SetString("LOVE_VELKA", "123456");
  a.store->SetFloat("VOL_SE", -9.5f);
  a.store->SetString("lang", "en");
  a.store->SetInt("FCLT_SAISENBOX", 4);
  a.store->SetInt("TICKET_CNT", 17);
  a.Start();
  a.Wait(4);
  a.Press("ButtonConfig");
  a.Press("CanvasConfig/ButtonExport");
  // Read straight after the press with no frame between, so these rows are the state the document
  // was made from.
  const std::vector<std::string> exported = a.Rows();
  ASSERT_TRUE(a.Active("CanvasNotice"));
  const std::string told = a.Text("CanvasNotice/TextNotice");
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(a.ExportFolder())) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(told.find(files[0].string()), std::string::npos) << told;
  // rfind with position 0 can match only at the very start, so this asks whether the text begins
  // with these words.
  EXPECT_EQ(told.rfind("Your saved game was exported to\n", 0), 0u) << told;

  // The file goes to another device, which has a game of its own.
  Device b("ja_JP");
  // Another score, level and language than on the first device, so nothing b had before can pass
  // for an imported value.
  b.Seed(5, 1);
  b.Start();
  b.Frames(2);
  // Taken after the start, which may write to the store; the backup made on import has to match
  // the game as it stands now.
  const std::vector<std::string> bsOwn = b.Rows();
  fs::create_directories(b.ExportFolder());
  fs::copy_file(files[0], fs::path(b.ExportFolder()) / files[0].filename());
  b.Press("ButtonConfig");
  b.Press("CanvasConfig/ButtonImport");
  ASSERT_EQ(b.saves().entries().size(), 1u);
  EXPECT_EQ(b.Text("CanvasSaveList/Content/SaveRow/TextScore"), "P：424,242");
  EXPECT_EQ(b.Text("CanvasSaveList/Content/SaveRow/TextChara"), "狐火 Lv.80");
  b.Press("CanvasSaveList/Content/SaveRow/Button");
  ASSERT_TRUE(b.Active("CanvasSaveConfirm"));
  const std::string asked = b.Text("CanvasSaveConfirm/TextConfirm");
  EXPECT_NE(asked.find("P：424,242"), std::string::npos) << asked;
  // The question carries the date shown in the list as well as the score, so the player can tell
  // which of several files is meant.
  EXPECT_NE(asked.find(b.saves().entries()[0].date), std::string::npos) << asked;
  b.ImportAndRestart(exported, bsOwn, "P：424,242");
  ASSERT_TRUE(b.Active("CanvasNotice"));
  // Told in Japanese, the language b was started in, although the imported store carries lang =
  // en.
  EXPECT_NE(b.Text("CanvasNotice/TextNotice").find("読み込みました"), std::string::npos);
}

TEST(SavedGames, BrokenFilesAreRefusedWithTheirReasonAndChangeNothing) {
  Device src;
  src.Seed(1000, 5);
  src.Start();
  src.Frames(2);
  src.Press("ButtonConfig");
  src.Press("CanvasConfig/ButtonExport");
  std::string good;
  for (const auto& e : fs::directory_iterator(src.ExportFolder())) {
    std::ifstream in(e.path(), std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_FALSE(good.empty());
  // Parses the good export again for each edit, so the cases stay independent. It is sealed anew
  // unless the checksum is the fault, as otherwise each edit would end as a bad checksum.
  auto edit = [&](const std::function<void(nlohmann::json&)>& f, bool seal = true) {
    nlohmann::json d = nlohmann::json::parse(good);
    f(d);
    return seal ? SealSaveDocument(d.dump()) : d.dump();
  };
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  // The huge value is a 1 with 40 zeros, far beyond the 19 digits of a 64-bit score. The huge file
  // adds 2 MiB of line ends, which leave the JSON valid, so its size alone is wrong.
  const Case cases[] = {
      {"a bad checksum", edit([](auto& d) { d["values"]["SCORE"] = "99999999"; }, false), "checksum does not match"},
      {"cut short", good.substr(0, good.size() - 40), "damaged or cut short"},
      {"a wrong version", edit([](auto& d) { d["version"] = 7; }), "newer version of the game (format 7)"},
      {"wrong types", edit([](auto& d) { d["values"]["LEVEL_VELKA"] = "5"; }), "\"LEVEL_VELKA\" in this saved game has the wrong type"},
      {"a huge value", edit([](auto& d) { d["values"]["SCORE"] = "1" + std::string(40, '0'); }), "\"SCORE\" in this saved game is out of range"},
      {"a huge file", good + std::string(2 << 20, '\n'), "too large"},
  };
  // One device serves all the cases and its rows are taken once, so a change left by any refused
  // file also fails the cases after it.
  Device b;
  b.Seed(77, 2);
  b.Start();
  b.Frames(2);
  const std::vector<std::string> rows = b.Rows();
  fs::create_directories(b.ExportFolder());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = fs::path(b.ExportFolder()) / "from-another-phone.json";
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before the game reads it. Writing over the same name keeps the folder at one file per
    // case.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    b.Press("ButtonConfig");
    b.Press("CanvasConfig/ButtonImport");
    ASSERT_EQ(b.saves().entries().size(), 1u);
    // A file that cannot be used is still listed, marked and without a score; pressing its button
    // is what tells the reason.
    EXPECT_EQ(b.Text("CanvasSaveList/Content/SaveRow/TextProblem"), "Cannot be imported");
    EXPECT_EQ(b.Text("CanvasSaveList/Content/SaveRow/TextScore"), "");
    b.Press("CanvasSaveList/Content/SaveRow/Button");
    b.ExpectRefused(c.message, rows);
    b.Press("CanvasSaveList/ButtonRtn");
  }
}

TEST(SavedGames, ARestoreAsksFirstAndRestartsThePlayScreenOnTheBackup) {
  Device d("zh_CN");
  d.Seed(500, 3);
  std::string error;
  // Taken while the store holds 500 and level 3. The lines after it move the game on to 900 and
  // level 9, so the row's figures show whether they come from the backup or from the current game.
  // An empty result means that no copy was made.
  ASSERT_FALSE(d.backups->Take(std::time(nullptr), error).empty()) << error;
  d.store->SetString("SCORE", "900");
  d.store->SetInt("LEVEL_VELKA", 9);
  ASSERT_TRUE(d.store->Flush());
  d.Start();
  d.Frames(2);
  const std::vector<std::string> current = d.Rows();
  d.Press("ButtonConfig");
  d.Press("CanvasConfig/ButtonBackups");
  ASSERT_EQ(d.saves().entries().size(), 1u);
  EXPECT_EQ(d.Text("CanvasSaveList/Content/SaveRow/TextScore"), "P：500");
  EXPECT_EQ(d.Text("CanvasSaveList/Content/SaveRow/TextChara"), "贝尔卡 Lv.3");
  EXPECT_EQ(d.Text("CanvasSaveList/Content/SaveRow/Button/Text"), "恢复");
  // "No" leaves everything as it was.
  d.Press("CanvasSaveList/Content/SaveRow/Button");
  ASSERT_TRUE(d.Active("CanvasSaveConfirm"));
  d.Press("CanvasSaveConfirm/ButtonNo");
  EXPECT_FALSE(d.Active("CanvasSaveConfirm"));
  // "No" neither touches the store nor leaves an extra copy behind: the backup of the replaced
  // game is made only on "Yes".
  EXPECT_EQ(d.Rows(), current);
  EXPECT_EQ(d.backups->List().size(), 1u);
  // "Yes" restores, keeps the game it replaced, and restarts the play screen.
  d.Press("CanvasSaveList/Content/SaveRow/Button");
  d.Press("CanvasSaveConfirm/ButtonYes");
  EXPECT_EQ(d.store->GetString("SCORE", ""), "500");
  ASSERT_EQ(d.backups->List().size(), 2u);
  // The list puts the newest first, so entry 0 is the game just replaced and the restored backup
  // has moved to entry 1.
  EXPECT_EQ(RowsOf(d.backups->List()[0].path), current);
  d.Frames(2);
  EXPECT_EQ(d.Text("CanvasGame/TextScore"), "P：500");
  EXPECT_FALSE(d.Active("CanvasSaveList"));
  EXPECT_NE(d.Text("CanvasNotice/TextNotice").find("已恢复"), std::string::npos);
}

// The plain fixture binds no backups, so the panel has to say so instead of showing an empty list.
// No locale is set here, and the text comes in Japanese.
TEST(SavedGames, WithoutAFolderForBackupsNothingIsReplaced) {
  GameFixture g;
  g.SeedPlayedGame(300);
  g.SetNetworkTime(kSt);
  g.Start();
  g.Press("ButtonConfig");
  g.Press("CanvasConfig/ButtonBackups");
  EXPECT_EQ(g.Text("CanvasSaveList/TextEmpty"), "ローカルバックアップは使えません。");
}

TEST(SavedGames, OneCopyALocalDayWhileTheGameStaysOpen) {
  Device d;
  d.Seed(10, 1);
  // The waits walk over midnight: 40 s lead to 23:58:30 + 40 = 23:59:10, still the first day; 60
  // more to 00:00:10, when one copy is due; 120 more to 00:02:10, the same day, so no second one.
  d.SetNetworkTime(kSt - 90);  // 23:58:30 in Japan
  d.Start();
  d.Wait(40);
  EXPECT_TRUE(d.backups->List().empty()) << "the start's own copy covers its day";
  d.Wait(60);  // past midnight
  EXPECT_EQ(d.backups->List().size(), 1u);
  d.Wait(120);
  EXPECT_EQ(d.backups->List().size(), 1u);
  // The day last covered is kept with the app and counted in the player's local time: at this
  // moment it is still 2023-12-31 in UTC.
  EXPECT_EQ(d.app->Shared<BackupDay>().day, "20240101");
}

// In a browser the player's files are the browser's: an export is a
// download, an import a file the player picks, checked and asked about as
// any other.
struct Browser : Device {
  platform::RecordingPlayerFiles files;
  explicit Browser(const char* locale = "en_US") : Device(locale) { Services(*app).files = &files; }
  // Device::Restart binds only the store and the backups to the new app, so the browser's files
  // have to be set again. That happens after the start, so nothing done during the start sees
  // them.
  void Restart() {
    Device::Restart();
    Services(*app).files = &files;
  }
  // What the page does with the file the player picked: it lands in the
  // page's memory under the player's name for it.
  void Pick(const std::string& name, const std::string& bytes) {
    const fs::path folder = fs::path(dir) / "picked";
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << bytes;
    std::string shown;
    // Empty also for a file that turns out to be no save, such as notes.json below: that refusal
    // reaches the player as a notice and not through this result.
    ASSERT_EQ(AskPickedImport(*app, name, (folder / name).string(), bytes.size(), "", shown), "");
  }
};

TEST(SavedGames, InABrowserAnExportIsADownloadThatImportsThroughThePicker) {
  Browser a;
  a.Seed(424242, 33);
  a.store->SetInt("LEVEL_KITSUNEBI", 80);
  a.Start();
  a.Frames(2);
  a.Press("ButtonConfig");
  a.Press("CanvasConfig/ButtonExport");
  ASSERT_EQ(a.files.offered.size(), 1u);
  const platform::RecordingPlayerFiles::Offered file = a.files.offered[0];
  EXPECT_EQ(file.type, "application/json");
  // The date and time in the name depend on the clock, so only the length and the fixed beginning
  // are compared.
  EXPECT_EQ(file.name.size(), std::string("orbshrine-save-20240101-000000.json").size()) << file.name;
  EXPECT_EQ(file.name.rfind("orbshrine-save-", 0), 0u) << file.name;
  EXPECT_FALSE(fs::exists(a.ExportFolder())) << "nothing is written where the player cannot reach it";
  const std::string told = a.Text("CanvasNotice/TextNotice");
  EXPECT_EQ(told, "Your saved game was handed to the browser as the download\n" + file.name +
                      "\nKeep the file, or import it in another browser or on another device.");
  const ImportedSave doc = ParseSaveDocument(file.bytes);
  ASSERT_TRUE(doc.ok()) << doc.detail;
  const std::vector<std::string> exported = a.Rows();

  Browser b("ja_JP");
  b.Seed(5, 1);
  b.Start();
  b.Frames(2);
  const std::vector<std::string> bsOwn = b.Rows();
  b.Press("ButtonConfig");
  b.Press("CanvasConfig/ButtonImport");
  ASSERT_EQ(b.files.picks.size(), 1u);
  // The picker is asked for JSON files and told the same size limit that the parser applies.
  EXPECT_EQ(b.files.picks[0], (std::pair<std::string, uint64_t>{".json,application/json", kLargestSaveFile}));
  EXPECT_FALSE(b.Active("CanvasSaveList")) << "the browser's picker shows the files, not a list of the game's";
  // There is no list to choose from here: a picked file that can be used goes straight to the
  // question.
  b.Pick(file.name, file.bytes);
  ASSERT_TRUE(b.Active("CanvasSaveConfirm"));
  EXPECT_NE(b.Text("CanvasSaveConfirm/TextConfirm").find("P：424,242"), std::string::npos);
  b.ImportAndRestart(exported, bsOwn, "P：424,242");
}

TEST(SavedGames, InABrowserAPickedFileThatCannotBeUsedChangesNothing) {
  Browser b;
  b.Seed(77, 2);
  b.Start();
  b.Frames(2);
  const std::vector<std::string> rows = b.Rows();
  struct Case {
    const char* what;
    std::function<void()> pick;
    const char* message;
  };
  const Case cases[] = {
      {"not a save", [&] { b.Pick("notes.json", "{\"shopping\": [\"rice\"]}"); }, "not a saved game of Orb Shrine"},
      {"too large to be read",
       [&] {
         std::string shown;
         // Only the name and the size of 3 MiB are given, with no path, so the refusal has to come
         // from the size before anything is read.
         AskPickedImport(*b.app, "movie.json", "", 3u << 20, "", shown);
       },
       "too large"},
      {"unreadable",
       [&] {
         std::string shown;
         // The page reports that reading failed. This has to win over the size of 10, which by
         // itself would be acceptable.
         AskPickedImport(*b.app, "gone.json", "", 10, "NotReadableError: the file went away", shown);
       },
       "cannot be opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b.Press("ButtonConfig");
    b.Press("CanvasConfig/ButtonImport");
    c.pick();
    b.ExpectRefused(c.message, rows);
    // Only the settings panel is open, as no list was shown; it is closed so that the next case
    // can open it again.
    b.Press("CanvasConfig/ButtonRtn");
  }
  // A browser that opens no picker (or hands over no file) says so.
  b.files.refusal = "the page cannot open a file picker";
  b.Press("ButtonConfig");
  b.Press("CanvasConfig/ButtonImport");
  EXPECT_NE(b.Text("CanvasNotice/TextNotice").find("No file can be chosen in this browser (the page cannot open a file picker)."),
            std::string::npos);
  b.Press("ButtonNoticeOk");
  b.Press("CanvasConfig/ButtonExport");
  EXPECT_EQ(b.Text("CanvasNotice/TextNotice"), "The saved game could not be exported: the page cannot open a file picker");
}

// The browser decides how long it keeps the game; the settings panel says
// what it decided, and again when the answer comes while the panel is open.
TEST(SavedGames, TheSettingsPanelSaysHowLongTheBrowserKeepsTheGame) {
  Browser b("zh_CN");
  b.Seed(10, 1);
  b.Start();
  b.Frames(2);
  b.Press("ButtonConfig");
  b.Frames(1);
  auto shown = [&] { return b.Active("TextKeeping"); };
  EXPECT_FALSE(shown()) << "a game on the device's own disk needs no word";
  // No frame runs before the check, so the call itself must bring an open panel up to date.
  SetSaveKeeping(*b.app, SaveKeeping::MayBeCleared);
  EXPECT_TRUE(shown());
  EXPECT_EQ(b.Text("CanvasConfig/TextKeeping"), "空间不足时浏览器可能会清除");
  SetSaveKeeping(*b.app, SaveKeeping::Kept);
  EXPECT_EQ(b.Text("CanvasConfig/TextKeeping"), "浏览器会一直保留");
  // A restarted play screen shows it from the start.
  b.Restart();
  // Set directly and not through SetSaveKeeping, so nothing is announced to a panel: it has to
  // read the state by itself when it is shown.
  Services(*b.app).keeping = SaveKeeping::NotSaved;
  b.Frames(2);
  b.Press("ButtonConfig");
  b.Frames(1);
  EXPECT_EQ(b.Text("CanvasConfig/TextKeeping"), "未保存在此浏览器中");
}

TEST(SavedGames, ABrowserThatSavesNothingOffersNoBackups) {
  GameFixture g;
  g.SeedPlayedGame(300);
  g.SetNetworkTime(kSt);
  // Like the fixture without backups above, but the reason differs: the panel must name the
  // browser that saves nothing, not just say that backups are unavailable.
  Services(*g.app).keeping = SaveKeeping::NotSaved;
  g.device.locale = "en_US";
  g.Start();
  g.Press("ButtonConfig");
  g.Press("CanvasConfig/ButtonBackups");
  EXPECT_EQ(g.Text("CanvasSaveList/TextEmpty"), "This browser is not saving the game, so it keeps no local backups either.");
}

}  // namespace
}  // namespace orb
