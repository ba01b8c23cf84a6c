/*
 * Collects content problems as readable lines instead of stopping at the first fault.
 * CheckGameData parses the embedded roster and ability texts into a CharaContent, adds the figure
 * and tutorial problems, compares the embedded texts with their copies on disk, and then checks
 * the facility tables. Picture paths come last, because many of them are taken from the parsed
 * roster rows. The checks append to one shared vector, so the order of the calls is the order of
 * the report.
 */
#include "data/check_data.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include "data/chara.h"
#include "data/content.h"
#include "data/facility.h"
#include "data/lang.h"
#include "data/tutorial_lines.h"
#include "data/tutorial_steps.h"
#include "platform/embedded.h"

namespace orb {

namespace {

namespace fs = std::filesystem;

std::string At(const std::string& file, int line, const std::string& message) {
  return file + ":" + std::to_string(line) + ": " + message;
}

// A data file edited after the build is not what the game runs: say so,
// at the first line that differs.
void CompareWithDisk(const std::string& assetDir, const char* file, std::string_view built,
                     std::vector<std::string>& out) {
  // Binary mode keeps line endings as they are, so a CRLF copy on disk counts as different from an
  // LF copy in the game. A file that cannot be opened is skipped without a problem.
  std::ifstream in(fs::path(assetDir) / file, std::ios::binary);
  if (!in) return;
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string disk = ss.str();
  if (disk == built) return;
  int line = 1;
  for (size_t i = 0; i < disk.size() && i < built.size() && disk[i] == built[i]; ++i)
    if (disk[i] == '\n') ++line;
  out.push_back(At(file, line, "differs from the copy built into the game; rebuild to ship this file"));
}

void CheckTables(std::vector<std::string>& out) {
  const std::string src = "facilities";
  const auto& cat = CmnFacility::Catalogue();
  int64_t prodAll = 0;
  for (int f = 0; f < kFacilityCount; ++f) {
    const auto& info = cat[static_cast<size_t>(f)];
    const auto& cost = CmnCostTable::ByIndex(f);
    const auto& prod = CmnProdTable::ByIndex(f);
    // The place in the catalogue serves as the line number, counted from 1, so index 0 is reported
    // as facilities:1.
    const int line = f + 1;
    // The price array has to reach index kFacilityMaxLevel + 1, where -1 marks the end. That
    // marker lies outside the growth check below.
    if (cost[0] != 0 || cost[1] != info.firstPrice || cost[kFacilityMaxLevel + 1] != -1)
      out.push_back(At(src, line, std::string(info.key) + ": price table must start 0, first price and end -1"));
    // Starts at 2 because entry 1 was already compared with firstPrice. Equal neighbours are a
    // fault too, and the break limits each facility to one growth message.
    for (size_t n = 2; n <= kFacilityMaxLevel; ++n)
      if (cost[n] <= cost[n - 1]) {
        out.push_back(At(src, line, std::string(info.key) + ": price " + std::to_string(n) + " does not grow"));
        break;
      }
    if (prod[0] != 0) out.push_back(At(src, line, std::string(info.key) + ": production at level 0 must be 0"));
    // Starts at 1, so with 0 at level 0 the first level must already produce something.
    for (size_t n = 1; n <= kFacilityMaxLevel; ++n)
      if (prod[n] <= prod[n - 1]) {
        out.push_back(At(src, line, std::string(info.key) + ": production " + std::to_string(n) + " does not grow"));
        break;
      }
    // Added up in 64 bits so the total cannot wrap before it is compared with INT32_MAX.
    prodAll += prod[kFacilityMaxLevel];
    const auto it = CmnFacility::mapDispFcltLv().find(info.key);
    if (it == CmnFacility::mapDispFcltLv().end() || it->second.empty()) {
      out.push_back(At(src, line, std::string(info.key) + ": no play-screen picture thresholds"));
    } else {
      const auto& lv = it->second;
      // Thresholds must rise strictly: 1, 20, 20 is reported at the third entry.
      for (size_t i = 0; i < lv.size(); ++i)
        if (lv[i] < 1 || lv[i] > kFacilityMaxLevel || (i > 0 && lv[i] <= lv[i - 1])) {
          out.push_back(At(src, line, std::string(info.key) + ": picture thresholds must rise within 1..100"));
          break;
        }
    }
  }
  // The points of one orb of each kind are added up in 32 bits.
  if (prodAll > INT32_MAX) out.push_back(At(src, kFacilityCount, "production at level 100 overflows 32 bits"));
}

struct PictureRef {
  std::string source;
  int line;
  std::string path;
};

void CheckPictures(const std::string& assetDir, const std::vector<PictureRef>& refs, std::vector<std::string>& out) {
  std::set<std::string> seen;
  for (const PictureRef& r : refs) {
    // A path named by several sources is looked up once and reported at the first of them.
    if (!seen.insert(r.path).second) continue;
    const fs::path base = fs::path(assetDir) / r.path;
    std::error_code ec;
    // The error_code overloads give false instead of throwing, so an unreadable path counts as not
    // found. The suffix is appended to the string, which keeps any dot already in the name.
    if (fs::is_regular_file(base.string() + ".svg", ec) || fs::is_regular_file(base.string() + ".png", ec))
      continue;
    out.push_back(At(r.source, r.line, "picture " + r.path + " not found (no " + r.path + ".svg or .png in " +
                                           assetDir + ")"));
  }
}

}  // namespace

std::string AssetFolderProblem(const std::string& assetDir) {
  std::error_code ec;
  const fs::file_status st = fs::status(assetDir, ec);
  // The reason comes from the system when it gives an error, otherwise it is plain "not found".
  if (ec || !fs::exists(st)) return assetDir + ": cannot read the asset folder (" + (ec ? ec.message() : "not found") + ")";
  if (!fs::is_directory(st)) return assetDir + ": the asset folder is not a folder";
  // Opening the folder shows whether it can be listed; the status call above can succeed without
  // that permission.
  fs::directory_iterator it(assetDir, ec);
  if (ec) return assetDir + ": cannot read the asset folder (" + ec.message() + ")";
  return "";
}

std::vector<std::string> CheckGameData(const std::string& assetDir) {
  std::vector<std::string> out;
  const std::string_view rosterText = assets::Find(kRosterFile).value_or(std::string_view{});
  const std::string_view abilitiesText = assets::Find(kAbilitiesFile).value_or(std::string_view{});
  const CharaContent content = ReadCharaContent(rosterText, abilitiesText);
  out = content.problems;
  for (std::string& p : CheckAbilityFigures(content)) out.push_back(std::move(p));
  CompareWithDisk(assetDir, kRosterFile, rosterText, out);
  CompareWithDisk(assetDir, kAbilitiesFile, abilitiesText, out);
  for (const std::string& p : CmnTutorial::ContentProblems()) out.push_back(p);
  CompareWithDisk(assetDir, kTutorialLinesFile, assets::Find(kTutorialLinesFile).value_or(std::string_view{}), out);
  for (const std::string& p : TutorialStepProblems()) out.push_back(p);
  CompareWithDisk(assetDir, kTutorialStepsFile, assets::Find(kTutorialStepsFile).value_or(std::string_view{}), out);
  CheckTables(out);

  std::vector<PictureRef> pictures;
  for (size_t r = 0; r < content.roster.rowCount(); ++r) {
    const std::string img = content.roster.Cell(r, CmnChara::COL_IMG_NAME);
    // rosterLines runs parallel to the table rows, so the same index gives the line to report.
    pictures.push_back({kRosterFile, content.rosterLines[r], img});
    pictures.push_back({kRosterFile, content.rosterLines[r], img + CmnChara::_SUF_NULL});
  }
  pictures.push_back({"characters", 1, CmnChara::IMG_NULL});
  for (int f = 0; f < kFacilityCount; ++f)
    pictures.push_back({"facilities", f + 1, CmnFacility::Catalogue()[static_cast<size_t>(f)].listPicture});
  for (int k = 0; k < kOrbKindCount; ++k) pictures.push_back({"orb kinds", k + 1, OrbKindPicture(static_cast<ORB_KIND>(k))});
  int line = 1;
  for (Language lang : {Language::jp, Language::en}) {
    pictures.push_back({"texts", line++, CmnLang::ImgBtnOrderLevel(lang)});
    pictures.push_back({"texts", line++, CmnLang::ImgBtnStandard(lang)});
  }
  CheckPictures(assetDir, pictures, out);
  return out;
}

}  // namespace orb
