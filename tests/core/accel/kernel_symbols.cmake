# SPDX-License-Identifier: MIT
# cmake -DNM=<nm> -DOBJECTS=<objects joined by |> -P kernel_symbols.cmake
#
# Fails unless the AVX2 kernel's object (kernels_avx2.cpp) defines no symbol
# that the linker could take for another file's: its entry points are its
# only global definitions, and it defines nothing weak or unique (nm's W, V,
# u). An inline function or template instance compiled there with AVX2 and
# shared with other files could be the copy the linker keeps for the whole
# program, run on processors without AVX2 (see core/accel/simd/lanes.h).
string(REPLACE "|" ";" objects "${OBJECTS}")
set(avx2 "")
foreach(object IN LISTS objects)
  if(object MATCHES "kernels_avx2\\.cpp\\.o(bj)?$")
    set(avx2 "${object}")
  endif()
endforeach()
if(avx2 STREQUAL "")
  message(FATAL_ERROR "no object of kernels_avx2.cpp among ${OBJECTS}")
endif()

execute_process(COMMAND "${NM}" "${avx2}" OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${avx2} failed (${status})")
endif()

# FindPacketAvx2 and ShadeAvx2, mangled.
set(entry_points "^_Z(14FindPacketAvx2|9ShadeAvx2)")
string(REPLACE "\n" ";" lines "${listing}")
set(entry_count 0)
set(shared "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
    continue()
  endif()
  set(type "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  # Undefined references (U, and weak ones w, v) define nothing here; the
  # unwinder's pointer to the C++ personality routine, which some builds
  # emit as weak data, is the same in every file and no code.
  if(type MATCHES "^[Uwv]$" OR name STREQUAL "DW.ref.__gxx_personality_v0")
    continue()
  endif()
  if(name MATCHES "${entry_points}" AND type STREQUAL "T")
    math(EXPR entry_count "${entry_count} + 1")
  elseif(type MATCHES "^[A-Zu]$")
    string(APPEND shared "\n  ${type} ${name}")
  endif()
endforeach()

if(NOT shared STREQUAL "")
  message(FATAL_ERROR "${avx2} defines symbols other files could share:${shared}")
endif()
if(NOT entry_count EQUAL 2)
  message(FATAL_ERROR "${avx2} defines ${entry_count} of its 2 entry points")
endif()
message(STATUS "${avx2}: only its 2 entry points are global, nothing weak")
