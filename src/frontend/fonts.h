#pragma once
// Where the game's font comes from. Every screen mixes Latin, kana and CJK
// (the three languages share labels), so the font must cover all three: the
// game asks for WenQuanYi Micro Hei (Debian fonts-wqy-microhei) and accepts a
// file named by a setting or by ORBSHRINE_FONT instead.
#include <string>

namespace orb::frontend {

// The font file to use: `configured` when not empty, else $ORBSHRINE_FONT,
// else what fontconfig finds for "WenQuanYi Micro Hei" (or, failing that, any
// installed font that has Latin, kana and CJK glyphs). Returns "" and sets
// `error` to a message for the player when there is none.
std::string FindFont(const std::string& configured, std::string& error);
std::string FindFont(std::string& error);

}  // namespace orb::frontend
