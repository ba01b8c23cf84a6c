# The modules of src/ and what each links come from one place: the table
# under "## Module edges" in docs/architecture.md. The build reads it, so the
# library graph is the documented one; editing the table is how an edge is
# added.
#
# orb_read_module_table(DOC SRC_DIR) sets, in the caller's scope:
#   ORB_MODULES          every module, each before the modules that use it
#   ORB_MODULE_EDGES_<m> the modules row <m> names
# and writes them to module_edges.txt in the build folder for the layering
# test (tools/check_layers.py), so the table has one reader;
# and stops the configure step when the table names a module with no row,
# when a folder of SRC_DIR has no row, or when the rows form a cycle.
function(orb_read_module_table doc src_dir)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${doc}")
  file(STRINGS "${doc}" lines ENCODING UTF-8)
  set(in_section FALSE)
  set(modules)
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ")
      if(line STREQUAL "## Module edges")
        set(in_section TRUE)
      else()
        set(in_section FALSE)
      endif()
    elseif(in_section AND line MATCHES "^\\|[ ]*`([a-z0-9_]+)`[ ]*\\|(.*)\\|[ ]*$")
      set(m "${CMAKE_MATCH_1}")
      string(REGEX MATCHALL "`[a-z0-9_]+`" named "${CMAKE_MATCH_2}")
      string(REPLACE "`" "" named "${named}")
      if(m IN_LIST modules)
        message(FATAL_ERROR "${doc}: module '${m}' has two rows under '## Module edges'")
      endif()
      list(APPEND modules "${m}")
      set(edges_${m} "${named}")
    endif()
  endforeach()
  if(NOT modules)
    message(FATAL_ERROR "${doc}: no table under '## Module edges'")
  endif()

  foreach(m IN LISTS modules)
    foreach(d IN LISTS edges_${m})
      if(NOT d IN_LIST modules)
        message(FATAL_ERROR "${doc}: the row of '${m}' names '${d}', which has no row of its own")
      endif()
      if(d STREQUAL m)
        message(FATAL_ERROR "${doc}: the row of '${m}' names itself")
      endif()
    endforeach()
  endforeach()
  file(GLOB entries LIST_DIRECTORIES true RELATIVE "${src_dir}" "${src_dir}/*")
  foreach(e IN LISTS entries)
    if(IS_DIRECTORY "${src_dir}/${e}" AND NOT e IN_LIST modules)
      message(FATAL_ERROR "src/${e} is not in the table under '## Module edges' in ${doc}: "
                          "add its row (what it may include and link) before building it")
    endif()
  endforeach()

  # Each module after everything it names; what cannot be placed is a cycle.
  set(ordered)
  set(left ${modules})
  while(left)
    set(placed FALSE)
    foreach(m IN LISTS left)
      set(ready TRUE)
      foreach(d IN LISTS edges_${m})
        if(NOT d IN_LIST ordered)
          set(ready FALSE)
          break()
        endif()
      endforeach()
      if(ready)
        list(APPEND ordered "${m}")
        list(REMOVE_ITEM left "${m}")
        set(placed TRUE)
      endif()
    endforeach()
    if(NOT placed)
      list(JOIN left ", " cycle)
      message(FATAL_ERROR "${doc}: the rows of ${cycle} name each other in a cycle")
    endif()
  endwhile()

  set(ORB_MODULES "${ordered}" PARENT_SCOPE)
  set(text "# module: the modules its row names (${doc}, '## Module edges')\n")
  foreach(m IN LISTS ordered)
    set(ORB_MODULE_EDGES_${m} "${edges_${m}}" PARENT_SCOPE)
    list(JOIN edges_${m} " " named)
    string(APPEND text "${m}: ${named}\n")
  endforeach()
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/module_edges.txt" CONTENT "${text}" @ONLY)
endfunction()

# orb_module_libraries(SRC_DIR): the static library orb_<m> of every module
# from the sources of its folder (less what ORB_EXCLUDE_<m>, or else
# ORB_EXCLUDE_DEFAULT, matches), linking the libraries of its row. Sources are
# found by folder, so a new file needs no edit here.
function(orb_module_libraries src_dir)
  foreach(m IN LISTS ORB_MODULES)
    file(GLOB srcs CONFIGURE_DEPENDS "${src_dir}/${m}/*.cpp")
    if(DEFINED ORB_EXCLUDE_${m})
      set(exclude "${ORB_EXCLUDE_${m}}")
    else()
      set(exclude "${ORB_EXCLUDE_DEFAULT}")
    endif()
    if(exclude)
      list(FILTER srcs EXCLUDE REGEX "${exclude}")
    endif()
    if(NOT srcs)
      # A folder with no sources yet still links.
      set(srcs "${CMAKE_BINARY_DIR}/orb_empty.cpp")
      file(CONFIGURE OUTPUT "${srcs}" CONTENT "// placeholder\n")
    endif()
    add_library(orb_${m} STATIC ${srcs})
    target_include_directories(orb_${m} PUBLIC "${src_dir}")
    list(TRANSFORM ORB_MODULE_EDGES_${m} PREPEND orb_ OUTPUT_VARIABLE edges)
    target_link_libraries(orb_${m} PUBLIC ${edges})
  endforeach()
endfunction()

# orb_module_link_checks(): for each module a program that links every object
# of orb_<m> (whole archive) and only what its row reaches. A call into a
# module the row does not reach is an undefined reference, and the build
# stops, however the final programs happen to order their libraries.
function(orb_module_link_checks)
  set(main "${CMAKE_BINARY_DIR}/link-checks/main.cpp")
  file(CONFIGURE OUTPUT "${main}" CONTENT "int main() { return 0; }\n")
  add_library(orb_link_check_main OBJECT "${main}")
  foreach(m IN LISTS ORB_MODULES)
    add_executable(orb_links_${m} $<TARGET_OBJECTS:orb_link_check_main>)
    target_link_libraries(orb_links_${m} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,orb_${m}>")
    # Only whether it links matters: no debug sections to copy.
    target_link_options(orb_links_${m} PRIVATE -Wl,--strip-debug)
    set_target_properties(orb_links_${m} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/link-checks")
  endforeach()
endfunction()
