# The page's codec modules: one WebAssembly module per format that most pages
# never show, fetched by the element the first time a picture of that kind is
# shown (codec_bridge.h).
#
#   lienzo_add_codec_module(NAME DECODER function HEADER header
#                           SOURCES folder-relative files... PKG pkg-config modules...
#                           [LIBS libraries without pkg-config files...])
#
# makes lienzo-NAME.mjs (an ES module whose default export starts it) and
# lienzo-NAME.wasm in the build folder's root, beside lienzo.wasm: the native
# decoder's sources and its codec, with the rest of the loader (rasters,
# colour, orientation) from lienzo_picture. Each NAME is added to the global
# property LIENZO_CODEC_MODULES, from which the npm package and the ES module
# take their files.
function(lienzo_add_codec_module name)
  cmake_parse_arguments(M "" "DECODER;HEADER" "SOURCES;PKG;LIBS" ${ARGN})
  set(target lienzo_codec_${name})
  add_executable(${target} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/codec_module_entry.cpp ${M_SOURCES})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME lienzo-${name} SUFFIX ".mjs"
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_compile_definitions(${target} PRIVATE LIENZO_CODEC_DECODE=${M_DECODER}
                             "LIENZO_CODEC_HEADER=\"${M_HEADER}\"")
  pkg_check_modules(LIENZO_CODEC_${name} REQUIRED IMPORTED_TARGET ${M_PKG})
  target_link_libraries(${target} PRIVATE lienzo_picture PkgConfig::LIENZO_CODEC_${name} ${M_LIBS})
  # No file system and no threads: bytes in, pixels out. Its memory grows
  # as the picture needs, up to what a 32-bit module can hold; a picture
  # that cannot have it is 7, as natively.
  target_link_options(${target} PRIVATE
    -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=LienzoCodec -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=16777216 -sMAXIMUM_MEMORY=2147483648
    -sEXPORTED_FUNCTIONS=_lienzo_codec_decode,_lienzo_codec_free,_lienzo_codec_starved,_malloc,_free
    -sEXPORTED_RUNTIME_METHODS=UTF8ToString
    -sFILESYSTEM=0 -sDYNAMIC_EXECUTION=0
    -fexceptions)
  # The main module's decoder for the format calls this module
  # (codec_module_decoders.cpp).
  string(TOUPPER ${name} upper)
  target_compile_definitions(lienzo_picture PRIVATE LIENZO_CODEC_MODULE_${upper}=1)
  set_property(GLOBAL APPEND PROPERTY LIENZO_CODEC_MODULES ${name})
endfunction()
