# The picture loader and its decoders, part of lienzo_runtime.
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(GIF REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)

target_sources(lienzo_runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/bmp_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dib_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exif_orientation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gif_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icon_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/load_picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/metafile_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/raster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/section_raster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webp_decoder.cpp)
target_link_libraries(lienzo_runtime PRIVATE JPEG::JPEG PNG::PNG GIF::GIF PkgConfig::WEBP)
