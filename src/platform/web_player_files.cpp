#include "platform/web_player_files.h"

#include <emscripten.h>

#include <cstdlib>

// The page's half (web/pre.js): each answers null when it did it, else why
// not in the game's memory (Module.orbAnswer), which the game frees.
EM_JS(char*, orb_offer_file, (const char* name, const char* type, const char* bytes, int length), {
  return Module.orbAnswer(Module.orbOfferFile(UTF8ToString(name), UTF8ToString(type), HEAPU8.slice(bytes, bytes + length)));
});

EM_JS(char*, orb_pick_file, (const char* accept, double largest), {
  return Module.orbAnswer(Module.orbPickFile(UTF8ToString(accept), largest));
});

namespace orb::platform {

namespace {

bool Done(char* answer, std::string& error) {
  if (!answer) return true;
  error = answer;
  std::free(answer);
  return false;
}

}  // namespace

bool WebPlayerFiles::Offer(const std::string& name, const std::string& type, std::string_view bytes,
                           std::string& error) {
  return Done(orb_offer_file(name.c_str(), type.c_str(), bytes.data(), static_cast<int>(bytes.size())), error);
}

bool WebPlayerFiles::Pick(const std::string& accept, uint64_t largest, std::string& error) {
  return Done(orb_pick_file(accept.c_str(), static_cast<double>(largest)), error);
}

}  // namespace orb::platform
