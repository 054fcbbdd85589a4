# The dispatch layer, the type library model and the class registry.
target_sources(lienzo_runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/variant.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/guid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/type_library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idl_printer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/class_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/class_factory.cpp)
