# Metafiles and icons of the drawing layer.
target_sources(lienzo_gdi PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/draw_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wmf_parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/emf_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/play.cpp
  ${CMAKE_CURRENT_LIST_DIR}/metafile_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icon.cpp)
