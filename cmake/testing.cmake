# hookhelper_add_test(NAME SOURCES ... [LIBRARIES ...] [ARGS ...] [TIMEOUT s] [SERIAL])
# One GoogleTest executable is one CTest test: under Wine every process start
# costs about a second, so test cases are not registered one by one.
# SERIAL tests share a global name (the tests' helper pipe) and never run in parallel.
# Labelled wine when the program is a Windows one (run under Wine on Linux,
# natively on Windows), unit when it is the host's (docs/testing.md).
function(hookhelper_add_test name)
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "SOURCES;LIBRARIES;ARGS" ${ARGN})
  hookhelper_program(${name} SOURCES ${ARG_SOURCES}
    LIBRARIES ${ARG_LIBRARIES} hookhelper_test_headers GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(WIN32)
    set(label wine)
  else()
    set(label unit)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS ${label})
  if(ARG_SERIAL)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK hookhelper_pipe)
  endif()
endfunction()
