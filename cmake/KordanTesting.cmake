# kordan_add_test(NAME SOURCES a.cpp b.cpp LIBS kordan_x ... [LABELS l ...] [TIMEOUT s])
# One GoogleTest executable registered as one CTest test.
#
# The label `threads` marks a test that starts threads of its own or runs a program that does
# (the miner, balance and history polls, transfers, test HTTPS servers, kordan-devnet). The
# ThreadSanitizer preset runs only those, and `threads_tests` builds only what they need, so
# the ThreadSanitizer build skips the rest of the project.
add_custom_target(threads_tests)

# Sanitizer builds run several times slower; their presets raise this so that TIMEOUT keeps
# meaning "hung", not "instrumented".
set(KORDAN_TEST_TIMEOUT_SCALE 1 CACHE STRING "Factor applied to every kordan_add_test TIMEOUT")

function(kordan_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME ${name} COMMAND ${name})
  if(T_TIMEOUT)
    math(EXPR timeout "${T_TIMEOUT} * ${KORDAN_TEST_TIMEOUT_SCALE}")
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if("threads" IN_LIST T_LABELS)
    add_dependencies(threads_tests ${name})
  endif()
endfunction()

# kordan_threads_test(test TARGETS t ...): labels a test made by plain add_test `threads` and
# adds the programs it runs to `threads_tests`.
function(kordan_threads_test test)
  cmake_parse_arguments(T "" "" "TARGETS" ${ARGN})
  set_property(TEST ${test} APPEND PROPERTY LABELS threads)
  add_dependencies(threads_tests ${T_TARGETS})
endfunction()

# Sanitizer runs write their reports here (see CMakePresets.json); scripts/test fails on any.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/sanitizer-reports)
