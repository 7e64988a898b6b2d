# Layers the build enforces.
#
# Every library sees only its own headers and those of the libraries it links.
# Headers are included by their path from the project root ("devices/Instrument.h"),
# but the root itself is on no include path: each library's headers are linked
# into build/include/<library>/<folder>/, and that folder is the library's
# public include directory. A core that includes a window header, or a window
# library that uses another subsystem's windows without linking them, fails to
# compile with "No such file".

# Puts the header `source` at `staged`: a symbolic link, or with
# TIVRA_FORWARDING_HEADERS (Windows, where links need privileges) a header of
# one line that includes the source by its full path, so that edits to the
# source still count.
function(tivra_stage_header source staged)
  if(TIVRA_FORWARDING_HEADERS)
    file(CONFIGURE OUTPUT ${staged} CONTENT "#include \"${source}\"\n" @ONLY)
  else()
    file(CREATE_LINK ${source} ${staged} SYMBOLIC)
  endif()
endfunction()

# Links the headers of `folder` (non-recursive, relative to the project root)
# into build/include/<name>/<folder>/ and returns that include root in `out`.
function(tivra_stage_headers name folder out)
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  if(TIVRA_FORWARDING_HEADERS)
    # Kept where unchanged (a new time stamp would rebuild everything), only
    # those of removed headers deleted.
    file(GLOB staged ${root}/${folder}/*.h)
    foreach(s ${staged})
      get_filename_component(leaf ${s} NAME)
      if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${folder}/${leaf})
        file(REMOVE ${s})
      endif()
    endforeach()
  else()
    file(REMOVE_RECURSE ${root})
  endif()
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(h ${headers})
    get_filename_component(leaf ${h} NAME)
    tivra_stage_header(${h} ${root}/${folder}/${leaf})
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# tivra_library(<name> [FOLDER <folder>] [LINKS <libraries>...])
# A static library of the *.cpp and *.h of the calling folder (or FOLDER),
# with its headers staged as above. LINKS are its declared dependencies.
function(tivra_library name)
  cmake_parse_arguments(arg "" "FOLDER" "LINKS" ${ARGN})
  if(arg_FOLDER)
    set(folder ${arg_FOLDER})
  else()
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h
                                  ${CMAKE_SOURCE_DIR}/${folder}/*.qrc)
  list(FILTER src EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${src})
  tivra_stage_headers(${name} ${folder} inc)
  target_include_directories(${name} PUBLIC ${inc})
  target_link_libraries(${name} PUBLIC ${arg_LINKS})
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
endfunction()

# A subsystem's core: plain C++ with Qt Core at most (no widgets to link).
function(tivra_core name)
  tivra_library(${name} LINKS Qt6::Core ${ARGN})
endfunction()

# A subsystem's windows (the folder's ui/): widgets over the cores it declares.
# The window designs are in forms/.
function(tivra_windows name)
  if(TIVRA_FUZZ)
    return()   # an instrumented build holds the cores only
  endif()
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/ui)
  tivra_library(${name} FOLDER ${folder} LINKS Qt6::Widgets tivra_forms ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/forms)
endfunction()

# What the window designs share (forms/*.h): every window library links it.
function(tivra_forms)
  add_library(tivra_forms INTERFACE)
  tivra_stage_headers(tivra_forms forms inc)
  target_include_directories(tivra_forms INTERFACE ${inc})
  target_link_libraries(tivra_forms INTERFACE Qt6::Widgets)
endfunction()

# tivra_install_gzipped(<path> <destination>): gzips a file of the calling folder
# at build time and installs it as <name>.gz into <destination>.
function(tivra_install_gzipped path destination)
  get_filename_component(name ${path} NAME)
  set(src ${CMAKE_CURRENT_SOURCE_DIR}/${path})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  # -n: no name or time stamp inside, so the same file gives the same bytes.
  add_custom_command(OUTPUT ${out}
    COMMAND gzip -9 -n -c ${src} > ${out}
    DEPENDS ${src}
    VERBATIM)
  add_custom_target(gzip_${name} ALL DEPENDS ${out})
  install(FILES ${out} DESTINATION ${destination})
endfunction()

# tivra_man_page(<path/page.N>): a man page of the calling folder, gzipped,
# installed into section N.
function(tivra_man_page path)
  string(REGEX MATCH "[1-9]$" section ${path})
  tivra_install_gzipped(${path} ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
