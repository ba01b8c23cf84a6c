// The folder of the player's files: a new file never takes the place of one
// that has the name (also where the file system has no hard links, as in a
// browser), the list shows only finished files of the kind asked for, newest
// first, and a read says why it did not read.
#include "platform/save_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/durable_file.h"
#include "prefs_test_util.h"

namespace orb::platform {
namespace {

namespace fs = std::filesystem;
using prefs_test::RefuseLinks;
using prefs_test::ReadFile;
using prefs_test::TempDir;

// A file last changed `minutesAgo` before the test began.
void WriteFile(const std::string& path, const std::string& bytes, int minutesAgo = 0) {
  // Set on the first call and then kept, so two files given the same age get exactly equal times;
  // the tie in the list test depends on that.
  static const fs::file_time_type now = fs::file_time_type::clock::now();
  prefs_test::WriteFile(path, bytes);
  // Must follow the write, which itself sets the file's time to the present.
  fs::last_write_time(path, now - std::chrono::minutes(minutesAgo));
}

TEST(SaveFolder, ANewFileTakesTheNextFreeNameAndReplacesNothing) {
  for (const int refusal : {0, EMLINK}) {
    SCOPED_TRACE(refusal ? "without hard links" : "with hard links");
    // Lives to the end of the pass, so both WriteNew calls meet the same link() behaviour; 0 is
    // the pass in which links work.
    const RefuseLinks links(refusal);
    // A new folder for each pass, or the second pass would find save.json already taken.
    TempDir dir;
    // The folder is made on the first write.
    const SaveFolder folder(dir.File("exports"));
    std::string error;
    const std::string first = folder.WriteNew("save", ".json", "first", error);
    ASSERT_EQ(first, folder.PathOf("save.json")) << error;
    const std::string second = folder.WriteNew("save", ".json", "second", error);
    ASSERT_EQ(second, folder.PathOf("save-2.json")) << error;
    // Both files are read only after the second write, so a first file overwritten by it would
    // show here.
    EXPECT_EQ(ReadFile(first), "first");
    EXPECT_EQ(ReadFile(second), "second");
  }
}

TEST(SaveFolder, AWriteWhereNoFolderCanBeMadeSaysWhy) {
  TempDir dir;
  // A regular file in the middle of the path stops the folder being made whatever the user's
  // rights, so this holds for root too.
  WriteFile(dir.File("blocker"), "a file where the folder would go");
  std::string error;
  EXPECT_EQ(SaveFolder(dir.File("blocker/exports")).WriteNew("save", ".json", "x", error), "");
  EXPECT_NE(error.find("blocker"), std::string::npos) << error;
}

TEST(SaveFolder, TheListHoldsFinishedFilesOfTheKindAskedForNewestFirst) {
  TempDir dir;
  const SaveFolder folder(dir.path);
  WriteFile(folder.PathOf("old.json"), "{}", 30);
  WriteFile(folder.PathOf("new.json"), "{}", 1);
  WriteFile(folder.PathOf("b-same.json"), "{}", 10);
  // The same age as b-same.json: the expected list puts b before a, so equal times come out in
  // reverse name order.
  WriteFile(folder.PathOf("a-same.json"), "{}", 10);
  WriteFile(folder.PathOf("notes.txt"), "not a saved game");
  // Ends in .json like a finished file, so only the prefix can keep it out of the list.
  WriteFile(folder.PathOf(std::string(kTempPrefix) + "123-half.json"), "{");
  // Has the right ending too, but is a directory and must not be listed.
  fs::create_directory(folder.PathOf("folder.json"));
  EXPECT_EQ(folder.List(".json"), (std::vector<std::string>{folder.PathOf("new.json"), folder.PathOf("b-same.json"),
                                                            folder.PathOf("a-same.json"), folder.PathOf("old.json")}));
  // A folder not made yet gives an empty list.
  EXPECT_TRUE(SaveFolder(dir.File("missing")).List(".json").empty());
}

TEST(SaveFolder, AReadSaysWhyItDidNotRead) {
  TempDir dir;
  WriteFile(dir.File("small.json"), "12345");
  fs::create_directory(dir.File("folder.json"));
  struct Case {
    const char* name;
    uint64_t largest;
    SaveFolder::ReadProblem problem;
    const char* detail;
    const char* bytes;
  };
  // The limit is inclusive: small.json holds 5 bytes, so 5 reads it whole, while 4 refuses it,
  // gives the real size as the detail and returns no bytes.
  const Case cases[] = {
      {"small.json", 5, SaveFolder::ReadProblem::None, "", "12345"},
      {"small.json", 4, SaveFolder::ReadProblem::TooLarge, "5 bytes", ""},
      {"missing.json", 5, SaveFolder::ReadProblem::CannotOpen, std::strerror(ENOENT), ""},
      {"folder.json", 5, SaveFolder::ReadProblem::CannotOpen, "not a file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " up to " + std::to_string(c.largest));
    const SaveFolder::Contents got = SaveFolder::Read(dir.File(c.name), c.largest);
    EXPECT_EQ(got.problem, c.problem);
    EXPECT_EQ(got.detail, c.detail);
    EXPECT_EQ(got.bytes, c.bytes);
  }
}

TEST(SaveFolder, RemovingAFileThatIsNotThereIsNoFailure) {
  TempDir dir;
  const SaveFolder folder(dir.path);
  WriteFile(folder.PathOf("shot.png"), "png");
  std::string error;
  EXPECT_TRUE(folder.Remove("shot.png", error)) << error;
  // Shows that the first Remove really deleted the file, so the second one meets a missing name
  // and must still return true.
  EXPECT_FALSE(fs::exists(folder.PathOf("shot.png")));
  EXPECT_TRUE(folder.Remove("shot.png", error)) << error;
}

}  // namespace
}  // namespace orb::platform
