# SPDX-License-Identifier: MIT
# glintor_gzip(INPUT OUTPUT): OUTPUT is INPUT compressed at build time as
# Debian's tools compress documentation: the best compression and no file
# name or time stamp in the header, so every build gives the same bytes.
include_guard(GLOBAL)
find_program(GLINTOR_GZIP gzip REQUIRED)

function(glintor_gzip input output)
  get_filename_component(name ${output} NAME)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GLINTOR_GZIP} -9nc ${input} > ${output}
    DEPENDS ${input}
    COMMENT "Compressing ${name}"
    VERBATIM)
endfunction()
