# The browser build's libraries, as scripts/web.sh leaves them in
# ORB_WEB_DEPS (include/, lib/), under the target names the desktop build
# gets from find_package and pkg-config, so the rest of the build reads the
# same for both. Libraries are linked by their full .a path: emcc reads
# -lSDL2_mixer and the like as a request for its own download-only ports.
if(NOT ORB_WEB_DEPS OR NOT EXISTS "${ORB_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "ORB_WEB_DEPS must name the folder scripts/web.sh builds the libraries into")
endif()
set(D "${ORB_WEB_DEPS}")

set(ORB_EXCLUDE_DEFAULT "")
set(ORB_EXCLUDE_platform "/curl_http\\.cpp$")
# The browser has no fontconfig (web_fonts.cpp names the bundled font) and no
# command line (web_main.cpp is the page's entry point).
set(ORB_EXCLUDE_frontend "/(main|headless|fonts|web_main)\\.cpp$")

# The page's code is downloaded and compiled before the first frame of each
# first visit: built for size, it is 9 % smaller (70 KB less sent with
# Brotli) than with -O3, for a frame that costs the game well under a
# millisecond either way (docs/performance.md).
foreach(lang C CXX)
  string(REGEX REPLACE "-O[0-9s]" "-Os" CMAKE_${lang}_FLAGS_RELEASE "${CMAKE_${lang}_FLAGS_RELEASE}")
endforeach()

set(ORB_TESTS OFF CACHE BOOL "" FORCE)
set(ORB_BENCH OFF CACHE BOOL "" FORCE)

# clang 14's C++ library has coroutines under <experimental/coroutine> only;
# web/include holds a <coroutine> that forwards to it.
include_directories(BEFORE SYSTEM "${CMAKE_SOURCE_DIR}/web/include")
add_compile_options(-fexceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${D}/include")

add_library(SQLite::SQLite3 INTERFACE IMPORTED)
target_include_directories(SQLite::SQLite3 SYSTEM INTERFACE "${D}/include")
target_link_libraries(SQLite::SQLite3 INTERFACE "${D}/lib/libsqlite3.a")

add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
target_include_directories(PkgConfig::SDL2 SYSTEM INTERFACE "${D}/include/SDL2")
target_link_libraries(PkgConfig::SDL2 INTERFACE
  "${D}/lib/libSDL2_ttf.a" "${D}/lib/libfreetype.a" "${D}/lib/libSDL2_image.a" "${D}/lib/libSDL2_mixer.a"
  "${D}/lib/libSDL2.a")

add_library(PkgConfig::SODIUM INTERFACE IMPORTED)
target_include_directories(PkgConfig::SODIUM SYSTEM INTERFACE "${D}/include")
target_link_libraries(PkgConfig::SODIUM INTERFACE "${D}/lib/libsodium.a")

# Served by the browser itself: HTTP by fetch(), threads not at all.
add_library(CURL::libcurl INTERFACE IMPORTED)
add_library(Threads::Threads INTERFACE IMPORTED)
add_library(PkgConfig::FONTCONFIG INTERFACE IMPORTED)
