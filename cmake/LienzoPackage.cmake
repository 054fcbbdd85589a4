# What `cmake --install` puts beside the library and the programs: the public
# headers, the CMake package (find_package(Lienzo)) and lienzo.pc.
#
# The installed package is written by hand rather than exported from the
# in-tree targets: those carry lienzo_options (warnings, and the sanitizers in
# the debug preset), which are this project's business, not its users'.
include(CMakePackageConfigHelpers)

set(LIENZO_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Lienzo)

# The embedding API is include/lienzo/ alone: its headers include only each
# other and the standard library, so <lienzo/lienzo.h> works with
# <includedir> on the include path. tests/control checks that each of them
# compiles from a copy of exactly this list.
set(LIENZO_PUBLIC_HEADERS
    do_events.h error.h export.h invoke_result.h lienzo.h message_loop.h orientation.h
    property_bag.h site.h snapshot.h variant.h)
list(TRANSFORM LIENZO_PUBLIC_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/include/lienzo/)
install(FILES ${LIENZO_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/lienzo)

set(LIENZO_HAS_WIDGET FALSE)
if(TARGET lienzo_widget)
  set(LIENZO_HAS_WIDGET TRUE)
  # The widget's header sits beside lienzo.h: <lienzo/lienzo_widget.h>.
  install(FILES ${PROJECT_SOURCE_DIR}/hosts/desktop/lienzo_widget.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/lienzo)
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
