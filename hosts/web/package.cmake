# The element as the web's tooling takes it, beside the classic script:
#   lienzo-control.mjs      an ES module made from lienzo-control.js with
#                           lienzo.js bundled in (esbuild); importing it
#                           registers the element, and it names lienzo.wasm
#                           beside itself, so bundlers copy that file
#   lienzo-control-V.tgz    the npm package (npm pack of build/web/package/):
#                           both scripts, the module, its types and the
#                           custom-elements.json manifest, and the codec
#                           modules (lienzo-NAME.mjs and .wasm) beside them
# esbuild comes pinned from the web tests' lock file (make web-node installs it
# into build/web/node before configuring).
set(LIENZO_NODE_MODULES ${CMAKE_BINARY_DIR}/node/node_modules)
set(LIENZO_ESBUILD ${LIENZO_NODE_MODULES}/.bin/esbuild)
if(NOT EXISTS ${LIENZO_ESBUILD})
  message(FATAL_ERROR "esbuild is not in ${LIENZO_NODE_MODULES}: make web-node installs it")
endif()
find_program(LIENZO_NPM npm REQUIRED NO_CMAKE_FIND_ROOT_PATH)

set(LIENZO_GLUE ${CMAKE_BINARY_DIR}/lienzo.js)
# The codec modules (lienzo_add_codec_module): each one's two files.
get_property(LIENZO_CODECS GLOBAL PROPERTY LIENZO_CODEC_MODULES)
set(LIENZO_CODEC_URLS "")
set(LIENZO_CODEC_FILES "")
set(LIENZO_CODEC_TARGETS "")
set(LIENZO_CODEC_FILE_NAMES "")
set(LIENZO_CODEC_EXPORTS "")
foreach(codec ${LIENZO_CODECS})
  string(APPEND LIENZO_CODEC_URLS "  ${codec}: {\n"
         "    glue: new URL(\"lienzo-${codec}.mjs\", import.meta.url),\n"
         "    wasm: new URL(\"lienzo-${codec}.wasm\", import.meta.url),\n  },\n")
  list(APPEND LIENZO_CODEC_FILES ${CMAKE_BINARY_DIR}/lienzo-${codec}.mjs
       ${CMAKE_BINARY_DIR}/lienzo-${codec}.wasm)
  list(APPEND LIENZO_CODEC_TARGETS lienzo_codec_${codec})
  string(APPEND LIENZO_CODEC_FILE_NAMES "    \"lienzo-${codec}.mjs\",\n    \"lienzo-${codec}.wasm\",\n")
  string(APPEND LIENZO_CODEC_EXPORTS "    \"./lienzo-${codec}.mjs\": \"./lienzo-${codec}.mjs\",\n"
         "    \"./lienzo-${codec}.wasm\": \"./lienzo-${codec}.wasm\",\n")
endforeach()
set(LIENZO_MODULE_GLOBALS ${CMAKE_CURRENT_BINARY_DIR}/module-globals.js)
configure_file(module-globals.js.in ${LIENZO_MODULE_GLOBALS} @ONLY)
set(LIENZO_MODULE ${CMAKE_BINARY_DIR}/lienzo-control.mjs)
add_custom_command(OUTPUT ${LIENZO_MODULE}
  COMMAND ${LIENZO_ESBUILD} ${CMAKE_CURRENT_SOURCE_DIR}/lienzo-control.js
          --bundle --format=esm --inject:${LIENZO_MODULE_GLOBALS}
          # lienzo.js's UMD tail asks for an AMD loader; a module has none.
          --define:define=undefined
          --minify-whitespace --minify-syntax --log-level=warning
          "--banner:js=// lienzo-control.mjs: <lienzo-control> as an ES module, made from lienzo-control.js and lienzo.js."
          --outfile=${LIENZO_MODULE}
  DEPENDS lienzo-control.js ${LIENZO_MODULE_GLOBALS} lienzo_web
  COMMENT "ES module lienzo-control.mjs"
  VERBATIM)

set(LIENZO_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
set(LIENZO_TARBALL ${CMAKE_BINARY_DIR}/lienzo-control-${PROJECT_VERSION}.tgz)
configure_file(package.json.in ${LIENZO_PACKAGE_DIR}/package.json @ONLY)
set(LIENZO_PACKAGE_SOURCES
  ${CMAKE_BINARY_DIR}/lienzo-control.js ${LIENZO_MODULE}
  ${CMAKE_CURRENT_SOURCE_DIR}/lienzo-control.d.ts ${CMAKE_CURRENT_SOURCE_DIR}/custom-elements.json)

# The threaded module, which the web-threads preset builds into
# build/web/threads (make web builds it first), goes beside the plain one:
# into the build folder's root, where the classic script looks for it, and
# into the package.
set(LIENZO_WEB_THREADS_DIR ${CMAKE_BINARY_DIR}/threads CACHE PATH
    "Where the web-threads preset builds the threaded module")
set(LIENZO_THREADS_BUILT "")
set(LIENZO_THREADS_FILES "")
foreach(file lienzo-threads.js lienzo-threads.wasm lienzo-threads.worker.js)
  list(APPEND LIENZO_THREADS_BUILT ${LIENZO_WEB_THREADS_DIR}/${file})
  list(APPEND LIENZO_THREADS_FILES ${CMAKE_BINARY_DIR}/${file})
endforeach()
if(NOT EXISTS ${LIENZO_WEB_THREADS_DIR}/lienzo-threads.wasm)
  message(FATAL_ERROR "No threaded module in ${LIENZO_WEB_THREADS_DIR}: build the web-threads "
                      "preset first (make web does)")
endif()
add_custom_command(OUTPUT ${LIENZO_THREADS_FILES}
  COMMAND ${CMAKE_COMMAND} -E copy ${LIENZO_THREADS_BUILT} ${CMAKE_BINARY_DIR}/
  DEPENDS ${LIENZO_THREADS_BUILT}
  COMMENT "The threaded module beside the plain one"
  VERBATIM)

set(LIENZO_PACKAGE_FILES ${LIENZO_PACKAGE_SOURCES} ${LIENZO_THREADS_FILES}
  ${CMAKE_BINARY_DIR}/lienzo.js ${CMAKE_BINARY_DIR}/lienzo.wasm ${LIENZO_CODEC_FILES})
add_custom_command(OUTPUT ${LIENZO_TARBALL}
  COMMAND ${CMAKE_COMMAND} -E copy ${LIENZO_PACKAGE_FILES} ${LIENZO_PACKAGE_DIR}/
  COMMAND ${LIENZO_NPM} pack --ignore-scripts --silent --pack-destination ${CMAKE_BINARY_DIR}
  WORKING_DIRECTORY ${LIENZO_PACKAGE_DIR}
  # lienzo.js and lienzo.wasm are what linking lienzo_web makes, which ninja
  # knows only through the target: named as files here, a clean build finds
  # no rule for them.
  DEPENDS ${LIENZO_PACKAGE_SOURCES} ${LIENZO_THREADS_FILES} ${LIENZO_PACKAGE_DIR}/package.json
          lienzo_web ${LIENZO_CODEC_TARGETS}
  COMMENT "npm package lienzo-control-${PROJECT_VERSION}.tgz"
  VERBATIM)
add_custom_target(lienzo_web_package ALL DEPENDS ${LIENZO_MODULE} ${LIENZO_TARBALL})
