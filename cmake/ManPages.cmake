# SPDX-License-Identifier: MIT
# glintor_add_man_page(SOURCE): a man page written in scdoc, e.g.
# docs/man/glintor.6.scd, turned into roff at build time and installed
# compressed into the man directory of its section (the number before .scd).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/Gzip.cmake)
find_program(GLINTOR_SCDOC scdoc REQUIRED)

function(glintor_add_man_page source)
  get_filename_component(page ${source} NAME_WLE)
  string(REGEX MATCH "[0-9]+$" section ${page})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${page})
  add_custom_command(OUTPUT ${output}
    COMMAND ${GLINTOR_SCDOC} < ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Man page ${page}"
    VERBATIM)
  glintor_gzip(${output} ${output}.gz)
  add_custom_target(man-${page} ALL DEPENDS ${output}.gz)
  # GNUInstallDirs sets the man directory per directory scope.
  include(GNUInstallDirs)
  install(FILES ${output}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT linux)
endfunction()
