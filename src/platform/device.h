#pragma once
// What the game asks of the device: its language, version text, browser,
// clipboard and data folder, its time zone and its own clock. Headless runs
// fill it from options.
#include <cmath>
#include <cstdint>
#include <string>

namespace orb::platform {

class Device {
 public:
  virtual ~Device() = default;
  // System locale as "ll_RR" or "ll-Script" (e.g. "ja_JP", "zh-Hant", "en_US").
  virtual std::string SystemLocale() const = 0;
  virtual std::string VersionText() const = 0;
  virtual bool OpenUrl(const std::string& url) = 0;
  // Puts text on the system clipboard for the player to paste elsewhere.
  virtual bool CopyToClipboard(const std::string& text) = 0;
  virtual std::string DataDir() const = 0;
  // Base offset of the local zone from UTC in seconds (standard time). Asked
  // each time the play screen starts; the zone may have changed in between.
  virtual int UtcOffsetSeconds() const = 0;
  // The device's wall clock, seconds since 1970 UTC: the player may set it
  // to anything, so it only names and dates what stays on this device (the
  // local backups, the export files, a value set aside) and goes into log
  // lines. Nothing that pays or renews reads it; that runs on network time.
  virtual double DeviceClockUnix() const = 0;
  // The same in whole seconds.
  int64_t DeviceClockSeconds() const { return static_cast<int64_t>(std::floor(DeviceClockUnix())); }
};

// Whether an address may be handed to the browser: a web address (http,
// https), or the file URL of an existing local HTML page (the game's own
// privacy policy). Anything else, a settings value included, could start a
// program rather than a browser.
bool OpensInBrowser(const std::string& url);
// "file://" and the absolute path, with everything but letters, digits,
// "-._~/" percent-encoded.
std::string FileUrl(const std::string& absolutePath);

// A device with fixed answers: headless runs and tests.
class FixedDevice : public Device {
 public:
  std::string locale = "ja_JP";
  std::string version = "0.0.0";
  std::string dataDir = ".";
  int utcOffset = 9 * 3600;
  double deviceClock = 0;
  std::string lastOpenedUrl;
  std::string clipboard;
  // False: there is no browser to open anything in.
  bool hasBrowser = true;

  std::string SystemLocale() const override { return locale; }
  std::string VersionText() const override { return version; }
  // Opens what the system's browser would be given, when there is one.
  bool OpenUrl(const std::string& url) override {
    if (!hasBrowser || !OpensInBrowser(url)) return false;
    lastOpenedUrl = url;
    return true;
  }
  bool CopyToClipboard(const std::string& text) override {
    clipboard = text;
    return true;
  }
  std::string DataDir() const override { return dataDir; }
  int UtcOffsetSeconds() const override { return utcOffset; }
  double DeviceClockUnix() const override { return deviceClock; }
};

}  // namespace orb::platform
