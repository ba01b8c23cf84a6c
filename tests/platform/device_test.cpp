// What the device hands to the browser: web addresses and local HTML pages,
// never a program, and the file URLs the game makes of its own pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/device.h"

namespace orb::platform {
namespace {

TEST(Browser, OpensWebAddressesAndLocalPagesOnly) {
  const std::string dir = ::testing::TempDir() + "orb browser test/";
  std::filesystem::create_directories(dir);
  // The spaces in the folder's name come out of FileUrl as %20, so the page is found only if the
  // check decodes the path first.
  const std::string page = dir + "privacy.html";
  { std::ofstream(page) << "<!doctype html>"; }
  // The script really exists, so its refusal cannot be put down to a missing file.
  const std::string program = dir + "run.sh";
  { std::ofstream(program) << "#!/bin/sh\n"; }
  struct Case {
    std::string url;
    bool opens;
  } cases[] = {
      {"https://policy.example/privacy", true},
      {"http://127.0.0.1:8080/privacy.html", true},
      {FileUrl(page), true},
      {FileUrl(dir + "missing.html"), false},
      {FileUrl(program), false},
      {FileUrl(dir), false},
      {"file://host" + FileUrl(page).substr(7), false},
      {FileUrl(page) + "%00", false},
      {FileUrl(page) + "?x=1", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},
      {"privacy.html", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(OpensInBrowser(c.url), c.opens) << c.url;
  std::filesystem::remove_all(dir);
}

TEST(Browser, FileUrlsEscapeAllButThePlainCharacters) {
  EXPECT_EQ(FileUrl("/usr/share/orbshrine/assets/privacy.html"), "file:///usr/share/orbshrine/assets/privacy.html");
  // Escaping goes byte by byte in UTF-8: ゲ is E3 82 B2, hence %E3%82%B2. The slashes stay as
  // separators.
  EXPECT_EQ(FileUrl("/home/a b/ゲーム/p#1%.html"), "file:///home/a%20b/%E3%82%B2%E3%83%BC%E3%83%A0/p%231%25.html");
}

TEST(Browser, TheFixedDeviceOpensWhatTheSystemsWouldWhileItHasABrowser) {
  FixedDevice d;
  EXPECT_TRUE(d.OpenUrl("https://policy.example/"));
  EXPECT_EQ(d.lastOpenedUrl, "https://policy.example/");
  EXPECT_FALSE(d.OpenUrl("/usr/bin/xterm"));
  d.hasBrowser = false;
  EXPECT_FALSE(d.OpenUrl("https://other.example/"));
  // Neither refused call was recorded, so the first address is still there.
  EXPECT_EQ(d.lastOpenedUrl, "https://policy.example/");
}

}  // namespace
}  // namespace orb::platform
