# SPDX-License-Identifier: MIT
# glintor_sanitize(target): builds the target under AddressSanitizer and
# UndefinedBehaviorSanitizer when GLINTOR_SANITIZE is on (the "sanitize"
# preset), without touching the flags of code that is not ours.
option(GLINTOR_SANITIZE "Build Glintor's targets under ASan and UBSan" OFF)

function(glintor_sanitize target)
  if(NOT GLINTOR_SANITIZE)
    return()
  endif()
  set(flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(${target} PRIVATE ${flags} -O1)
  target_link_options(${target} PRIVATE -fsanitize=address,undefined)
endfunction()
