# The browser build's page: emcc makes index.html (web/shell.html),
# index.js, index.wasm and index.data, the last holding the pictures, the
# sounds, the fonts cut down to the characters the game shows, and
# settings.json when ORB_WEB_SETTINGS names one; web/publish.py lays them
# out in page/ as deployed: renamed by their content, with the icons, the
# manifest, the service worker and compressed copies.
set(ORB_WEB_SETTINGS "" CACHE FILEPATH "Settings file packed into the page (read like --settings FILE)")
set(ORB_WEB_FONT "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc" CACHE FILEPATH
  "The page's last-resort font (Latin, kana and CJK; the first face of a collection)")

set(ORB_PAGE_DATA "${CMAKE_BINARY_DIR}/page-data")
set(ORB_PAGE_STAMP "${CMAKE_BINARY_DIR}/page-data.stamp")
file(GLOB_RECURSE ORB_PAGE_INPUTS CONFIGURE_DEPENDS
  "${ORB_ASSET_DIR}/Images/*" "${ORB_ASSET_DIR}/Sounds/*" "${ORB_ASSET_DIR}/scenes/*" "${ORB_ASSET_DIR}/data/*"
  "${CMAKE_SOURCE_DIR}/src/*.cpp" "${CMAKE_SOURCE_DIR}/src/*.h")
set(pack_args --assets "${ORB_ASSET_DIR}" --sources "${CMAKE_SOURCE_DIR}/src" --font "${ORB_WEB_FONT}"
  --out "${ORB_PAGE_DATA}" --stamp "${ORB_PAGE_STAMP}")
if(ORB_WEB_SETTINGS)
  list(APPEND pack_args --settings "${ORB_WEB_SETTINGS}")
  list(APPEND ORB_PAGE_INPUTS "${ORB_WEB_SETTINGS}")
endif()
add_custom_command(
  OUTPUT "${ORB_PAGE_STAMP}"
  COMMAND python3 "${CMAKE_SOURCE_DIR}/web/pack_data.py" ${pack_args}
  DEPENDS ${ORB_PAGE_INPUTS} "${CMAKE_SOURCE_DIR}/web/pack_data.py" "${ORB_WEB_FONT}"
  COMMENT "Packing the page's data"
  VERBATIM)
add_custom_target(orb_page_data DEPENDS "${ORB_PAGE_STAMP}")
# The privacy policy, a page of its own beside index.html (the game opens it in a new tab).
configure_file("${ORB_ASSET_DIR}/privacy.html" "${CMAKE_BINARY_DIR}/privacy.html" COPYONLY)

# List settings as files: their $names and brackets do not survive the
# build tool's command line.
file(WRITE "${CMAKE_BINARY_DIR}/web-library-funcs.json" "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
file(WRITE "${CMAKE_BINARY_DIR}/web-exports.json" "[\"_main\", \"_malloc\", \"_free\"]\n")
file(WRITE "${CMAKE_BINARY_DIR}/web-runtime.json" "[\"ccall\"]\n")

add_executable(orbshrine-web src/frontend/web_main.cpp)
set_target_properties(orbshrine-web PROPERTIES OUTPUT_NAME index SUFFIX ".html")
target_link_libraries(orbshrine-web PRIVATE orb_frontend)
add_dependencies(orbshrine-web orb_page_data)
set_property(TARGET orbshrine-web APPEND PROPERTY LINK_DEPENDS
  "${ORB_PAGE_STAMP}" "${CMAKE_SOURCE_DIR}/web/shell.html" "${CMAKE_SOURCE_DIR}/web/pre.js"
  "${CMAKE_SOURCE_DIR}/web/keyboard.js" "${CMAKE_SOURCE_DIR}/web/share.js")
target_link_options(orbshrine-web PRIVATE
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  # SDL's sound resumes the browser's audio on the player's first tap
  # (browsers start it suspended) and calls the mixer back through dynCall.
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/web-library-funcs.json"
  "-sEXPORTED_FUNCTIONS=@${CMAKE_BINARY_DIR}/web-exports.json"
  "-sEXPORTED_RUNTIME_METHODS=@${CMAKE_BINARY_DIR}/web-runtime.json"
  -lidbfs.js
  # Debian's emscripten breaks its own HTML minifier.
  -sMINIFY_HTML=0
  "SHELL:--shell-file \"${CMAKE_SOURCE_DIR}/web/shell.html\""
  "SHELL:--pre-js \"${CMAKE_SOURCE_DIR}/web/pre.js\""
  # The text fields' keyboard on phones and sharing, the page's sides of
  # web_keyboard.cpp and web_share.cpp.
  "SHELL:--pre-js \"${CMAKE_SOURCE_DIR}/web/keyboard.js\""
  "SHELL:--pre-js \"${CMAKE_SOURCE_DIR}/web/share.js\""
  "SHELL:--preload-file \"${ORB_PAGE_DATA}@/\"")

# The icons, drawn from the game's own pictures by web/make_icons.cpp, built
# for Node.js and run there, so that they come from the same SDL_image the
# game draws with. The Node.js is the one emscripten's toolchain names, less
# the options it adds (which newer versions refuse).
add_executable(orb_make_icons web/make_icons.cpp)
set_target_properties(orb_make_icons PROPERTIES SUFFIX ".js")
target_link_libraries(orb_make_icons PRIVATE PkgConfig::SDL2)
# Compiled at once from the file: emcc's asynchronous way uses fetch() where
# it exists, and Node.js's own fetch() cannot read a file.
target_link_options(orb_make_icons PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1
  -sWASM_ASYNC_COMPILATION=0)
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 ORB_NODE)
set(ORB_ICON_DIR "${CMAKE_BINARY_DIR}/icons")
set(ORB_ICONS "")
foreach(icon icon-192 icon-512 maskable-192 maskable-512 apple-touch-icon favicon)
  list(APPEND ORB_ICONS "${ORB_ICON_DIR}/${icon}.png")
endforeach()
add_custom_command(
  OUTPUT ${ORB_ICONS}
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${ORB_ICON_DIR}"
  COMMAND "${ORB_NODE}" "$<TARGET_FILE:orb_make_icons>" "${ORB_ASSET_DIR}/Images" "${ORB_ICON_DIR}"
  DEPENDS orb_make_icons "${ORB_ASSET_DIR}/Images/bg_shrine.svg" "${ORB_ASSET_DIR}/Images/orb_blue.svg"
  COMMENT "Drawing the page's icons"
  VERBATIM)

set(ORB_PAGE_DIR "${CMAKE_BINARY_DIR}/page")
add_custom_command(
  OUTPUT "${ORB_PAGE_DIR}/index.html" "${ORB_PAGE_DIR}/sw.js" "${ORB_PAGE_DIR}/manifest.webmanifest"
  COMMAND python3 "${CMAKE_SOURCE_DIR}/web/publish.py" --build "${CMAKE_BINARY_DIR}" --icons "${ORB_ICON_DIR}"
    --sw "${CMAKE_SOURCE_DIR}/web/sw.js" --out "${ORB_PAGE_DIR}"
  DEPENDS orbshrine-web "$<TARGET_FILE:orbshrine-web>" ${ORB_ICONS}
    "${CMAKE_SOURCE_DIR}/web/publish.py" "${CMAKE_SOURCE_DIR}/web/sw.js" "${CMAKE_BINARY_DIR}/privacy.html"
  COMMENT "Publishing the page in page/ (named by content, compressed)"
  VERBATIM)
add_custom_target(orb_page ALL DEPENDS "${ORB_PAGE_DIR}/index.html")
