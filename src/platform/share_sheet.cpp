/*
 * Shares a post by copying its text to the clipboard, keeping a numbered copy of the picture and,
 * if a template is set, opening an address that carries the text. Share runs these steps in turn;
 * one that reports failure is logged and does not stop the next. The outcome is gathered in a
 * fresh Notice that replaces the previous one at the end.
 */
#include "platform/share_sheet.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/device.h"
#include "platform/log.h"

namespace orb::platform {

namespace fs = std::filesystem;

std::string UrlEncode(const std::string& text, const char* alsoPlain) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // The test for 0 is needed because strchr also finds the terminating null, which would let a
    // zero byte through unencoded.
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~' || (c != 0 && std::strchr(alsoPlain, c));
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // c is unsigned, so both indexes stay within 0 to 15: a space (0x20) gives 2 and 0, hence
      // "%20".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string FillShareTemplate(const std::string& urlTemplate, const std::string& text) {
  static const std::string kSlot = "{text}";
  const std::string encoded = UrlEncode(text);
  std::string out;
  size_t from = 0;
  // The search runs over the template, not the output, so inserted text is never searched again.
  // For "?t={text}&x", at is 3, from becomes 9, and the tail "&x" is added after the loop.
  for (size_t at; (at = urlTemplate.find(kSlot, from)) != std::string::npos; from = at + kSlot.size())
    out += urlTemplate.substr(from, at - from) + encoded;
  return out + urlTemplate.substr(from);
}

DesktopShareSheet::DesktopShareSheet(Clipboard& clipboard, Device& device, const Log& log, std::string pictureDir,
                                     std::string urlTemplate)
    : clipboard_(clipboard),
      device_(device),
      log_(log),
      pictureDir_(std::move(pictureDir)),
      urlTemplate_(std::move(urlTemplate)) {}

namespace {

// Copies the picture under the first free numbered name; the copy is written
// beside it first and renamed, so a full disk leaves no half picture.
std::string KeepPicture(const std::string& imagePath, const std::string& dir, std::string& error) {
  std::error_code ec;
  if (!fs::is_regular_file(imagePath, ec)) {
    error = "no picture at " + imagePath;
    return "";
  }
  fs::create_directories(dir, ec);
  if (ec) {
    error = "cannot make " + dir + ": " + ec.message();
    return "";
  }
  for (int n = 1; n <= 9999; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "orbshrine-share-%04d.png", n);
    const fs::path target = fs::path(dir) / name;
    // The first gap is used: with 0001 and 0003 present, the copy becomes 0002.
    if (fs::exists(target, ec)) continue;
    const fs::path part = target.string() + ".part";
    // Overwriting lets a ".part" file left by an interrupted copy be reused.
    fs::copy_file(imagePath, part, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(part, target, ec);
    if (ec) {
      fs::remove(part);
      error = "cannot write " + target.string() + ": " + ec.message();
      return "";
    }
    return target.string();
  }
  error = dir + " holds 9999 shared pictures already";
  return "";
}

}  // namespace

void DesktopShareSheet::Share(const std::string& text, const std::string& links, const std::string& imagePath) {
  Notice n;
  // The serial grows even when every step fails, so the front end still notices the share.
  n.serial = notice_.serial + 1;
  // No separator is added here; links must bring its own leading line break.
  const std::string post = text + links;
  n.copied = clipboard_.SetText(post);
  if (!n.copied) log_.Warn("share: the clipboard did not take the text");
  std::string error;
  n.savedPicture = KeepPicture(imagePath, pictureDir_, error);
  if (n.savedPicture.empty()) log_.Warn("share: " + error);
  if (!urlTemplate_.empty()) {
    n.openedBrowser = device_.OpenUrl(FillShareTemplate(urlTemplate_, post));
    if (!n.openedBrowser) log_.Warn("share: the browser did not open the share address");
  }
  log_.Info("share: text on the clipboard" + (n.savedPicture.empty() ? std::string() : ", picture " + n.savedPicture));
  notice_ = n;
}

}  // namespace orb::platform
