/*
 * Tells the player about saved data that was set aside, and warns while progress cannot be saved.
 * Start and each Update gather waiting messages from GameServices and the prefs into one notice
 * box, then empty the service fields so that nothing is told twice. File paths are kept in paths_
 * for the copy button until the box closes. The save warning is a separate node that follows
 * saveProblem(). NextWake tests the same conditions without consuming anything, and
 * StartRefusalText stands apart, only building a text from its arguments.
 */
#include "scenes/startup_notice.h"

#include <vector>

#include "core/services.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene_loader.h"
#include "platform/data_dir.h"
#include "platform/device.h"
#include "platform/prefs.h"
#include "platform/sqlite_prefs.h"

namespace orb {

namespace {

// Lists each key once, in the order found, however many of its values were set aside.
std::string ValuesSetAside(Language lang, const std::vector<platform::SetAsideValue>& values) {
  std::string keys;
  for (const auto& v : values) {
    // The search includes the quotes, so "hp" is not taken for listed because "hpMax" is. Keys hp,
    // hp, hpMax give "hp", "hpMax".
    if (keys.find("\"" + v.key + "\"") != std::string::npos) continue;
    // The second pair of parentheses makes a std::string first; without it the line would try to
    // add two character pointers, which does not compile.
    keys += (keys.empty() ? "" : ", ") + ("\"" + v.key + "\"");
  }
  return SelectText(lang,
                    "Some saved values could not be read: " + keys +
                        ".\nThey were kept aside in the saved data, and the game goes on with their starting values.",
                    "読み込めない保存値がありました：" + keys + "\n元の値は保存データ内に保管し、初期値で続けます。",
                    "部分存档数值无法读取：" + keys + "\n原值已保存在存档中，游戏将以初始值继续。");
}

// Any problem other than DiskFull gets the general text. ShowSaveProblem does not ask for a text
// when the problem is None.
std::string SaveProblemText(Language lang, platform::SaveProblem p) {
  if (p == platform::SaveProblem::DiskFull)
    return SelectText(lang, "The disk is full: progress cannot be saved until space is freed.",
                      "ディスクに空きがないため、空きができるまで進行状況を保存できません。",
                      "磁盘已满：释放空间之前无法保存进度。");
  return SelectText(lang, "Progress cannot be saved right now; the game keeps trying.",
                    "現在、進行状況を保存できません。保存を再試行しています。", "目前无法保存进度，游戏会继续重试。");
}

}  // namespace

// The text mentions only the folder; the full path goes into paths_ and is shown apart from it,
// where it can be copied.
std::string StartupNotice::MesSaveSetAside(Language lang) {
  return SelectText(lang,
                    "Your saved game could not be read, so a new game has started. The old save was not deleted: it "
                    "is kept in the game's data folder, under a name with the date it was set aside.",
                    "保存データを読み込めなかったため、新しいゲームを始めました。元のデータは消さずに、"
                    "ゲームのデータフォルダに日付を付けた名前で残してあります。",
                    "无法读取存档，已开始新游戏。原存档没有删除，已加上日期改名，保存在游戏的数据文件夹中。");
}

std::string StartupNotice::MesJournalSetAside(Language lang) {
  return SelectText(lang,
                    "A journal file beside your saved game did not belong to it. It was kept in the game's data "
                    "folder under a name with the date; your saved game was not changed.",
                    "保存データに属さないジャーナルファイルがあったため、ゲームのデータフォルダに日付を付けた名前で"
                    "残しました。保存データは変更していません。",
                    "存档旁有一个不属于它的日志文件，已加上日期改名，保存在游戏的数据文件夹中。存档未被更改。");
}

std::string StartupNotice::MesPathCopied(Language lang) { return SelectText(lang, "Copied", "コピーしました", "已复制"); }

std::string StartupNotice::MesCopyFailed(Language lang) {
  return SelectText(lang, "Cannot copy", "コピーできません", "无法复制");
}

// Each of these pointers is tested before use in the code below, so a notice without a path row,
// copy button or warning still works with the parts it has.
void StartupNotice::Configure(engine::Fields& f) {
  f.Ref("canvasNotice", canvasNotice);
  f.Ref("textNotice", textNotice);
  f.Ref("pathBox", pathBox, false);
  f.Ref("textPath", textPath, false);
  f.Ref("buttonCopy", buttonCopy, false);
  f.Ref("textCopy", textCopy, false);
  f.Ref("saveWarning", saveWarning, false);
  f.Ref("textSaveWarning", textSaveWarning, false);
}

void StartupNotice::Start() {
  // The caption has to be read before CopyPath can overwrite it with its result; ShowPaths puts it
  // back from this copy.
  if (textCopy && textCopy->text) copyCaption_ = textCopy->text->text;
  ShowPaths(false);
  TellWhatWasSetAside();
  ShowSaveProblem();
}

void StartupNotice::Update() {
  // The notice box also carries other messages once this one is closed.
  if (!paths_.empty() && canvasNotice && !canvasNotice->activeSelf()) {
    // Emptying paths_ makes this block run once for each closing, and ends the `closed` condition
    // in NextWake.
    paths_.clear();
    ShowPaths(false);
  }
  // Values are found unreadable when a screen first reads them, not only at start.
  TellWhatWasSetAside();
  ShowSaveProblem();
}

// Also resets the copy button's caption, so "Copied" from an earlier press does not stay beside
// new paths. An empty copyCaption_ means no caption was read, and the text is left alone.
void StartupNotice::ShowPaths(bool show) {
  if (textPath) textPath->Text().text = show ? paths_ : std::string();
  if (pathBox) pathBox->SetActive(show);
  if (buttonCopy) buttonCopy->SetActive(show);
  if (textCopy && !copyCaption_.empty()) textCopy->Text().text = copyCaption_;
}

void StartupNotice::Handlers(engine::TypeRegistration<StartupNotice>& on) {
  on.On("CopyPath", &StartupNotice::CopyPath);
}

// Copies all paths at once, one per line. No paths, no device and a failed copy all end in the
// same "Cannot copy" caption.
void StartupNotice::CopyPath() {
  GameServices& sv = Services(app());
  const bool copied = !paths_.empty() && sv.device && sv.device->CopyToClipboard(paths_);
  const Language lang = app().Shared<LangState>().language;
  if (textCopy) textCopy->Text().text = copied ? MesPathCopied(lang) : MesCopyFailed(lang);
}

// Answers `now` while Update has something to do and kNever otherwise.
double StartupNotice::NextWake(double now) const {
  const GameServices& sv = Services(app());
  if (!sv.prefs) return kNever;
  // Must stay in step with TellWhatWasSetAside and ShowSaveProblem: a new source of messages added
  // there but not here could wait unseen until something else wakes the game. HasSetAsideToTell is
  // asked here because TakeSetAside belongs to the telling itself.
  const bool tell = !sv.setAsideSaveFile.empty() || !sv.setAsideJournalFile.empty() || sv.prefs->HasSetAsideToTell() ||
                    !sv.pendingNotice.empty() || static_cast<int>(sv.prefs->saveProblem()) != shownProblem_;
  // The paths go with the box once it is closed.
  const bool closed = !paths_.empty() && canvasNotice && !canvasNotice->activeSelf();
  return tell || closed ? now : kNever;
}

// The test for a pending load comes before anything is taken or cleared, so the next scene's
// notice finds every message still there.
void StartupNotice::TellWhatWasSetAside() {
  GameServices& sv = Services(app());
  // A scene that is about to be replaced (a first start going to the
  // tutorial) leaves the notice to the next one.
  if (app().HasPendingLoad() || !sv.prefs) return;
  const Language lang = app().Shared<LangState>().language;
  std::vector<std::string> parts, files;
  if (!sv.setAsideSaveFile.empty()) {
    parts.push_back(MesSaveSetAside(lang));
    files.push_back(platform::AbsolutePath(sv.setAsideSaveFile));
  }
  if (!sv.setAsideJournalFile.empty()) {
    parts.push_back(MesJournalSetAside(lang));
    files.push_back(platform::AbsolutePath(sv.setAsideJournalFile));
  }
  // The result is held in the if statement so that TakeSetAside is called once, and both the test
  // and the text use the same values.
  if (const auto values = sv.prefs->TakeSetAside(); !values.empty()) parts.push_back(ValuesSetAside(lang, values));
  if (!sv.pendingNotice.empty()) parts.push_back(sv.pendingNotice);
  // These fields belong to the services, not to this scene object. Left filled, they would be told
  // again on the next Update and keep NextWake answering `now`.
  sv.setAsideSaveFile.clear();
  sv.setAsideJournalFile.clear();
  sv.pendingNotice.clear();
  if (parts.empty()) return;
  // Still open from an earlier notice in this scene: add to it.
  const bool open = canvasNotice && canvasNotice->activeSelf();
  // An open box keeps its text and the new parts follow after a blank line: "A" on show and "B"
  // waiting give "A", an empty line, "B". A closed box starts from nothing, so an old message does
  // not return.
  std::string text = open && textNotice ? textNotice->Text().text : "";
  for (const std::string& p : parts) text += (text.empty() ? "" : "\n\n") + p;
  if (textNotice) textNotice->Text().text = text;
  // The paths follow the same rule as the text: kept while the box is open, dropped when a new
  // notice starts.
  if (!open) paths_.clear();
  for (const std::string& f : files) paths_ += (paths_.empty() ? "" : "\n") + f;
  // Called even when there are no paths, because the path row and copy button must then be hidden
  // for this message.
  ShowPaths(!paths_.empty());
  if (canvasNotice) canvasNotice->SetActive(true);
}

// Acts only when the problem differs from the one last shown, so calling it on every Update does
// not rewrite the text each time.
void StartupNotice::ShowSaveProblem() {
  const GameServices& sv = Services(app());
  if (!sv.prefs) return;
  const platform::SaveProblem p = sv.prefs->saveProblem();
  if (static_cast<int>(p) == shownProblem_) return;
  // NextWake compares against this field too; without the update it would go on answering `now`
  // for as long as the problem lasts.
  shownProblem_ = static_cast<int>(p);
  // When the problem is over the old text stays in place and only the node is hidden, by the line
  // below.
  if (textSaveWarning && p != platform::SaveProblem::None)
    textSaveWarning->Text().text = SaveProblemText(app().Shared<LangState>().language, p);
  if (saveWarning) saveWarning->SetActive(p != platform::SaveProblem::None);
}

// What `detail` holds depends on `kind`: a process for InUse, a format for Newer, and a reason for
// NoFolder and the general text at the end. ReadOnly and DiskFull do not use it, and NoFolder does
// not use `folder`.
std::string StartRefusalText(Language lang, platform::OpenRefusal kind, const std::string& folder,
                             const std::string& detail) {
  using platform::OpenRefusal;
  switch (kind) {
    case OpenRefusal::InUse: {
      // The process is optional: "412" gives " (process 412)" and an empty detail gives nothing.
      // Each language's piece brings its own leading space or punctuation, so the sentence reads
      // whole either way.
      const std::string pidEn = detail.empty() ? "" : " (process " + detail + ")";
      const std::string pidJp = detail.empty() ? "" : "、プロセス " + detail;
      const std::string pidCs = detail.empty() ? "" : "，进程 " + detail;
      return SelectText(lang,
                        "Orb Shrine is already running with the saved data in " + folder + pidEn +
                            ".\nClose the other copy and start the game again.",
                        "Orb Shrineはすでに起動しています（データフォルダ：" + folder + pidJp +
                            "）。\nもう一方を終了してから、もう一度起動してください。",
                        "Orb Shrine 已在运行（数据文件夹：" + folder + pidCs + "）。\n请关闭另一个程序后重新启动游戏。");
    }
    case OpenRefusal::NoFolder:
      return SelectText(lang, "The game cannot keep its saved data: " + detail + ".",
                        "保存データの場所を用意できません：" + detail, "无法保存游戏数据：" + detail);
    case OpenRefusal::ReadOnly:
      return SelectText(lang,
                        "The saved data in " + folder +
                            " cannot be written (the folder or the file is read-only).\nAllow writing there, or start "
                            "the game with another --data-dir.",
                        folder + " の保存データに書き込めません（読み取り専用です）。\n書き込みを許可するか、別の "
                                 "--data-dir で起動してください。",
                        "无法写入 " + folder + " 中的存档（只读）。\n请允许写入，或使用其他 --data-dir 启动游戏。");
    case OpenRefusal::DiskFull:
      return SelectText(lang,
                        "The disk that holds " + folder +
                            " is full, so the saved data cannot be opened.\nFree some space and start the game again.",
                        folder + " のディスクに空きがないため、保存データを開けません。\n空き容量を確保してから、もう一度"
                                 "起動してください。",
                        folder + " 所在的磁盘已满，无法打开存档。\n请释放空间后重新启动游戏。");
    case OpenRefusal::Newer:
      return SelectText(lang,
                        "The saved data in " + folder + " was written by a newer version of Orb Shrine (format " +
                            detail + ").\nUpdate the game to continue.",
                        folder + " の保存データは新しいバージョンのOrb Shrineで保存されています（形式 " + detail +
                            "）。\nゲームを更新してください。",
                        folder + " 中的存档由更新版本的 Orb Shrine 保存（格式 " + detail + "）。\n请更新游戏后继续。");
    // Both leave the switch for the general text below. With no default label, a compiler that
    // checks enum switches can point out a newly added kind that has no case.
    case OpenRefusal::None:
    case OpenRefusal::Unusable:
      break;
  }
  return SelectText(lang, "The saved data in " + folder + " cannot be opened: " + detail + ".",
                    folder + " の保存データを開けません：" + detail, "无法打开 " + folder + " 中的存档：" + detail);
}

}  // namespace orb
