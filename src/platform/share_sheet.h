#pragma once
// The share sheet: the device's way of posting a text with a picture. A
// phone hands them to its own sheet; the desktop game puts the text on the
// clipboard, keeps a copy of the picture, tells the player so, and can open
// a share address in the browser. The game does not learn what the player
// did with it.
//
// The screen capture that makes the picture is its own small interface:
// the front end draws the game into a PNG file.
#include <functional>
#include <string>
#include <vector>

namespace orb::platform {

class Device;
class Log;

class ShareSheet {
 public:
  virtual ~ShareSheet() = default;
  // `text` is the post, `links` a text of links that goes with it, `imagePath` a PNG file.
  virtual void Share(const std::string& text, const std::string& links, const std::string& imagePath) = 0;
};

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // Writes what the game shows now into the PNG file at `path`; false when it cannot.
  virtual bool CaptureScreenshot(const std::string& path) = 0;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual bool SetText(const std::string& text) = 0;
  virtual std::string Text() const = 0;
};

// A clipboard of our own: headless runs and tests.
class MemoryClipboard : public Clipboard {
 public:
  bool SetText(const std::string& text) override {
    text_ = text;
    return true;
  }
  std::string Text() const override { return text_; }

 private:
  std::string text_;
};

// The desktop share sheet.
//  - The post and its links go to the clipboard, the links on their own lines.
//  - The picture is copied into `pictureDir` as "orbshrine-share-NNNN.png"
//    (the first free number), since the game overwrites its own file at every share.
//  - With a share address template (`urlTemplate`, "" for none) the browser
//    opens it with "{text}" replaced by the post and links, URL-encoded.
//  - notice() tells the front end what to show the player for a few seconds.
class DesktopShareSheet : public ShareSheet {
 public:
  DesktopShareSheet(Clipboard& clipboard, Device& device, const Log& log, std::string pictureDir,
                    std::string urlTemplate);

  void Share(const std::string& text, const std::string& links, const std::string& imagePath) override;

  struct Notice {
    bool copied = false;          // the text is on the clipboard
    std::string savedPicture;     // where the picture was kept; "" when it could not be
    bool openedBrowser = false;   // the share address was opened
    int serial = 0;               // counts the shares, so the front end sees a new one
  };
  // The latest share, or serial 0 before the first.
  const Notice& notice() const { return notice_; }

 private:
  Clipboard& clipboard_;
  Device& device_;
  const Log& log_;
  std::string pictureDir_;
  std::string urlTemplate_;
  Notice notice_;
};

// Remembers each share: tests.
class RecordingShareSheet : public ShareSheet {
 public:
  struct Call {
    std::string text, links, imagePath;
  };
  void Share(const std::string& text, const std::string& links, const std::string& imagePath) override {
    calls.push_back({text, links, imagePath});
  }
  std::vector<Call> calls;
};

// Percent-encoding of every byte outside the unreserved set (RFC 3986).
// `alsoPlain` names more bytes to leave as they are (a path's "/").
std::string UrlEncode(const std::string& text, const char* alsoPlain = "");

// `urlTemplate` with each "{text}" replaced by UrlEncode(text).
std::string FillShareTemplate(const std::string& urlTemplate, const std::string& text);

}  // namespace orb::platform
