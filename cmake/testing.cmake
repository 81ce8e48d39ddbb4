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
  # Recorded once the folder is read, so that properties set after this call
  # count too. A deferred call reads variables when it runs: the values go in now.
  set(deferred_arguments "[==[${name}]==]")
  foreach(argument IN LISTS ARG_ARGS)
    string(APPEND deferred_arguments " [==[${argument}]==]")
  endforeach()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL hookhelper_record_native_test ${deferred_arguments})")
endfunction()

# The native test manifest, bin/native-tests.json: every test program with
# its arguments, time-out and locks, as CTest runs it. A Windows machine runs
# the programs of a Windows build without CTest from it
# (tests/windows/run-native-tests.ps1); ./dev test checks it against
# `ctest --show-only=json-v1`, so it always lists what CTest runs.
function(hookhelper_json_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

function(hookhelper_json_array out)
  set(items)
  foreach(item IN LISTS ARGN)
    hookhelper_json_string(quoted "${item}")
    list(APPEND items "${quoted}")
  endforeach()
  list(JOIN items ", " joined)
  set(${out} "[${joined}]" PARENT_SCOPE)
endfunction()

function(hookhelper_record_native_test name)
  get_test_property(${name} TIMEOUT timeout)
  get_test_property(${name} RESOURCE_LOCK locks)
  get_test_property(${name} RUN_SERIAL serial)
  if(NOT locks)
    set(locks)
  endif()
  if(serial)
    set(serial true)
  else()
    set(serial false)
  endif()
  hookhelper_json_string(json_name "${name}")
  hookhelper_json_array(json_arguments ${ARGN})
  hookhelper_json_array(json_locks ${locks})
  set_property(GLOBAL APPEND PROPERTY HOOKHELPER_NATIVE_TESTS
    "    {\"name\": ${json_name}, \"program\": \"$<TARGET_FILE_NAME:${name}>\", \"arguments\": ${json_arguments}, \"timeout\": ${timeout}, \"resource_lock\": ${json_locks}, \"run_serial\": ${serial}}")
endfunction()

function(hookhelper_write_native_test_manifest)
  get_property(tests GLOBAL PROPERTY HOOKHELPER_NATIVE_TESTS)
  list(JOIN tests ",\n" entries)
  file(GENERATE OUTPUT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/native-tests.json
    CONTENT "{\n  \"tests\": [\n${entries}\n  ]\n}\n")
endfunction()

# Written when the whole project is read (included from the top folder).
if(WIN32)
  cmake_language(DEFER CALL hookhelper_write_native_test_manifest)
endif()
