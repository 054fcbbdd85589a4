# What `cmake --install` puts beside the library and the programs: the public
# headers, the CMake package (find_package(Lienzo)) and lienzo.pc.
#
# The installed package is written by hand rather than exported from the
# in-tree targets: those carry lienzo_options (warnings, and the sanitizers in
# the debug preset), which are this project's business, not its users'.
include(CMakePackageConfigHelpers)

set(LIENZO_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Lienzo)

# lienzo_header_closure(<out> <header>...): the given headers and every project
# header they include, followed transitively. A quoted or angled include names
# a project header when it exists below include/ or the source root; anything
# else (the standard library, Qt) is left to the user's system.
function(lienzo_header_closure out)
  set(seen "")
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo header)
    if(header IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${header})
    file(STRINGS ${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" name "${line}")
      foreach(root ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})
        if(EXISTS ${root}/${name} AND NOT IS_DIRECTORY ${root}/${name})
          list(APPEND todo ${root}/${name})
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
  # Editing an installed header re-runs the scan.
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${seen})
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# lienzo_install_headers(<header>...): installs the closure of the headers.
# include/X lands at <includedir>/X, so <lienzo/lienzo.h> works with
# <includedir>; any other project header Y lands at <includedir>/lienzo/Y,
# where the headers' own "platform/..." includes find it with
# <includedir>/lienzo on the include path.
function(lienzo_install_headers)
  lienzo_header_closure(headers ${ARGN})
  foreach(header ${headers})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${header})
    if(rel MATCHES "^include/(.*)$")
      set(dest ${CMAKE_INSTALL_INCLUDEDIR}/${CMAKE_MATCH_1})
    else()
      set(dest ${CMAKE_INSTALL_INCLUDEDIR}/lienzo/${rel})
    endif()
    get_filename_component(dir ${dest} DIRECTORY)
    install(FILES ${header} DESTINATION ${dir})
  endforeach()
endfunction()

# A host serves the message loop and may yield (include/lienzo/example.cpp
# does both), so those two headers are public beside the embedding API.
lienzo_install_headers(${PROJECT_SOURCE_DIR}/include/lienzo/lienzo.h
                       ${PROJECT_SOURCE_DIR}/platform/runtime/core/message_loop.h
                       ${PROJECT_SOURCE_DIR}/platform/runtime/core/do_events.h)

set(LIENZO_HAS_WIDGET FALSE)
if(TARGET lienzo_widget)
  set(LIENZO_HAS_WIDGET TRUE)
  # The widget's header sits beside lienzo.h: <lienzo/lienzo_widget.h>.
  install(FILES ${PROJECT_SOURCE_DIR}/hosts/desktop/lienzo_widget.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/lienzo)
  lienzo_header_closure(widget_headers ${PROJECT_SOURCE_DIR}/hosts/desktop/lienzo_widget.h)
  list(REMOVE_ITEM widget_headers ${PROJECT_SOURCE_DIR}/hosts/desktop/lienzo_widget.h)
  lienzo_install_headers(${widget_headers})
endif()

# Lets a user tell a sanitized build's library apart: linking it needs the
# same -fsanitize link options (see README.md).
if(LIENZO_SANITIZE)
  set(LIENZO_PACKAGE_SANITIZED TRUE)
else()
  set(LIENZO_PACKAGE_SANITIZED FALSE)
endif()

configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/LienzoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/LienzoConfig.cmake
  INSTALL_DESTINATION ${LIENZO_PACKAGE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
# 0.x: a new minor version may change the embedding API.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/package/LienzoConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/LienzoConfig.cmake
              ${PROJECT_BINARY_DIR}/package/LienzoConfigVersion.cmake
        DESTINATION ${LIENZO_PACKAGE_DIR})

# lienzo.pc finds its prefix from its own place, so an install moved or made
# with `cmake --install --prefix` elsewhere stays usable.
set(LIENZO_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(LIENZO_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH up /${LIENZO_PC_DIR} /)
  string(REGEX REPLACE "/$" "" up "${up}")
  set(LIENZO_PC_PREFIX "\${pcfiledir}/${up}")
endif()
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_${kind}})
    set(LIENZO_PC_${kind} ${CMAKE_INSTALL_${kind}})
  else()
    set(LIENZO_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/lienzo.pc.in ${PROJECT_BINARY_DIR}/package/lienzo.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/lienzo.pc DESTINATION ${LIENZO_PC_DIR})
