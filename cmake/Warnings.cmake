# SPDX-License-Identifier: MIT
# glintor_warnings: the warning set of Glintor's own targets, linked privately
# so that it never leaks to third-party code.
add_library(glintor_warnings INTERFACE)
if(MSVC)
  target_compile_options(glintor_warnings INTERFACE /W4 $<$<BOOL:${GLINTOR_WERROR}>:/WX>)
else()
  target_compile_options(glintor_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wold-style-cast
    -Wnon-virtual-dtor -Woverloaded-virtual -Wnull-dereference
    $<$<BOOL:${GLINTOR_WERROR}>:-Werror>)
endif()
