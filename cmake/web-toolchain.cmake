# The WebAssembly build: Debian's emscripten, with the picture codecs that
# hosts/web/codecs.sh builds from Debian's sources into LIENZO_CODECS_PREFIX.
set(LIENZO_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "Where emscripten lives")
include(${LIENZO_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

set(LIENZO_CODECS_PREFIX "" CACHE PATH "The codecs built for WebAssembly")
if(LIENZO_CODECS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${LIENZO_CODECS_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${LIENZO_CODECS_PREFIX})
  # pkg-config must see these codecs and none of the machine's own.
  set(ENV{PKG_CONFIG_LIBDIR} ${LIENZO_CODECS_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# The control's failures are C++ exceptions; Asyncify's yields pass through
# emscripten's JavaScript-based exception handling. WebAssembly SIMD, as the
# codecs are built (hosts/web/codecs.sh): the drawing layer's averages and
# our own JPEG reader are vectorised by the compiler.
set(CMAKE_C_FLAGS_INIT "-fexceptions -msimd128")
set(CMAKE_CXX_FLAGS_INIT "-fexceptions -msimd128")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions")

# The threaded module (for pages that are cross-origin isolated): every object
# with atomics and bulk memory, linked against emscripten's threaded system
# libraries, so the picture loader's decode pool runs on Web Workers.
option(LIENZO_WEB_THREADS "Build the threaded module (lienzo-threads.js)" OFF)
if(LIENZO_WEB_THREADS)
  string(APPEND CMAKE_C_FLAGS_INIT " -pthread")
  string(APPEND CMAKE_CXX_FLAGS_INIT " -pthread")
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -pthread")
endif()
