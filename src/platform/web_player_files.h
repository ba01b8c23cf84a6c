#pragma once
// The player's files in a web page (web/pre.js does the page's part): a
// file handed over is the browser's own download of it; a file asked for
// opens the browser's file picker, and the page hands the chosen file to the
// game through web_main.cpp's orb_web_file_picked.
#include "platform/player_files.h"

namespace orb::platform {

class WebPlayerFiles : public PlayerFiles {
 public:
  bool Offer(const std::string& name, const std::string& type, std::string_view bytes, std::string& error) override;
  bool Pick(const std::string& accept, uint64_t largest, std::string& error) override;
};

}  // namespace orb::platform
