// The saved game as a file: what an export holds, and every way a file can
// be unfit for import, each refused with its own reason.
#include "core/save_document.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/saved_keys.h"
#include "platform/prefs.h"

namespace orb {
namespace {

using nlohmann::json;
using platform::PrefValue;

// Each value has the type the game itself stores: levels and counts as ints, score and affection
// as text, volumes as floats. The round trip below compares raw stored values with imported ones,
// so a key set here with another type would be converted on export and the comparison would fail.
platform::MemoryPrefs PlayedGame() {
  platform::MemoryPrefs p;
  p.SetInt("FIRST_PLAY", 1);
  p.SetString("SCORE", "123456789012");
  p.SetInt("LEVEL_VELKA", 15);
  p.SetString("LOVE_VELKA", "100001");
  // 40 against VELKA's 15 leaves one clear best character for the summary.
  p.SetInt("LEVEL_KITSUNEBI", 40);
  p.SetInt("FCLT_TORO", 12);
  // -17.75 is exact in binary, so it comes back equal after being written to JSON and read again.
  p.SetFloat("VOL_BGM", -17.75f);
  p.SetString("ORB_ONE", "ON");
  p.SetString("lang", "en");
  // A real leap day; the table of broken files uses 20240230 as its impossible counterpart.
  p.SetString("TICKET_BUY_DATE", "20240229");
  p.SetString("TIME_1H", "5250042310457387906");
  p.SetString("LV100_BUTTON_DATE", ",KITSUNEBI,20240101");
  p.SetInt("ORB", 4);
  return p;
}

TEST(SaveDocument, WhatIsExportedReadsBackAsTheSameValues) {
  platform::MemoryPrefs p = PlayedGame();
  const ExportedSave out = BuildSaveDocument(p, "2024-03-01T10:20:30", "0.1.0");
  EXPECT_TRUE(out.leftOut.empty());
  const ImportedSave in = ParseSaveDocument(out.document);
  ASSERT_TRUE(in.ok()) << in.detail;
  EXPECT_EQ(in.savedAt, "2024-03-01T10:20:30");
  std::map<std::string, PrefValue> stored;
  // Goes through the game's own list of keys and takes the raw stored value, with no default
  // filled in. A key that is absent from the store must therefore be absent from the import as
  // well.
  for (const SavedKey& k : SavedKeys())
    if (auto v = p.Raw(k.name)) stored[k.name] = *v;
  EXPECT_EQ(in.values, stored);
  const SaveSummary s = SummarizeSave(in.values);
  // The score is larger than 32 bits can hold, so a narrowing step on the way would show here.
  EXPECT_EQ(s.score, 123456789012);
  EXPECT_EQ(s.bestChara, "KITSUNEBI");
  EXPECT_EQ(BestCharaText(s, Language::en), "Foxfire Lv.40");
}

// The five odd keys take four different ways: converted to the proper type, clamped to the slider,
// dropped and reported, or passed over without a word.
TEST(SaveDocument, AnExportTakesWhatTheGameReadsAndLeavesOutWhatItCannot) {
  platform::MemoryPrefs p = PlayedGame();
  p.SetString("FCLT_SAISENBOX", " 7");   // a tool wrote the level as text
  p.SetInt("LOVE_KITSUNEBI", 30);        // and the affection as a number
  p.SetString("ORB_ANIME", "maybe");     // a setting the game cannot read: it uses the default
  p.SetFloat("VOL_SE", 12.0f);           // above the slider: the game hears 0 dB
  p.SetString("A_TOOLS_OWN_KEY", "x");   // not the game's
  const ExportedSave out = BuildSaveDocument(p, "2024-03-01T10:20:30", "0.1.0");
  ASSERT_TRUE(out.ok());
  // Comparing the whole list also shows that the tool's own key is not reported: leftOut names
  // keys of the game whose value could not be read, not strangers in the store.
  EXPECT_EQ(out.leftOut, std::vector<std::string>{"ORB_ANIME"});
  // The expected values are built with their type, because the conversion is the point: the text "
  // 7" becomes the int 7, and the int 30 becomes the text "30".
  EXPECT_EQ(out.values.at("FCLT_SAISENBOX"), PrefValue(int32_t{7}));
  EXPECT_EQ(out.values.at("LOVE_KITSUNEBI"), PrefValue(std::string("30")));
  EXPECT_EQ(out.values.at("VOL_SE"), PrefValue(0.0f));
  EXPECT_FALSE(out.values.count("A_TOOLS_OWN_KEY"));
  // What the export converted must also pass the import's stricter checks, which refuse a level
  // held as text outright.
  EXPECT_TRUE(ParseSaveDocument(out.document).ok());
}

// The document of PlayedGame() with `edit` applied and sealed again (a
// checksum that matches), unless the case is about the checksum itself.
std::string Edited(const std::function<void(json&)>& edit, bool seal = true) {
  // Built afresh on every call, so one case's edit cannot leak into the next.
  platform::MemoryPrefs p = PlayedGame();
  json doc = json::parse(BuildSaveDocument(p, "2024-03-01T10:20:30", "0.1.0").document);
  edit(doc);
  // Without the new seal an edited value would be refused as BadChecksum, and the check a case is
  // meant for would not be seen. With seal false the document keeps whatever checksum the edit
  // left in it.
  return seal ? SealSaveDocument(doc.dump()) : doc.dump();
}

TEST(SaveDocument, BrokenFilesAreRefusedEachWithItsReason) {
  // An edit that does nothing gives a valid document. The huge file is this one with spaces added,
  // which JSON allows at the end, so only its size can be the reason for the refusal.
  const std::string good = Edited([](json&) {});
  std::string deep =
      "{\"format\":\"orbshrine-save\",\"version\":1,\"saved_at\":\"\",\"checksum\":\"\",\"values\":{\"SCORE\":";
  // Put together as text, with the last two braces closing "values" and the document. Its checksum
  // is empty, yet the table expects WrongType for SCORE, so the nested value has to be refused
  // before the checksum is compared. The depth would also exhaust the stack of a reader that
  // recursed once per bracket.
  deep += std::string(100000, '[') + std::string(100000, ']') + "}}";
  // key is what the import reports next to the problem: a member or key name, the version number
  // it found (such as "2"), or nothing when the file as a whole is at fault.
  struct Case {
    const char* what;
    std::string text;
    ImportProblem problem;
    const char* key;
    const char* message;  // part of the English text the player reads
  };
  // Type and range are told apart by form, not by size. 15.5 is no level at all and gives
  // WrongType, while 5000 and 1LL << 40 are whole numbers and give OutOfRange. Likewise "-5" and
  // the 23-digit score are numbers written as text, as a score should be, and fail only on their
  // range. A version with the wrong type reports the member's name, but a version 0 reports "0".
  const Case cases[] = {
      {"an edited value, old checksum", Edited([](json& d) { d["values"]["SCORE"] = "999999999"; }, false),
       ImportProblem::BadChecksum, "", "checksum does not match"},
      {"no checksum", Edited([](json& d) { d.erase("checksum"); }, false), ImportProblem::MissingField, "checksum",
       "\"checksum\" is missing"},
      {"cut short", good.substr(0, good.size() / 2), ImportProblem::NotJson, "", "damaged or cut short"},
      {"empty", "", ImportProblem::NotJson, "", "damaged or cut short"},
      {"another JSON file", "{\"st\": 1704034800}", ImportProblem::NotASave, "", "not a saved game"},
      {"an unknown member", Edited([](json& d) { d["extra"] = 1; }), ImportProblem::NotASave, "extra",
       "not a saved game"},
      {"a newer version", Edited([](json& d) { d["version"] = 2; }), ImportProblem::NewerVersion, "2",
       "newer version of the game (format 2)"},
      {"version 0", Edited([](json& d) { d["version"] = 0; }), ImportProblem::UnknownVersion, "0",
       "format version the game does not know"},
      {"the version as text", Edited([](json& d) { d["version"] = "1"; }), ImportProblem::UnknownVersion, "version",
       "format version the game does not know"},
      {"no version", Edited([](json& d) { d.erase("version"); }), ImportProblem::MissingField, "version",
       "\"version\" is missing"},
      {"the score as a number", Edited([](json& d) { d["values"]["SCORE"] = 5; }), ImportProblem::WrongType, "SCORE",
       "\"SCORE\" in this saved game has the wrong type"},
      {"a level as text", Edited([](json& d) { d["values"]["LEVEL_VELKA"] = "15"; }), ImportProblem::WrongType,
       "LEVEL_VELKA", "wrong type"},
      {"a level with a fraction", Edited([](json& d) { d["values"]["LEVEL_VELKA"] = 15.5; }),
       ImportProblem::WrongType, "LEVEL_VELKA", "wrong type"},
      {"a volume as text", Edited([](json& d) { d["values"]["VOL_BGM"] = "-3"; }), ImportProblem::WrongType,
       "VOL_BGM", "wrong type"},
      {"a switch as true", Edited([](json& d) { d["values"]["ORB_ONE"] = true; }), ImportProblem::WrongType,
       "ORB_ONE", "wrong type"},
      {"a list in a value", Edited([](json& d) { d["values"]["SCORE"] = json::array({1}); }),
       ImportProblem::WrongType, "SCORE", "wrong type"},
      {"values not an object", Edited([](json& d) { d["values"] = json::array(); }), ImportProblem::WrongType,
       "values", "wrong type"},
      {"a date that is not one", Edited([](json& d) { d["values"]["TICKET_BUY_DATE"] = "20240230"; }),
       ImportProblem::WrongType, "TICKET_BUY_DATE", "wrong type"},
      {"a character that does not exist", Edited([](json& d) { d["values"]["main_chara"] = "NOBODY"; }),
       ImportProblem::WrongType, "main_chara", "wrong type"},
      {"a huge score", Edited([](json& d) { d["values"]["SCORE"] = "99999999999999999999999"; }),
       ImportProblem::OutOfRange, "SCORE", "\"SCORE\" in this saved game is out of range"},
      {"a negative score", Edited([](json& d) { d["values"]["SCORE"] = "-5"; }), ImportProblem::OutOfRange, "SCORE",
       "out of range"},
      {"a level above 1000", Edited([](json& d) { d["values"]["LEVEL_VELKA"] = 5000; }), ImportProblem::OutOfRange,
       "LEVEL_VELKA", "out of range"},
      {"a level beyond 32 bits", Edited([](json& d) { d["values"]["LEVEL_VELKA"] = 1LL << 40; }),
       ImportProblem::OutOfRange, "LEVEL_VELKA", "out of range"},
      {"a million waiting red orbs", Edited([](json& d) { d["values"]["ORB_1H"] = 1000000; }),
       ImportProblem::OutOfRange, "ORB_1H", "out of range"},
      {"a volume far above the slider", Edited([](json& d) { d["values"]["VOL_BGM"] = 1e300; }),
       ImportProblem::OutOfRange, "VOL_BGM", "out of range"},
      {"a huge text", Edited([](json& d) { d["values"]["LV100_BUTTON_DATE"] = std::string(100000, 'A'); }),
       ImportProblem::OutOfRange, "LV100_BUTTON_DATE", "out of range"},
      {"a huge file", good + std::string(kLargestSaveFile, ' '), ImportProblem::TooLarge, "", "too large"},
      {"a value nested a hundred thousand deep", deep, ImportProblem::WrongType, "SCORE", "wrong type"},
      {"a key the game does not know", Edited([](json& d) { d["values"]["CHEAT"] = 1; }), ImportProblem::UnknownKey,
       "CHEAT", "does not know: \"CHEAT\""},
      {"no score", Edited([](json& d) { d["values"].erase("SCORE"); }), ImportProblem::MissingKey, "SCORE",
       "\"SCORE\" is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ImportedSave s = ParseSaveDocument(c.text);
    EXPECT_EQ(s.problem, c.problem) << s.detail;
    EXPECT_EQ(s.key, c.key);
    // A refused file hands over no values, not even those read before the fault, so a caller has
    // nothing it could apply by half.
    EXPECT_TRUE(s.values.empty());
    const std::string en = ImportProblemText(s, Language::en);
    EXPECT_NE(en.find(c.message), std::string::npos) << en;
    // Every reason has its words in the other two languages as well.
    EXPECT_NE(ImportProblemText(s, Language::jp), en);
    // All three texts must differ from each other, so a language that fell back on another's
    // wording would fail here.
    EXPECT_NE(ImportProblemText(s, Language::cs), en);
    EXPECT_NE(ImportProblemText(s, Language::cs), ImportProblemText(s, Language::jp));
  }
}

// Both the document's saved_at form and the compact stamp used in export file names come out
// alike. Text in neither form is shown unchanged instead of being dropped.
TEST(SaveDocument, DatesShownInLists) {
  EXPECT_EQ(SaveDateText("2024-03-01T10:20:30"), "2024-03-01 10:20:30");
  EXPECT_EQ(SaveDateText("20240301-102030"), "2024-03-01 10:20:30");
  EXPECT_EQ(SaveDateText("yesterday"), "yesterday");
}

TEST(SavedKeys, TheLargestCapacityBoundsWhatAnImportMayBring) {
  // Every tier can hold at least its base capacity, and the bound is what an
  // import of waiting counts is checked against.
  const int base[] = {10, 5, 3, 1, 1, 1};
  for (int t = 0; t < 6; ++t) EXPECT_GE(LargestCapacity(t), base[t]) << t;
  const SavedKey* red = FindSavedKey("ORB_1H");
  // Has to stop the test here, because the next lines dereference the pointer.
  ASSERT_NE(red, nullptr);
  // An empty answer means the value is accepted. The bound itself is still allowed and one more is
  // refused; waiting red orbs are measured against tier 3.
  EXPECT_TRUE(CheckSavedValue(*red, int32_t{LargestCapacity(3)}).empty());
  EXPECT_FALSE(CheckSavedValue(*red, int32_t{LargestCapacity(3) + 1}).empty());
}

}  // namespace
}  // namespace orb
