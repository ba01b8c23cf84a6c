/*
 * Turns the stored game into a checksummed JSON document and back, and words the outcome for the
 * player. BuildSaveDocument asks ValueToCopy about each catalogue key and leaves the document
 * empty if one is refused. ParseSaveDocument goes from size to syntax, version, shape, checksum
 * and finally the single values, and stops at the first problem. Both sides meet in Checksum,
 * which hashes the document written out again, so the layout of a file does not count. A parsed
 * save goes through ValuesToImport to settle its first-play flag by what HoldsProgress finds.
 */
#include "core/save_document.h"

#include <sodium.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/encodings.h"
#include "core/keys.h"
#include "core/saved_keys.h"
#include "data/chara.h"
#include "data/facility.h"

namespace orb {

namespace {

using nlohmann::json;
using platform::PrefValue;

// A saved game the game itself made always has these.
constexpr const char* kRequiredKeys[] = {Prefs::KEY_FIRST_PLAY, keys::GameManagerKeys::KEY_SCORE};
// The closed list of top-level members. ParseSaveDocument refuses a document with any other name,
// so a member added to the export must be added here too, or the game would refuse its own files.
constexpr const char* kMembers[] = {"format", "version", "saved_at", "game_version", "values", "checksum"};
// Counted in bytes, not characters, and applied to each text value on import.
constexpr size_t kLongestValueText = 8192;

// The hash covers the compact dump, and nlohmann's default object keeps its members sorted by
// name. A file that was indented differently or had its members reordered therefore gives the same
// sum once parsed. The caller must remove "checksum" first, or the sum would depend on itself.
std::string Checksum(const json& docWithoutChecksum) {
  const std::string text = docWithoutChecksum.dump();
  if (sodium_init() < 0) return "";  // never matches a real checksum
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  static const char* kHex = "0123456789abcdef";
  std::string out = "sha256:";
  for (unsigned char b : digest) {
    // The high half of the byte goes first, so 0x3F comes out as "3f".
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// A float is widened to double, which loses nothing, so narrowing it again on import gives back
// the same float. A value that is neither int nor float must be a text, as std::get throws on
// anything else.
json ToJson(const PrefValue& v) {
  if (const auto* i = std::get_if<int32_t>(&v)) return *i;
  if (const auto* f = std::get_if<float>(&v)) return static_cast<double>(*f);
  return std::get<std::string>(v);
}

// The result's values stay empty, so a refused file never hands over the part that was read before
// the problem.
ImportedSave Refuse(ImportProblem p, std::string key = {}, std::string detail = {}) {
  ImportedSave s;
  s.problem = p;
  s.key = std::move(key);
  s.detail = std::move(detail);
  return s;
}

// A stored text as a message quotes it: a long one cut, never inside a character.
std::string ShortText(const std::string& s) {
  constexpr size_t kShown = 40;
  if (s.size() <= kShown) return s;
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to the byte that
  // starts one. With three-byte characters, index 40 lies inside the fourteenth; the cut falls to
  // 39 and thirteen whole characters remain.
  size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut) + "…";
}

// The forms other than Int and Float are kept as text, so the default covers them; a new form with
// another stored type needs its own case.
bool StoredAs(SavedForm form, const PrefValue& v) {
  switch (form) {
    case SavedForm::Int: return std::holds_alternative<int32_t>(v);
    case SavedForm::Float: return std::holds_alternative<float>(v);
    default: return std::holds_alternative<std::string>(v);
  }
}

}  // namespace

// Nothing here fails: a missing or unreadable score stays 0, and a level that is not an int is
// passed over.
SaveSummary SummarizeSave(const std::map<std::string, PrefValue>& values) {
  SaveSummary s;
  if (auto it = values.find(keys::GameManagerKeys::KEY_SCORE); it != values.end()) {
    if (const auto* t = std::get_if<std::string>(&it->second)) s.score = ParseInt64(*t).value_or(0);
    else if (const auto* i = std::get_if<int32_t>(&it->second)) s.score = *i;
  }
  // Walking the roster instead of the values means that level keys of IDs outside the roster are
  // not counted, and that row order decides ties.
  const DataTable& roster = CmnChara::tableChara();
  for (size_t r = 0; r < roster.rowCount(); ++r) {
    const std::string& id = roster.Cell(r, CmnChara::COL_ID);
    auto it = values.find(CmnChara::KEY_LEVEL_ + id);
    if (it == values.end()) continue;
    const auto* lv = std::get_if<int32_t>(&it->second);
    // bestLevel starts at 0, so a character at level 0 never becomes the best. With levels 3, 7
    // and 7 the second row is kept, as the third is not greater.
    if (lv && *lv > s.bestLevel) {
      s.bestLevel = *lv;
      s.bestChara = id;
    }
  }
  return s;
}

std::string BestCharaText(const SaveSummary& s, Language lang) {
  if (s.bestChara.empty()) return "-";
  return CmnChara::GetShortName(CmnChara::COL_ID, s.bestChara, lang) + " Lv." + std::to_string(s.bestLevel);
}

// Only the shape is tested, not the calendar: a month of 13 is rearranged like any other.
std::string SaveDateText(const std::string& stamp) {
  auto digits = [&](size_t from, size_t n) {
    if (from + n > stamp.size()) return false;
    for (size_t i = from; i < from + n; ++i)
      if (stamp[i] < '0' || stamp[i] > '9') return false;
    return true;
  };
  // An export's stamp, "2024-01-02T03:04:05".
  if (stamp.size() == 19 && digits(0, 4) && stamp[4] == '-' && digits(5, 2) && stamp[7] == '-' && digits(8, 2) &&
      stamp[10] == 'T' && digits(11, 2) && stamp[13] == ':' && digits(14, 2) && stamp[16] == ':' && digits(17, 2))
    return stamp.substr(0, 10) + " " + stamp.substr(11);
  // A local backup's stamp, "20240102-030405".
  if (stamp.size() == 15 && digits(0, 8) && stamp[8] == '-' && digits(9, 6))
    return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " + stamp.substr(9, 2) + ":" +
           stamp.substr(11, 2) + ":" + stamp.substr(13, 2);
  return stamp;
}

// Refusals are gathered over the whole catalogue before giving up, so the player can be told of
// several at once. On that return values may already be partly filled, so callers must test ok()
// first.
ExportedSave BuildSaveDocument(const platform::PrefStore& prefs, const std::string& savedAt,
                               const std::string& gameVersion) {
  ExportedSave out;
  json values = json::object();
  for (const SavedKey& k : SavedKeys()) {
    CopiedValue v = ValueToCopy(k, prefs);
    if (v.refused) out.refused.push_back(std::move(*v.refused));
    if (v.leftOut) out.leftOut.push_back(k.name);
    // No value means that the key is absent and not required, was left out, or was refused.
    if (!v.value) continue;
    // Must come before the move below, which takes the value this line reads.
    values[k.name] = ToJson(*v.value);
    out.values[k.name] = std::move(*v.value);
  }
  if (!out.refused.empty()) return out;
  json doc = {{"format", kSaveFormat},
              {"version", kSaveVersion},
              {"saved_at", savedAt},
              {"game_version", gameVersion},
              {"values", std::move(values)}};
  // Taken while doc has no "checksum" member yet, the state that ParseSaveDocument restores before
  // it compares.
  const std::string sum = Checksum(doc);
  doc["checksum"] = sum;
  out.document = doc.dump(1) + "\n";
  return out;
}

// A refusal without a stored text is named by its key alone in Japanese and Chinese, and as "a
// value of no kind" in English.
std::string CopyRefusalText(const std::vector<CopyRefusal>& refused, Language lang) {
  // A few are named; the notice has room for no more.
  constexpr size_t kNamed = 5;
  std::string en, ja, zh;
  for (size_t i = 0; i < refused.size() && i < kNamed; ++i) {
    const CopyRefusal& r = refused[i];
    const std::string v = r.stored ? "\"" + ShortText(*r.stored) + "\"" : std::string();
    en += "\n\"" + r.key + "\" holds " + (r.stored ? v : std::string("a value of no kind"));
    ja += "\n「" + r.key + "」の値" + (r.stored ? "「" + ShortText(*r.stored) + "」" : std::string());
    zh += "\n“" + r.key + "”的数值" + (r.stored ? "“" + ShortText(*r.stored) + "”" : std::string());
  }
  // Seven refusals give five named lines and then "and 2 more".
  if (refused.size() > kNamed) {
    const std::string more = std::to_string(refused.size() - kNamed);
    en += "\nand " + more + " more";
    ja += "\nほか" + more + "件";
    zh += "\n另有" + more + "项";
  }
  return SelectText(lang, "These values of your game cannot be read, so the copy would lose them:" + en,
                    "次の値を読み取れないため、写しを作るとその分が失われます：" + ja,
                    "以下数值无法读取，复制会使其丢失：" + zh);
}

std::string SealSaveDocument(std::string_view text) {
  json doc = json::parse(text, nullptr, false);
  // With exceptions off, a failed parse gives a discarded value, which is not an object. Broken
  // text therefore comes back unchanged, as does an array or a bare number.
  if (!doc.is_object()) return std::string(text);
  // An old checksum must go first, or it would be hashed into the new one.
  doc.erase("checksum");
  const std::string sum = Checksum(doc);
  doc["checksum"] = sum;
  return doc.dump(1) + "\n";
}

// The version is settled before the member list, so a file of a newer format is reported as newer
// and not as having unknown members.
ImportedSave ParseSaveDocument(std::string_view text) {
  if (text.size() > kLargestSaveFile)
    return Refuse(ImportProblem::TooLarge, {}, std::to_string(text.size()) + " bytes");
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return Refuse(ImportProblem::NotJson, {}, "not JSON");
  // contains() comes before the lookup because operator[] on a non-const document would insert a
  // missing member.
  if (!doc.is_object() || !doc.contains("format") || doc["format"] != kSaveFormat)
    return Refuse(ImportProblem::NotASave, {}, "no \"format\": \"orbshrine-save\"");
  if (!doc.contains("version")) return Refuse(ImportProblem::MissingField, "version", "no \"version\"");
  const json& version = doc["version"];
  // A version written as 1.0 or as the text "1" is not an integer to the parser and is refused
  // here.
  if (!version.is_number_integer()) return Refuse(ImportProblem::UnknownVersion, "version", "version " + version.dump());
  // The key carries the version number here instead of a member name, and ImportProblemText prints
  // it as the format.
  if (version.get<int64_t>() > kSaveVersion)
    return Refuse(ImportProblem::NewerVersion, std::to_string(version.get<int64_t>()), "a newer format");
  if (version.get<int64_t>() != kSaveVersion)
    return Refuse(ImportProblem::UnknownVersion, version.dump(), "version " + version.dump());
  // The shape first: the checksum is computed over the document written out
  // again, which must only ever be the flat document of a save.
  for (const auto& [name, member] : doc.items()) {
    bool known = false;
    for (const char* m : kMembers) known = known || name == m;
    if (!known) return Refuse(ImportProblem::NotASave, name, "an unknown member \"" + name + "\"");
    if (name != "values" && member.is_structured())
      return Refuse(ImportProblem::WrongType, name, "\"" + name + "\" is not a single value");
  }
  for (const char* m : {"saved_at", "values", "checksum"})
    if (!doc.contains(m)) return Refuse(ImportProblem::MissingField, m, std::string("no \"") + m + "\"");
  if (!doc["saved_at"].is_string()) return Refuse(ImportProblem::WrongType, "saved_at", "\"saved_at\" is not a text");
  if (!doc["checksum"].is_string()) return Refuse(ImportProblem::WrongType, "checksum", "\"checksum\" is not a text");
  const json& values = doc["values"];
  if (!values.is_object()) return Refuse(ImportProblem::WrongType, "values", "\"values\" is not an object");
  for (const auto& [key, v] : values.items())
    if (v.is_structured()) return Refuse(ImportProblem::WrongType, key, "\"" + key + "\" is not a single value");
  {
    // Works on a copy because the file's own checksum is still needed for the comparison.
    json plain = doc;
    plain.erase("checksum");
    // This comes before the values are read, so a damaged file is reported as damaged and not by
    // whichever value the damage happened to hit.
    if (Checksum(plain) != doc["checksum"].get<std::string>())
      return Refuse(ImportProblem::BadChecksum, {}, "the checksum does not match");
  }

  ImportedSave out;
  out.savedAt = doc["saved_at"].get<std::string>();
  for (const auto& [key, v] : values.items()) {
    const SavedKey* k = FindSavedKey(key);
    if (!k) return Refuse(ImportProblem::UnknownKey, key, "an unknown key \"" + key + "\"");
    PrefValue pv;
    // True for signed and unsigned numbers alike. A float key takes whole numbers too. For an int
    // key 3000000000 is out of range, for a text key it is the wrong type. A small integer in a
    // text key gets through this step and is refused by StoredAs below.
    if (v.is_number_integer()) {
      // Integers of any size arrive here; an int key takes only 32 bits.
      const bool fits = v.is_number_unsigned() ? v.get<uint64_t>() <= static_cast<uint64_t>(INT32_MAX)
                                               : v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX;
      if (k->form == SavedForm::Float) pv = static_cast<float>(v.get<double>());
      else if (!fits) return Refuse(k->form == SavedForm::Int ? ImportProblem::OutOfRange : ImportProblem::WrongType, key,
                                    "\"" + key + "\" is " + v.dump());
      else pv = static_cast<int32_t>(v.get<int64_t>());
    } else if (v.is_number_float()) {
      const double d = v.get<double>();
      if (k->form != SavedForm::Float) return Refuse(ImportProblem::WrongType, key, "\"" + key + "\" is " + v.dump());
      // A double beyond the float range must be stopped before the cast, which is undefined for
      // it. 1e39 is such a number: finite as a double, but above the largest float of about
      // 3.4e38.
      if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
        return Refuse(ImportProblem::OutOfRange, key, "\"" + key + "\" is " + v.dump());
      pv = static_cast<float>(d);
    } else if (v.is_string()) {
      if (v.get_ref<const std::string&>().size() > kLongestValueText)
        return Refuse(ImportProblem::OutOfRange, key, "\"" + key + "\" is a text too long");
      pv = v.get<std::string>();
    } else {
      // null, true and false end up here; arrays and objects were refused above.
      return Refuse(ImportProblem::WrongType, key, "\"" + key + "\" is " + std::string(v.type_name()));
    }
    if (!StoredAs(k->form, pv)) return Refuse(ImportProblem::WrongType, key, CheckSavedValue(*k, pv));
    // For a Decimal64 key the problem is told from the wording of CheckSavedValue. A score of "-5"
    // gives "outside 0 to" and counts as out of range; "12x" gives "must be" and counts as a wrong
    // type. Changing those messages changes the result here.
    if (const std::string why = CheckSavedValue(*k, pv); !why.empty()) {
      // A number outside its range; a text that is not of its form.
      const bool range = k->form == SavedForm::Int || k->form == SavedForm::Float ||
                         (k->form == SavedForm::Decimal64 && why.find("must be") == std::string::npos);
      return Refuse(range ? ImportProblem::OutOfRange : ImportProblem::WrongType, key, why);
    }
    out.values[key] = std::move(pv);
  }
  // The catalogue marks the same two keys as required, and ValueToCopy either supplies a value for
  // them or refuses the export, so an exported document has both.
  for (const char* k : kRequiredKeys)
    if (!out.values.count(k)) return Refuse(ImportProblem::MissingKey, k, std::string("no \"") + k + "\"");
  return out;
}

bool HoldsProgress(const std::map<std::string, PrefValue>& values) {
  // What first-play seeding writes: the starting score, Velka and the lantern at level 1.
  constexpr int64_t kSeededScore = 100;
  // A float or a text that is not a number counts as 0, and so never as progress.
  auto number = [](const PrefValue& v) -> int64_t {
    if (const auto* i = std::get_if<int32_t>(&v)) return *i;
    if (const auto* t = std::get_if<std::string>(&v)) return ParseInt64(*t).value_or(0);
    return 0;
  };
  for (const auto& [key, v] : values) {
    const int64_t n = number(v);
    if (key == keys::GameManagerKeys::KEY_SCORE) {
      if (n > kSeededScore) return true;
    } else if (key.rfind(CmnChara::KEY_LEVEL_, 0) == 0) {
      // Levels must be matched before the catalogue test further down. They are progress ints
      // there too, and the default character's level 1 would then count as progress.
      if (n > (key == std::string(CmnChara::KEY_LEVEL_) + CmnChara::DEFAULT_CHARA ? 1 : 0)) return true;
    } else if (key.rfind(CmnChara::KEY_LOVE_, 0) == 0 || key == keys::CmnGachaKeys::KEY_TICKET_CNT) {
      if (n > 0) return true;
    } else if (const SavedKey* k = FindSavedKey(key); k && k->progress && k->form == SavedForm::Int) {
      // The facilities.
      if (n > (key == CmnFacility::KEY_FCLT_TORO ? 1 : 0)) return true;
    }
  }
  return false;
}

std::map<std::string, PrefValue> ValuesToImport(const ImportedSave& s) {
  std::map<std::string, PrefValue> out = s.values;
  auto flag = out.find(Prefs::KEY_FIRST_PLAY);
  // FIRST_PLAY 0 with SCORE "5000" is stored as 1; with SCORE "100" and nothing else gained, the 0
  // stays. A save without the flag is left as it is.
  if (flag != out.end() && flag->second == PrefValue(int32_t{0}) && HoldsProgress(out)) flag->second = int32_t{1};
  return out;
}

// There is no default case, so a new ImportProblem without its own case gives the empty text at
// the end. The English detail is not shown to the player.
std::string ImportProblemText(const ImportedSave& s, Language lang) {
  const std::string& k = s.key;
  switch (s.problem) {
    case ImportProblem::None: return "";
    case ImportProblem::CannotOpen:
      return SelectText(lang, "This file cannot be opened.", "このファイルを開けません。", "无法打开此文件。");
    case ImportProblem::TooLarge:
      return SelectText(lang, "This file is too large to be a saved game.",
                        "ファイルが大きすぎます。セーブデータではありません。", "文件过大，不是存档。");
    case ImportProblem::NotJson:
      return SelectText(lang, "This file cannot be read: it is damaged or cut short.",
                        "ファイルが壊れているか途中で切れているため、読み込めません。", "文件已损坏或不完整，无法读取。");
    case ImportProblem::NotASave:
      return SelectText(lang, "This file is not a saved game of Orb Shrine.",
                        "このファイルはOrb Shrineのセーブデータではありません。", "此文件不是 Orb Shrine 的存档。");
    case ImportProblem::NewerVersion:
      return SelectText(lang,
                        "This saved game was made by a newer version of the game (format " + k +
                            "). Update the game to import it.",
                        "このセーブデータは新しいバージョンのゲームで作られています（形式 " + k +
                            "）。ゲームを更新してから読み込んでください。",
                        "此存档由更新版本的游戏创建（格式 " + k + "）。请更新游戏后再导入。");
    case ImportProblem::UnknownVersion:
      return SelectText(lang, "This saved game has a format version the game does not know.",
                        "このセーブデータの形式のバージョンが不明です。", "此存档的格式版本未知。");
    // The key names a member of the document in the first case and a stored value in the second.
    case ImportProblem::MissingField:
    case ImportProblem::MissingKey:
      return SelectText(lang, "This saved game is incomplete: \"" + k + "\" is missing.",
                        "セーブデータが不完全です（「" + k + "」がありません）。", "存档不完整：缺少“" + k + "”。");
    case ImportProblem::BadChecksum:
      return SelectText(lang, "This saved game was changed or damaged after it was exported (its checksum does not match).",
                        "書き出した後にセーブデータが変更されたか壊れています（チェックサムが一致しません）。",
                        "存档在导出后被修改或损坏（校验和不一致）。");
    case ImportProblem::UnknownKey:
      return SelectText(lang, "This saved game holds a value the game does not know: \"" + k + "\".",
                        "このゲームにない値「" + k + "」が含まれています。", "存档包含本游戏不认识的数值：“" + k + "”。");
    case ImportProblem::WrongType:
      return SelectText(lang, "The value of \"" + k + "\" in this saved game has the wrong type.",
                        "セーブデータの「" + k + "」の値の形式が正しくありません。", "存档中“" + k + "”的数值类型不正确。");
    case ImportProblem::OutOfRange:
      return SelectText(lang, "The value of \"" + k + "\" in this saved game is out of range.",
                        "セーブデータの「" + k + "」の値が範囲外です。", "存档中“" + k + "”的数值超出范围。");
  }
  return "";
}

}  // namespace orb
