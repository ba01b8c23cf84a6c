// orbshrine --check-data on a copy of the assets with one picture missing:
// it names the screen file and the picture, and fails.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(CheckData, AMissingScenePictureFailsWithItsName) {
  const fs::path dir = fs::temp_directory_path() / ("orb-assets-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::copy(ORB_ASSET_DIR, dir, fs::copy_options::recursive);
  fs::remove(dir / "Images" / "mokugyo.svg");
  const std::string cmd = std::string(ORB_BINARY_DIR) + "/orbshrine --check-data --asset-dir " + dir.string() + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int status = ::pclose(p);
  fs::remove_all(dir);
  EXPECT_EQ(WEXITSTATUS(status), 1) << out;
  EXPECT_NE(out.find("scenes/screens/CanvasGame.json: Images/mokugyo has no file"), std::string::npos) << out;
}

}  // namespace
