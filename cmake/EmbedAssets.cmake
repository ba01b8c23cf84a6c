# orb_embed_assets(target base_dir globs)
# Builds a static library that exposes every matched file under its path
# relative to base_dir through orb::assets::Find() (src/platform/embedded.h).
function(orb_embed_assets target base_dir globs)
  set(files)
  foreach(g IN LISTS globs)
    file(GLOB_RECURSE matched CONFIGURE_DEPENDS "${base_dir}/${g}")
    list(APPEND files ${matched})
  endforeach()
  list(SORT files)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  # A list argument would be split into separate command words; pass it
  # joined with '|' and split it again in the script.
  string(REPLACE ";" "|" files_arg "${files}")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DBASE=${base_dir} "-DFILES=${files_arg}"
            -P "${CMAKE_SOURCE_DIR}/cmake/EmbedAssetsRun.cmake"
    DEPENDS ${files} "${CMAKE_SOURCE_DIR}/cmake/EmbedAssetsRun.cmake"
    COMMENT "Embedding ${target}"
    VERBATIM)
  add_library(${target} STATIC "${out}")
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/src")
endfunction()
