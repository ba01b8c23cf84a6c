/*
 * Lets the player replace the current game with a local backup or a save file, and export the
 * current game as a document. ShowBackups and ShowImports fill entries_, and Fill builds rows from
 * it; a row's button calls Choose, which refuses an unusable entry or asks for confirmation, and
 * Yes then replaces the game and reloads the scene. A file picked in the browser or given by path
 * skips the list and goes to Choose as a single entry. The steps share mode_, which says what kind
 * of entries these are, and pending_, the index waiting for an answer. Export stands apart and
 * uses neither.
 */
#include "settings/saved_games.h"

#include <algorithm>
#include <ctime>

#include "core/game_manager.h"
#include "core/services.h"
#include "data/lang.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/scene_loader.h"
#include "platform/device.h"
#include "platform/local_backups.h"
#include "platform/log.h"
#include "platform/player_files.h"
#include "platform/prefs.h"
#include "platform/save_folder.h"

namespace orb {

using engine::Node;

namespace {

// Ignores a null node, so Fill can pass on whatever FindDescendant returned.
void SetText(Node* n, const std::string& s) {
  if (n) n->Text().text = s;
}

std::string LocalStamp(std::time_t t, const char* format) {
  std::tm tm{};
  localtime_r(&t, &tm);
  // Room for 39 characters and the terminator; the longest format used here gives 19. A longer
  // format must still fit, because strftime leaves the buffer's contents unspecified when the
  // result does not.
  char buf[40];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

// Added to the messages of refusals and failures. It belongs only on paths that end before the
// game has been replaced.
std::string Unchanged(Language lang) {
  return SelectText(lang, "Your current game was not changed.", "いまのゲームは変更されていません。",
                    "当前游戏未被更改。");
}

// A date a file claims for itself, kept short enough for its row.
std::string ShownDate(const std::string& stamp) {
  std::string s = SaveDateText(stamp);
  if (s.size() > 32) s = s.substr(0, 32);
  return s;
}

}  // namespace

void SavedGames::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasList", canvasList);
  f.ChildOf(canvasList, "TextTitle", textTitle);
  f.ChildOf(canvasList, "TextNote", textNote);
  f.ChildOf(canvasList, "TextEmpty", textEmpty);
  f.ChildOf(canvasList, "Content", content);
  f.Tmpl("rowTemplate", rowTemplate);
  f.Value("rowHeight", rowHeight);
  // Fill looks these parts up by name in each new row, so renaming one means changing the scene's
  // template, this list and Fill together.
  f.Needs(rowTemplate, "TextDate");
  f.Needs(rowTemplate, "TextScore");
  f.Needs(rowTemplate, "TextChara");
  f.Needs(rowTemplate, "TextProblem");
  f.Needs(rowTemplate, "Button/Text");
  f.Ref("canvasConfirm", canvasConfirm);
  f.ChildOf(canvasConfirm, "TextConfirm", textConfirm);
  f.Ref("canvasNotice", canvasNotice);
  f.ChildOf(canvasNotice, "TextNotice", textNotice);
}

std::string SavedGames::ExportFolder() const { return Exports().path(); }

// Export writes to the folder that ShowImports lists, so an exported file turns up there as one to
// import. Without a device the folder is placed under the current directory.
platform::SaveFolder SavedGames::Exports() const {
  const GameServices& sv = Services(app());
  return platform::SaveFolder::Within(sv.device ? sv.device->DataDir() : std::string("."), kExportFolder);
}

void SavedGames::Handlers(engine::TypeRegistration<SavedGames>& on) {
  on.On("ShowBackups", &SavedGames::ShowBackups)
      .On("ShowImports", &SavedGames::ShowImports)
      .On("Export", &SavedGames::Export)
      .On("Close", &SavedGames::Close)
      .On("Yes", &SavedGames::Yes)
      .On("No", &SavedGames::No);
}

void SavedGames::ShowBackups() {
  GameServices& sv = Services(app());
  const Language lang = app().Shared<LangState>().language;
  sv.log->Info("Local backups Button click!");
  mode_ = Mode::Backups;
  entries_.clear();
  if (sv.backups) {
    for (const platform::LocalBackups::Entry& b : sv.backups->List()) {
      Entry e;
      e.path = b.path;
      e.date = SaveDateText(b.stamp);
      // Each backup is read while the list is made. One that cannot be read still gets a row, with
      // a problem text in place of a summary, and Choose refuses it later.
      const platform::LocalBackups::Contents c = platform::LocalBackups::Read(b.path);
      if (!c.problem.empty()) {
        sv.log->Warn("local backups: " + b.name + " cannot be used: " + c.problem);
        e.problem = SelectText(lang, "Cannot be read", "読み込めません", "无法读取");
      } else {
        e.summary = SummarizeSave(c.values);
      }
      entries_.push_back(std::move(e));
    }
  }
  const int keep = sv.backups ? sv.backups->keep() : 0;
  SetText(textTitle, SelectText(lang, "Local backups", "ローカルバックアップ", "本地备份"));
  SetText(textNote,
          SelectText(lang,
                     "The last " + std::to_string(keep) + " copies of your game on this device, made at each start and once a day.",
                     "起動のたびと1日1回、この端末にゲームの写しを作っています（最新" + std::to_string(keep) + "件）。",
                     "每次启动时和每天一次在本设备上保存游戏副本（最近" + std::to_string(keep) + "份）。"));
  std::string empty = SelectText(lang, "No backups yet.", "バックアップはまだありません。", "还没有备份。");
  // These two texts apply only when there is no backup store at all; the first names the browser
  // as the reason. With a store whose list is empty, the "No backups yet" text stays.
  if (!sv.backups && sv.keeping == SaveKeeping::NotSaved)
    empty = SelectText(lang, "This browser is not saving the game, so it keeps no local backups either.",
                       "このブラウザではゲームが保存されていないため、ローカルバックアップもありません。",
                       "此浏览器没有保存游戏，因此也没有本地备份。");
  else if (!sv.backups)
    empty = SelectText(lang, "Local backups are not available.", "ローカルバックアップは使えません。", "本地备份不可用。");
  SetText(textEmpty, empty);
  Fill();
}

// Turns one file into an entry that has either a summary or a problem text. Failures are recorded
// in the entry and not reported here, so the list can show a bad file beside good ones.
SavedGames::Entry SavedGames::ReadImport(const std::string& path) const {
  const Language lang = app().Shared<LangState>().language;
  Entry e;
  e.path = path;
  // The file name stands in for the date, so a file that cannot be used is still recognisable in
  // its row. A good document replaces it with its own date below.
  e.date = platform::SaveFolder::NameOf(path);
  const platform::SaveFolder::Contents file = platform::SaveFolder::Read(path, kLargestSaveFile);
  if (file.problem == platform::SaveFolder::ReadProblem::None) {
    e.imported = ParseSaveDocument(file.bytes);
  } else {
    // The size limit keeps a reason of its own for the player; every other read problem becomes
    // CannotOpen, with the particulars in `detail`.
    e.imported.problem =
        file.problem == platform::SaveFolder::ReadProblem::TooLarge ? ImportProblem::TooLarge : ImportProblem::CannotOpen;
    e.imported.detail = file.detail;
  }
  // One test covers both ways to fail: the file could not be read, or its contents were refused by
  // the parser.
  if (e.imported.ok()) {
    e.date = ShownDate(e.imported.savedAt);
    e.summary = SummarizeSave(e.imported.values);
  } else {
    e.problem = SelectText(lang, "Cannot be imported", "読み込めません", "无法导入");
  }
  return e;
}

void SavedGames::ShowImports() {
  GameServices& sv = Services(app());
  const Language lang = app().Shared<LangState>().language;
  sv.log->Info("Import save Button click!");
  if (sv.files) {
    // The player's files are the browser's to show: its picker opens, still
    // within the tap that asked for it, and the file comes back later
    // (AskPickedImport).
    std::string error;
    // A true result only means the picker was opened. No entry exists yet, so mode_, entries_ and
    // the list canvas are left alone until AskPickedImport brings the file.
    if (!sv.files->Pick(".json,application/json", kLargestSaveFile, error)) {
      sv.log->Warn("import: no file picker: " + error);
      Tell(SelectText(lang, "No file can be chosen in this browser (" + error + ").",
                      "このブラウザではファイルを選べません（" + error + "）。", "此浏览器无法选择文件（" + error + "）。") +
           "\n" + Unchanged(lang));
    }
    return;
  }
  mode_ = Mode::Imports;
  entries_.clear();
  const platform::SaveFolder exports = Exports();
  const std::string& folder = exports.path();
  // Every file that List returns for ".json" becomes an entry, whether or not it is a saved game;
  // the wrong ones show their problem in the row.
  for (const std::string& file : exports.List(".json")) entries_.push_back(ReadImport(file));
  SetText(textTitle, SelectText(lang, "Import save", "セーブデータの読み込み", "导入存档"));
  SetText(textNote, SelectText(lang, "Saved-game files in\n" + folder, "次のフォルダのセーブデータ：\n" + folder,
                               "以下文件夹中的存档文件：\n" + folder));
  SetText(textEmpty,
          SelectText(lang, "No saved-game files there yet. Export one, or copy one from another device into this folder.",
                     "まだファイルがありません。書き出すか、別の端末のファイルをこのフォルダに置いてください。",
                     "这里还没有存档文件。请先导出，或将其他设备的存档文件复制到此文件夹。"));
  Fill();
}

// Rebuilds the rows from entries_ and shows the list. The callers set mode_, entries_ and the
// texts first; mode_ decides here whether the row buttons say restore or import.
void SavedGames::Fill() {
  const Language lang = app().Shared<LangState>().language;
  // At once, not at the end of the frame: the new rows take the same names.
  for (Node* r : rows_) scene().DestroyImmediate(r);
  rows_.clear();
  if (content) {
    for (size_t i = 0; i < entries_.size() && rowTemplate; ++i) {
      const Entry& e = entries_[i];
      Node* row = scene().Instantiate(*rowTemplate, content);
      // A row that could not be made leaves a gap, since positions follow the entry's index and
      // not the number of rows built.
      if (!row) continue;
      row->anchor = {0.5f, 1};
      row->pivot = {0.5f, 1};
      // Rows hang from the top centre of the content and go down by one height each: with a
      // rowHeight of 100, entry 2 sits at y = -200.
      row->position = {0, -rowHeight * static_cast<float>(i), 0};
      SetText(row->FindDescendant("TextDate"), e.date);
      Node* score = row->FindDescendant("TextScore");
      Node* chara = row->FindDescendant("TextChara");
      Node* problem = row->FindDescendant("TextProblem");
      // An entry with a problem has no summary, so score and character stay blank instead of
      // showing default values as if they were the player's.
      SetText(score, e.problem.empty() ? "P：" + FormatN0(e.summary.score) : "");
      SetText(chara, e.problem.empty() ? BestCharaText(e.summary, lang) : "");
      SetText(problem, e.problem);
      if (problem) problem->SetActive(!e.problem.empty());
      if (Node* b = row->FindDescendant("Button")) {
        SetText(b->FindDescendant("Text"), mode_ == Mode::Backups ? SelectText(lang, "Restore", "復元", "恢复")
                                                                  : SelectText(lang, "Import", "読み込む", "导入"));
        if (auto* rb = b->Get<SaveRowButton>()) {
          rb->list = this;
          // The index refers to entries_ as it stands now. Choose checks it again when the button
          // is pressed, because entries_ can be replaced in between.
          rb->index = static_cast<int>(i);
        }
      }
      rows_.push_back(row);
    }
    // The content is made as tall as its rows, which gives the scroll area its extent: three rows
    // of 100 make 300. An empty list gets a height of 1, not 0.
    content->size.y = std::max(1.f, rowHeight * static_cast<float>(entries_.size()));
    // Back to the top, so the position reached in a previous list does not carry over to this one.
    if (content->parent() && content->parent()->scroll) content->parent()->scroll->scrollY = 0;
  }
  if (textEmpty) textEmpty->SetActive(entries_.empty());
  if (canvasList) canvasList->SetActive(true);
}

// The text is kept in lastMessage_ even when there is no notice canvas to show it on; Ask does the
// same for questions.
void SavedGames::Tell(const std::string& text) {
  lastMessage_ = text;
  SetText(textNotice, text);
  if (canvasNotice) canvasNotice->SetActive(true);
}

void SavedGames::Ask(const std::string& text) {
  lastMessage_ = text;
  SetText(textConfirm, text);
  if (canvasConfirm) canvasConfirm->SetActive(true);
}

void SavedGames::Choose(int i) {
  if (i < 0 || i >= static_cast<int>(entries_.size())) return;
  const Language lang = app().Shared<LangState>().language;
  const Entry& e = entries_[i];
  // Cleared before any refusal below, so that a Yes after a refused choice cannot act on an entry
  // chosen earlier.
  pending_ = -1;
  if (mode_ == Mode::Backups && !e.problem.empty()) {
    Tell(SelectText(lang, "This backup cannot be read, so it cannot be restored.",
                    "このバックアップは読み込めないため、復元できません。", "此备份无法读取，无法恢复。") +
         "\n" + Unchanged(lang));
    return;
  }
  // Imports are judged by the parsed result, because the message is built from its reason; backups
  // have just the problem text.
  if (mode_ == Mode::Imports && !e.imported.ok()) {
    Services(app()).log->Warn("import: " + e.path + " refused: " + e.imported.detail);
    Tell(ImportProblemText(e.imported, lang) + "\n\n" + Unchanged(lang));
    return;
  }
  const std::string what = "P：" + FormatN0(e.summary.score) + "   " + BestCharaText(e.summary, lang);
  // Set only once the entry has passed the checks. It is the one thing that allows Yes to go on.
  pending_ = i;
  if (mode_ == Mode::Backups)
    Ask(SelectText(lang, "Restore the backup of " + e.date + "?\n" + what + "\n\nYour current game is kept as one more backup first.",
                   "このバックアップを復元しますか？\n" + e.date + "\n" + what + "\n\nいまのゲームは、先にバックアップとして残します。",
                   "要恢复这份备份吗？\n" + e.date + "\n" + what + "\n\n当前游戏会先另存为一份备份。"));
  else
    Ask(SelectText(lang, "Import the saved game of " + e.date + "?\n" + what + "\n\nYour current game is kept as a local backup first.",
                   "このセーブデータを読み込みますか？\n" + e.date + "\n" + what + "\n\nいまのゲームは、先にローカルバックアップとして残します。",
                   "要导入这份存档吗？\n" + e.date + "\n" + what + "\n\n当前游戏会先另存为本地备份。"));
}

void SavedGames::AskImport(const std::string& path) {
  mode_ = Mode::Imports;
  // The single entry replaces whatever list was there, so index 0 is the right one for Choose,
  // which then asks or refuses as it would for a row.
  entries_ = {ReadImport(path)};
  Choose(0);
}

void SavedGames::AskPickedImport(const std::string& name, const std::string& path, uint64_t size,
                                 const std::string& why) {
  const Language lang = app().Shared<LangState>().language;
  mode_ = Mode::Imports;
  Entry e;
  if (!path.empty()) {
    e = ReadImport(path);
  } else {
    // An empty path means there is no file to read, so the reason comes from the arguments: a size
    // above kLargestSaveFile gives TooLarge with the byte count, anything else CannotOpen with
    // `why`.
    e.imported.problem = size > kLargestSaveFile ? ImportProblem::TooLarge : ImportProblem::CannotOpen;
    e.imported.detail = size > kLargestSaveFile ? std::to_string(size) + " bytes" : why;
    e.problem = SelectText(lang, "Cannot be imported", "読み込めません", "无法导入");
  }
  // The path is replaced only for a refused file. A good one must keep its real path, as Yes reads
  // the file from there again.
  if (!e.imported.ok()) e.path = name;  // what the log names
  Services(app()).log->Info("import: " + name + " picked (" + std::to_string(size) + " bytes)");
  entries_ = {std::move(e)};
  Choose(0);
}

void SavedGames::No() {
  pending_ = -1;
  if (canvasConfirm) canvasConfirm->SetActive(false);
}

void SavedGames::Close() {
  if (canvasList) canvasList->SetActive(false);
}

void SavedGames::Yes() {
  GameServices& sv = Services(app());
  const Language lang = app().Shared<LangState>().language;
  if (canvasConfirm) canvasConfirm->SetActive(false);
  // Without a pending entry, for example after No or a second Yes, the question is closed and
  // nothing else happens.
  if (pending_ < 0 || pending_ >= static_cast<int>(entries_.size())) return;
  // A copy, so the rest of this method does not depend on entries_ staying unchanged.
  const Entry e = entries_[pending_];
  pending_ = -1;
  // Both ways of replacing the game go through the backup store, which is also what the question
  // relied on when it promised to keep the current game. Without it nothing is replaced.
  if (!sv.backups) {
    Tell(SelectText(lang, "Local backups are not available, so the game cannot be replaced.",
                    "ローカルバックアップが使えないため、ゲームを置き換えられません。", "本地备份不可用，无法替换游戏。") +
         "\n" + Unchanged(lang));
    return;
  }
  // One reading of the clock serves both the replacement and the notice, so the time the player is
  // told is the time given to the backup store.
  const std::time_t now = DeviceTime(sv);
  std::string error;
  bool ok;
  if (mode_ == Mode::Backups) {
    ok = sv.backups->Restore(e.path, now, error);
  } else {
    // The file is read again: it may have changed since the list was made.
    const Entry again = ReadImport(e.path);
    // A file that has vanished or gone bad since the question was asked ends here, before the
    // current game is touched.
    if (!again.imported.ok()) {
      Tell(ImportProblemText(again.imported, lang) + "\n\n" + Unchanged(lang));
      return;
    }
    ok = sv.backups->Replace(ValuesToImport(again.imported), now, error);
  }
  if (!ok) {
    sv.log->Error("saved games: " + error);
    Tell(SelectText(lang, "The game could not be replaced: " + error, "ゲームを置き換えられませんでした：" + error,
                    "无法替换游戏：" + error) +
         "\n" + Unchanged(lang));
    return;
  }
  const std::string kept = SaveDateText(LocalStamp(now, "%Y%m%d-%H%M%S"));
  // The result is left in the shared services and not shown through Tell, because the reload below
  // rebuilds this screen. It has to be set before LoadScene so that it is waiting when the new
  // scene starts.
  sv.pendingNotice =
      mode_ == Mode::Backups
          ? SelectText(lang, "The backup of " + e.date + " was restored.\nThe game it replaced was kept as the backup of " + kept + ".",
                       e.date + " のバックアップを復元しました。\n置き換えたゲームは " + kept + " のバックアップとして残しています。",
                       "已恢复 " + e.date + " 的备份。\n被替换的游戏已保存为 " + kept + " 的备份。")
          : SelectText(lang, "The saved game of " + e.date + " was imported.\nThe game it replaced was kept as the backup of " + kept + ".",
                       e.date + " のセーブデータを読み込みました。\n置き換えたゲームは " + kept + " のバックアップとして残しています。",
                       "已导入 " + e.date + " 的存档。\n被替换的游戏已保存为 " + kept + " 的备份。");
  lastMessage_ = sv.pendingNotice;
  // Every screen reads the replaced game afresh.
  app().LoadScene(0);
}

void SavedGames::Export() {
  GameServices& sv = Services(app());
  const Language lang = app().Shared<LangState>().language;
  sv.log->Info("Export save Button click!");
  const std::time_t now = DeviceTime(sv);
  const ExportedSave doc = BuildSaveDocument(*sv.prefs, LocalStamp(now, "%Y-%m-%dT%H:%M:%S"),
                                             sv.device ? sv.device->VersionText() : std::string());
  // A refused value stops the export before anything is written or offered. Values in leftOut are
  // treated more mildly: the export goes ahead and the message names them at the end.
  if (!doc.ok()) {
    std::string keys;
    for (const CopyRefusal& r : doc.refused) keys += (keys.empty() ? "" : ", ") + DescribeRefusal(r);
    sv.log->Warn("export refused: " + keys);
    Tell(SelectText(lang, "Your saved game was not exported.", "セーブデータを書き出しませんでした。", "存档未导出。") +
         "\n" + CopyRefusalText(doc.refused, lang));
    return;
  }
  const std::string stem = "orbshrine-save-" + LocalStamp(now, "%Y%m%d-%H%M%S");
  std::string error;
  std::string text;
  if (sv.files) {
    // The browser's own download: the player keeps the file wherever the
    // browser puts downloads.
    const std::string name = stem + ".json";
    if (sv.files->Offer(name, "application/json", doc.document, error)) {
      sv.log->Info("export: " + name + " handed to the browser with " + std::to_string(doc.values.size()) + " values");
      text = SelectText(lang, "Your saved game was handed to the browser as the download\n" + name +
                                  "\nKeep the file, or import it in another browser or on another device.",
                        "セーブデータをダウンロードとしてブラウザに渡しました：\n" + name +
                            "\nファイルを保管するか、別のブラウザや端末で読み込んでください。",
                        "存档已作为下载交给浏览器：\n" + name + "\n请保存该文件，或在其他浏览器或设备上导入。");
    }
  } else {
    // The path in the log and the message is the one WriteNew returned, not one rebuilt from the
    // stem, so it names the file actually written. An empty path means failure, with the reason in
    // `error`.
    if (const std::string path = Exports().WriteNew(stem, ".json", doc.document, error); !path.empty()) {
      sv.log->Info("export: " + path + " written with " + std::to_string(doc.values.size()) + " values");
      text = SelectText(lang, "Your saved game was exported to\n" + path + "\nKeep it, or copy it to another device and import it there.",
                        "セーブデータを書き出しました：\n" + path + "\n保管するか、別の端末にコピーして読み込んでください。",
                        "存档已导出到：\n" + path + "\n请妥善保存，或复制到其他设备后导入。");
    }
  }
  // `text` is filled only on success, so an empty one marks failure for both the browser download
  // and the file, and `error` then holds the reason.
  if (text.empty()) {
    sv.log->Error("export: " + error);
    Tell(SelectText(lang, "The saved game could not be exported: " + error, "セーブデータを書き出せませんでした：" + error,
                    "无法导出存档：" + error));
    return;
  }
  if (!doc.leftOut.empty()) {
    std::string keys;
    for (const std::string& k : doc.leftOut) keys += (keys.empty() ? "" : ", ") + k;
    sv.log->Warn("export: left out unreadable values of " + keys);
    text += SelectText(lang, "\n(Left out, as the game cannot read them: " + keys + ")",
                       "\n（読み込めない値は含めていません：" + keys + "）", "\n（未包含无法读取的数值：" + keys + "）");
  }
  Tell(text);
}

void SaveRowButton::Handlers(engine::TypeRegistration<SaveRowButton>& on) {
  on.On("OnClick", &SaveRowButton::OnClick);
}

void SaveRowButton::OnClick() {
  // `list` is set by Fill on each row it builds; a button without one does nothing.
  if (list) list->Choose(index);
}

}  // namespace orb
