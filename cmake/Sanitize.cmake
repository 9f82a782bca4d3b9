# SPDX-License-Identifier: MIT
# glintor_sanitize(target): builds the target under the sanitizers that the
# configuration asks for, without touching the flags of code that is not ours:
#   GLINTOR_SANITIZE (the "sanitize" preset): AddressSanitizer and
#     UndefinedBehaviorSanitizer;
#   GLINTOR_THREAD_SANITIZER (the "tsan" preset): ThreadSanitizer;
#   GLINTOR_FUZZ (the "fuzz" preset, built with clang): ASan and UBSan, and
#     the coverage that libFuzzer steers by.
option(GLINTOR_SANITIZE "Build Glintor's targets under ASan and UBSan" OFF)
option(GLINTOR_THREAD_SANITIZER "Build Glintor's targets under ThreadSanitizer" OFF)
option(GLINTOR_FUZZ "Build Glintor's libFuzzer targets (clang), under ASan and UBSan" OFF)

if(GLINTOR_FUZZ)
  set(GLINTOR_SANITIZERS address,undefined,fuzzer-no-link)
elseif(GLINTOR_SANITIZE)
  set(GLINTOR_SANITIZERS address,undefined)
elseif(GLINTOR_THREAD_SANITIZER)
  set(GLINTOR_SANITIZERS thread)
endif()
if(GLINTOR_SANITIZERS AND GLINTOR_THREAD_SANITIZER AND NOT GLINTOR_SANITIZERS STREQUAL "thread")
  message(FATAL_ERROR "ThreadSanitizer does not combine with ASan, UBSan or fuzzing")
endif()

function(glintor_sanitize target)
  if(NOT GLINTOR_SANITIZERS)
    return()
  endif()
  target_compile_options(${target} PRIVATE
    -fsanitize=${GLINTOR_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # ThreadSanitizer keeps the build type's -O2: its tests trace many
  # frames, each several times slower under it.
  if(NOT GLINTOR_THREAD_SANITIZER)
    target_compile_options(${target} PRIVATE -O1)
  endif()
  target_link_options(${target} PRIVATE -fsanitize=${GLINTOR_SANITIZERS})
endfunction()
