// Publishing a finished file under its name: never over a file that has the
// name, on a file system with hard links and on one without (a browser's,
// removable media), and a failure leaves neither the temporary file nor a
// partial one behind.
#include "platform/durable_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "prefs_test_util.h"

namespace {
// The errno that link() fails with while it is not 0; at 0 calls go through to the real one. It is
// global because __wrap_link must keep link()'s signature and has no other way to receive it.
int g_linkRefusal = 0;
}  // namespace

// The test program is linked with -Wl,--wrap=link: every link() of the code
// under test comes here.
extern "C" int __real_link(const char* from, const char* to);
// Fails just as link() does, with -1 and errno set, since errno is what tells the caller why.
extern "C" int __wrap_link(const char* from, const char* to) {
  if (g_linkRefusal) {
    errno = g_linkRefusal;
    return -1;
  }
  return __real_link(from, to);
}

namespace orb::platform {

// Defined in this file because g_linkRefusal is visible nowhere else.
prefs_test::RefuseLinks::RefuseLinks(int err) { g_linkRefusal = err; }
// Goes back to 0, not to the earlier value, so these objects must not be nested: the end of the
// inner one would also end the outer refusal.
prefs_test::RefuseLinks::~RefuseLinks() { g_linkRefusal = 0; }

namespace {

namespace fs = std::filesystem;
using prefs_test::RefuseLinks;
using prefs_test::ReadFile;
using prefs_test::TempDir;
using prefs_test::WriteFile;

// Sorted because directory_iterator gives its entries in no set order.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// 0: link() works; otherwise what it answers on a file system without hard links.
class PublishWithoutLinks : public ::testing::TestWithParam<int> {
 protected:
  // Must stay the first member: temp and final are initialized from it, in order of declaration.
  TempDir dir;
  std::string temp = dir.File(std::string(kTempPrefix) + "1-save.json");
  std::string final = dir.File("save.json");
  // The refusal lasts only for this call, as the optional is destroyed on return; with parameter 0
  // it stays empty and link() works.
  bool Publish(std::string& error) {
    const int err = GetParam();
    std::optional<RefuseLinks> refuse;
    if (err) refuse.emplace(err);
    return PublishFile(temp, final, error);
  }
};

TEST_P(PublishWithoutLinks, AFreeNameGetsTheWholeFileAndTheTemporaryGoes) {
  WriteFile(temp, "the new game");
  std::string error;
  ASSERT_TRUE(Publish(error)) << error;
  EXPECT_EQ(ReadFile(final), "the new game");
  EXPECT_EQ(Names(dir.path), std::vector<std::string>{"save.json"});
}

// The message must be the same for every parameter, so a taken name has to be noticed even when
// link() answers with something other than EEXIST.
TEST_P(PublishWithoutLinks, ATakenNameIsNeverReplaced) {
  WriteFile(temp, "the new game");
  WriteFile(final, "the game already kept");
  std::string error;
  EXPECT_FALSE(Publish(error));
  EXPECT_EQ(error, final + " already exists");
  EXPECT_EQ(ReadFile(final), "the game already kept");
  EXPECT_EQ(Names(dir.path), std::vector<std::string>{"save.json"}) << "the temporary file is removed";
}

// A check that follows the link finds no file and would take the name for free.
TEST_P(PublishWithoutLinks, NotEvenADanglingSymbolicLinkIsReplaced) {
  WriteFile(temp, "the new game");
  fs::create_symlink(dir.File("gone"), final);
  std::string error;
  EXPECT_FALSE(Publish(error));
  EXPECT_EQ(error, final + " already exists");
  // symlink_status looks at the link itself, where status would go on to the missing target.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(final)));
  EXPECT_EQ(Names(dir.path), std::vector<std::string>{"save.json"});
}

INSTANTIATE_TEST_SUITE_P(LinkAnswers, PublishWithoutLinks, ::testing::Values(0, EMLINK, EXDEV, EPERM, ENOTSUP),
                         [](const auto& info) {
                           // Test names must be unique, so another errno added to the values needs
                           // its own case here: falling to the default, it would be a second
                           // "Enotsup".
                           switch (info.param) {
                             case 0: return std::string("HardLinks");
                             case EMLINK: return std::string("Emlink");
                             case EXDEV: return std::string("Exdev");
                             case EPERM: return std::string("Eperm");
                             default: return std::string("Enotsup");
                           }
                         });

TEST(PublishFile, AnotherFailureOfLinkIsReportedAndLeavesNothingBehind) {
  TempDir dir;
  const std::string temp = dir.File(std::string(kTempPrefix) + "1-save.json");
  const std::string final = dir.File("save.json");
  WriteFile(temp, "the new game");
  std::string error;
  {
    // EIO does not mean that hard links are missing, so the publish has to fail with the system's
    // message instead of finding another way to the name.
    RefuseLinks refuse(EIO);
    EXPECT_FALSE(PublishFile(temp, final, error));
  }
  EXPECT_EQ(error, "naming " + final + ": " + std::strerror(EIO));
  EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(PublishFile, WritingDurablyWorksWhereTheFileSystemHasNoHardLinks) {
  TempDir dir;
  std::string error;
  RefuseLinks refuse(EMLINK);
  ASSERT_TRUE(WriteFileDurably(dir.File("export.json"), "{\"format\": \"orbshrine-save\"}", error)) << error;
  EXPECT_EQ(ReadFile(dir.File("export.json")), "{\"format\": \"orbshrine-save\"}");
  // The second write meets the name taken by the first, so it must fail, keep the first content
  // and clear its own temporary file; the single name listed at the end shows that for both
  // writes.
  EXPECT_FALSE(WriteFileDurably(dir.File("export.json"), "another", error));
  EXPECT_EQ(ReadFile(dir.File("export.json")), "{\"format\": \"orbshrine-save\"}");
  EXPECT_EQ(Names(dir.path), std::vector<std::string>{"export.json"});
}

}  // namespace
}  // namespace orb::platform
