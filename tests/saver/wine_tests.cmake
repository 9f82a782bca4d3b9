# SPDX-License-Identifier: MIT
# Tests of the cross build run under Wine. One Wine prefix serves the whole
# test session: a setup fixture makes it fresh (wineboot takes a while), a
# cleanup fixture removes it, and the tests that use it take turns.
find_program(GLINTOR_PYTHON python3 REQUIRED)
set(GLINTOR_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(GLINTOR_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/wine_run.py)

add_test(NAME WinePrefixSetup
  COMMAND ${GLINTOR_PYTHON} ${GLINTOR_WINE_RUN} setup --prefix ${GLINTOR_WINE_PREFIX})
add_test(NAME WinePrefixCleanup
  COMMAND ${GLINTOR_PYTHON} ${GLINTOR_WINE_RUN} cleanup --prefix ${GLINTOR_WINE_PREFIX})
set_tests_properties(WinePrefixSetup PROPERTIES
  FIXTURES_SETUP wine RESOURCE_LOCK wine TIMEOUT 400 LABELS "wine;e2e")
set_tests_properties(WinePrefixCleanup PROPERTIES
  FIXTURES_CLEANUP wine RESOURCE_LOCK wine TIMEOUT 120 LABELS "wine;e2e")

# glintor_add_wine_test(TARGET): the whole GoogleTest executable as one test.
function(glintor_add_wine_test target)
  add_test(NAME ${target}
    COMMAND ${GLINTOR_PYTHON} ${GLINTOR_WINE_RUN} run --prefix ${GLINTOR_WINE_PREFIX}
      --timeout 300 -- $<TARGET_FILE:${target}>)
  set_tests_properties(${target} PROPERTIES
    FIXTURES_REQUIRED wine RESOURCE_LOCK wine TIMEOUT 360 LABELS wine)
endfunction()
