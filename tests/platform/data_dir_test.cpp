/*
 * Checks how the data and cache folders are chosen and how the data folder is created. The
 * environment values are passed in as arguments, so no test depends on the real ones.
 */
#include "platform/data_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "prefs_test_util.h"

namespace orb::platform {
namespace {

// A null pointer stands for an unset variable. Empty or relative XDG values fall back to HOME, and
// with no usable HOME either the answer is an empty string.
TEST(DataDirTest, FollowsXdgDataHomeThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* want;
  };
  const Case cases[] = {
      {"/data/xdg", "/home/u", "/data/xdg/orbshrine/"},
      {"/data/xdg/", "/home/u", "/data/xdg/orbshrine/"},
      {nullptr, "/home/u", "/home/u/.local/share/orbshrine/"},
      {"", "/home/u", "/home/u/.local/share/orbshrine/"},
      {"relative/xdg", "/home/u", "/home/u/.local/share/orbshrine/"},  // XDG says: ignore relative paths
      {"/data/xdg", nullptr, "/data/xdg/orbshrine/"},
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultDataDir(c.xdg, c.home), c.want)
        << (c.xdg ? c.xdg : "(unset)") << " / " << (c.home ? c.home : "(unset)");
  }
}

// Same rules as for the data folder, with .cache as the fallback under HOME.
TEST(DataDirTest, TheCacheFollowsXdgCacheHomeThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* want;
  };
  const Case cases[] = {
      {"/var/cache/u", "/home/u", "/var/cache/u/orbshrine/"},
      {nullptr, "/home/u", "/home/u/.cache/orbshrine/"},
      {"relative", "/home/u", "/home/u/.cache/orbshrine/"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultCacheDir(c.xdg, c.home), c.want) << (c.xdg ? c.xdg : "(unset)");
  }
}

// An empty string from EnsureDataDir means success, also when the folder already exists.
TEST(DataDirTest, CreatesTheFolderPrivateToTheUser) {
  prefs_test::TempDir tmp;
  const std::string dir = DefaultDataDir(tmp.path.c_str(), nullptr);
  EXPECT_EQ(EnsureDataDir(dir), "");
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(EnsureDataDir(dir), "");  // already there
}

// One path is itself a regular file, the other has a file as its parent; both errors must name the
// path. The empty path, which DefaultDataDir returns when it finds no folder, is an error too.
TEST(DataDirTest, ReportsWhyTheFolderCannotBeMade) {
  prefs_test::TempDir tmp;
  std::ofstream(tmp.File("file")) << "x";
  for (const std::string& dir : {tmp.File("file"), tmp.File("file/sub")}) {
    const std::string err = EnsureDataDir(dir);
    EXPECT_NE(err.find(dir), std::string::npos) << err;
  }
  EXPECT_NE(EnsureDataDir(""), "");
}

}  // namespace
}  // namespace orb::platform
