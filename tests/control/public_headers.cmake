# cmake -DCXX=... -DHEADERS=a.h|b.h -DWORK=dir -P public_headers.cmake
# Copies exactly the installed list of public headers into WORK/include/lienzo
# and compiles each one on its own, with that directory alone on the include
# path and warnings as errors: the embedding API needs nothing else of the
# tree, and a header it includes but the list misses fails here.
string(REPLACE "|" ";" headers "${HEADERS}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/include/lienzo)
foreach(header ${headers})
  file(COPY ${header} DESTINATION ${WORK}/include/lienzo)
endforeach()
set(failed FALSE)
foreach(header ${headers})
  get_filename_component(name ${header} NAME)
  file(WRITE ${WORK}/${name}.cpp "#include <lienzo/${name}>\n")
  execute_process(
    COMMAND ${CXX} -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror
            -I${WORK}/include ${WORK}/${name}.cpp
    RESULT_VARIABLE rc ERROR_VARIABLE errors)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "lienzo/${name} does not compile on its own:\n${errors}")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "the public headers are not self-contained")
endif()
