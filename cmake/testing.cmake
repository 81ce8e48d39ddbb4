# hookhelper_add_test(NAME SOURCES ... [LIBRARIES ...] [ARGS ...] [TIMEOUT s] [SERIAL]
#                     [PROPERTIES ...])
# One GoogleTest executable is one CTest test: under Wine every process start
# costs about a second, so test cases are not registered one by one.
# SERIAL tests share a global name (the tests' helper pipe) and never run in parallel.
# Labelled wine when the program is a Windows one (run under Wine on Linux,
# natively on Windows), unit when it is the host's (docs/testing.md).
# A program whose cases passed but for skipped ones exits with 77
# (tests/support/googletest_main.cpp): CTest's skip.
function(hookhelper_add_test name)
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "SOURCES;LIBRARIES;ARGS;PROPERTIES" ${ARGN})
  hookhelper_program(${name} SOURCES ${ARG_SOURCES}
    LIBRARIES ${ARG_LIBRARIES} hookhelper_test_headers hookhelper_googletest_main)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(WIN32)
    set(label wine)
  else()
    set(label unit)
  endif()
  set(properties TIMEOUT ${ARG_TIMEOUT} LABELS ${label} ${ARG_PROPERTIES})
  if(ARG_SERIAL)
    list(APPEND properties RESOURCE_LOCK hookhelper_pipe)
  endif()
  hookhelper_add_program_test(${name} ${name} ARGS ${ARG_ARGS} PROPERTIES ${properties})
endfunction()

# hookhelper_add_program_test(NAME PROGRAM [ARGS ...] [LINUX_RUNNER SCRIPT] PROPERTIES ...)
# The CTest test NAME of the GoogleTest program PROGRAM (a target), with CTest's
# skip code 77. Built for Windows on Linux, it goes into the Windows test list
# (below) instead: on the Linux build machine SCRIPT, when given, runs the
# program (through scripts/wine-run), the emulator otherwise.
function(hookhelper_add_program_test name program)
  cmake_parse_arguments(ARG "" "LINUX_RUNNER" "ARGS;PROPERTIES" ${ARGN})
  if(NOT (WIN32 AND CMAKE_CROSSCOMPILING))
    add_test(NAME ${name} COMMAND ${program} ${ARG_ARGS})
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 ${ARG_PROPERTIES})
    return()
  endif()
  set(run "set(hookhelper_run \${hookhelper_googletest_run})\n")
  if(ARG_LINUX_RUNNER)
    set(runner hookhelper_run_${name})
    set_property(GLOBAL APPEND PROPERTY HOOKHELPER_LINUX_RUNNERS "set(${runner} \"${ARG_LINUX_RUNNER}\")")
    string(APPEND run "if(NOT CMAKE_HOST_WIN32 AND ${runner})\n  set(hookhelper_run \"\${${runner}}\")\nendif()\n")
  endif()
  set(arguments)
  foreach(argument IN LISTS ARG_ARGS)
    string(APPEND arguments " [==[${argument}]==]")
  endforeach()
  hookhelper_windows_list_add(${name} "${run}"
    "\${hookhelper_run} \"\${hookhelper_here}/$<TARGET_FILE_NAME:${program}>\"${arguments}"
    SKIP_RETURN_CODE 77 ${ARG_PROPERTIES})
endfunction()

# hookhelper_windows_list_add(NAME PRELUDE COMMAND PROPERTY VALUE ...): one
# test of the Windows test list, in its own folder, after the list's code PRELUDE.
function(hookhelper_windows_list_add name prelude command)
  set(properties)
  foreach(property IN LISTS ARGN)
    string(APPEND properties " [==[${property}]==]")
  endforeach()
  string(CONCAT entry
    "\nfile(MAKE_DIRECTORY \"\${hookhelper_work}/${name}\")\n${prelude}"
    "add_test([==[${name}]==] ${command})\n"
    "set_tests_properties([==[${name}]==] PROPERTIES${properties}\n"
    "  WORKING_DIRECTORY \"\${hookhelper_work}/${name}\")\n")
  set_property(GLOBAL APPEND_STRING PROPERTY HOOKHELPER_WINDOWS_TESTS "${entry}")
endfunction()

# hookhelper_add_windows_script_test(NAME SCRIPT [DEFINES -DNAME=VALUE ...] PROPERTIES ...)
# A test of the Windows test list that is a CMake script (copied beside the
# list), run with `cmake -P` where the list runs: natively on Windows, with
# -DEMULATOR naming the emulator elsewhere. A DEFINES value may name the list's
# variables: ${hookhelper_here} (the list's folder), ${hookhelper_package} (the
# release package's folder). -DWORK is the test's own folder. The script
# skips by printing "SKIPPED: REASON" first and ending.
function(hookhelper_add_windows_script_test name script)
  cmake_parse_arguments(ARG "" "" "DEFINES;PROPERTIES" ${ARGN})
  if(NOT (WIN32 AND CMAKE_CROSSCOMPILING))
    return()
  endif()
  get_filename_component(script_name ${script} NAME)
  configure_file(${script} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${script_name} COPYONLY)
  set(defines)
  foreach(define IN LISTS ARG_DEFINES)
    string(APPEND defines " \"${define}\"")
  endforeach()
  hookhelper_windows_list_add(${name} ""
    "cmake \"-DEMULATOR=\${hookhelper_emulator}\" \"-DWORK=\${hookhelper_work}/${name}\"${defines}\n  -P \"\${hookhelper_here}/${script_name}\""
    SKIP_REGULAR_EXPRESSION "^SKIPPED: " ${ARG_PROPERTIES})
endfunction()

# hookhelper_write_windows_tests(): after every test is registered. The Windows
# test list, bin/CTestTestfile.cmake: what CI's Windows job runs beside the
# programs (`ctest --test-dir bin`), and what the build's own test list runs
# here, through the emulator, by including it (no test program runs twice).
# Its paths are relative to its folder; each test works in a folder of its
# own, test-work/NAME beside it.
function(hookhelper_write_windows_tests)
  if(NOT (WIN32 AND CMAKE_CROSSCOMPILING))
    return()
  endif()
  get_property(tests GLOBAL PROPERTY HOOKHELPER_WINDOWS_TESTS)
  get_property(runners GLOBAL PROPERTY HOOKHELPER_LINUX_RUNNERS)
  list(JOIN runners "\n" runners)
  set(list_file ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/CTestTestfile.cmake)
  set(header [==[
# The Windows test programs of this folder, made by the build
# (cmake/testing.cmake) from the list of its tests:
#   ctest --test-dir FOLDER [-L LABEL] [-j N]
# On Windows CTest starts each program itself. Elsewhere an emulator runs it,
# scripts/wine-run: the one HOOKHELPER_EMULATOR names, else the build's own
# test list's.
if(CMAKE_CURRENT_LIST_DIR)
  set(hookhelper_here "${CMAKE_CURRENT_LIST_DIR}")
else()
  file(REAL_PATH "." hookhelper_here)
endif()
set(hookhelper_work "${hookhelper_here}/../test-work")
if(NOT hookhelper_package)
  set(hookhelper_package "${hookhelper_here}/../package")
endif()
if(CMAKE_HOST_WIN32)
  set(hookhelper_googletest_run)
  set(hookhelper_emulator)
else()
  if(DEFINED ENV{HOOKHELPER_EMULATOR})
    set(hookhelper_emulator "$ENV{HOOKHELPER_EMULATOR}")
  endif()
  if(NOT hookhelper_emulator)
    message(FATAL_ERROR "Windows programs: set HOOKHELPER_EMULATOR to the emulator (scripts/wine-run)")
  endif()
  set(hookhelper_googletest_run "${hookhelper_emulator}" --googletest)
endif()
]==])
  file(GENERATE OUTPUT ${list_file} CONTENT "${header}${tests}")
  # The build's own list: the emulator and the scripts that run a program on
  # this machine, then the Windows list.
  set(linux_part ${CMAKE_BINARY_DIR}/windows-test-runners.cmake)
  # The release package of ./dev package (release/package.sh).
  file(WRITE ${linux_part} "set(hookhelper_emulator \"${CMAKE_CROSSCOMPILING_EMULATOR}\")\n"
    "set(hookhelper_package \"${PROJECT_SOURCE_DIR}/build/package\")\n${runners}\n")
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${linux_part} ${list_file})
endfunction()
