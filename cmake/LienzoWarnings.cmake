# Shared compile settings for every Lienzo target.
add_library(lienzo_options INTERFACE)
target_compile_options(lienzo_options INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
  -Werror=return-type -Werror=uninitialized -Werror=format-security
  -Werror=delete-non-virtual-dtor -Werror=narrowing)
option(LIENZO_WERROR "Treat compiler warnings as errors" OFF)
if(LIENZO_WERROR)
  # Compile time only: the link-time optimiser warns about inlined code of
  # system headers (Qt's containers) that it can no longer tell from ours.
  target_compile_options(lienzo_options INTERFACE -Werror)
endif()
if(LIENZO_SANITIZE)
  target_compile_options(lienzo_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(lienzo_options INTERFACE -fsanitize=address,undefined)
endif()

# lienzo_add_library(name folder-relative sources...)
function(lienzo_add_library name)
  add_library(${name} ${ARGN})
  target_link_libraries(${name} PUBLIC lienzo_options)
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
endfunction()

# lienzo_add_test(name LABEL label SOURCES ... LIBS ...)
function(lienzo_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # The layers' test hooks are libraries of their own, which only tests link
  # (none of them reaches a codec, so the layer checks on test programs hold).
  target_link_libraries(${name} PRIVATE ${T_LIBS} lienzo_gdi_testing lienzo_core_testing
                        lienzo_inet_testing GTest::gtest GTest::gtest_main lienzo_options)
  # Test names only: a parameter's value printed as raw bytes helps nobody.
  gtest_discover_tests(${name} PROPERTIES LABELS ${T_LABEL} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endfunction()
