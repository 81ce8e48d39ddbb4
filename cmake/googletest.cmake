# GoogleTest, found and never downloaded: an installed copy first (vcpkg, a
# package, CMAKE_PREFIX_PATH), else a source tree built with the project
# (HOOKHELPER_GTEST_SOURCE; by default Debian's source package on Linux,
# external/googletest on Windows). Without either the product builds without
# tests, unless HOOKHELPER_BUILD_TESTS asks for them (below).
# The Linux presets set CMAKE_DISABLE_FIND_PACKAGE_GTest: their tests build
# GoogleTest from the source tree with their own flags.
# The environment variable of the same name sets it too: a workflow preset
# (cmake --workflow) takes no -D. A changed environment variable is taken at
# the next configure (the cache remembers the value it saw last); while it
# stays the same, a -D given later holds, and so does a -D given with the
# first configure.
if(DEFINED ENV{HOOKHELPER_GTEST_SOURCE})
  if(NOT DEFINED HOOKHELPER_GTEST_SOURCE_ENV_SEEN AND DEFINED CACHE{HOOKHELPER_GTEST_SOURCE})
    message(STATUS "HOOKHELPER_GTEST_SOURCE given with -D (${HOOKHELPER_GTEST_SOURCE}) holds over the environment's")
  elseif(NOT "$ENV{HOOKHELPER_GTEST_SOURCE}" STREQUAL "${HOOKHELPER_GTEST_SOURCE_ENV_SEEN}")
    set(HOOKHELPER_GTEST_SOURCE "$ENV{HOOKHELPER_GTEST_SOURCE}" CACHE PATH "GoogleTest source tree" FORCE)
  endif()
  set(HOOKHELPER_GTEST_SOURCE_ENV_SEEN "$ENV{HOOKHELPER_GTEST_SOURCE}" CACHE INTERNAL
    "The environment's HOOKHELPER_GTEST_SOURCE at the last configure")
endif()
# The default tree: Debian's source package on Linux; on Windows a copy in the
# checkout's external/googletest (a clone, or an unpacked source archive
# brought from elsewhere: no network needed).
if(CMAKE_HOST_WIN32)
  set(default_gtest_source "${PROJECT_SOURCE_DIR}/external/googletest")
else()
  set(default_gtest_source "/usr/src/googletest")
endif()
set(HOOKHELPER_GTEST_SOURCE "${default_gtest_source}" CACHE PATH "GoogleTest source tree")

# Whether the tests are built: AUTO when GoogleTest is found; ON: the
# configure stops when it is not (the presets that run the tests, whose test
# step would otherwise find none); OFF: never (the product, the query tool,
# the demo and the benchmarks need no GoogleTest).
set(HOOKHELPER_BUILD_TESTS AUTO CACHE STRING "Build the tests: AUTO (when GoogleTest is found), ON or OFF")
set_property(CACHE HOOKHELPER_BUILD_TESTS PROPERTY STRINGS AUTO ON OFF)
if(NOT HOOKHELPER_BUILD_TESTS MATCHES "^(AUTO|ON|OFF)$")
  message(FATAL_ERROR "HOOKHELPER_BUILD_TESTS is '${HOOKHELPER_BUILD_TESTS}': AUTO, ON or OFF")
endif()
if(HOOKHELPER_BUILD_TESTS STREQUAL "OFF")
  set(HOOKHELPER_TESTS OFF)
  message(STATUS "Building without tests (HOOKHELPER_BUILD_TESTS=OFF)")
  return()
endif()

find_package(GTest CONFIG QUIET)
if(GTest_FOUND)
  set(HOOKHELPER_TESTS ON)
  message(STATUS "GoogleTest ${GTest_VERSION} from ${GTest_DIR}")
  # The tests link the product's libraries, built with the static runtime under
  # MSVC (cmake/windows.cmake); GoogleTest must use the same (LNK2038 otherwise).
  if(MSVC AND DEFINED VCPKG_TARGET_TRIPLET AND NOT VCPKG_TARGET_TRIPLET MATCHES "-static$")
    message(FATAL_ERROR "vcpkg's ${VCPKG_TARGET_TRIPLET} GoogleTest uses the DLL runtime and this project "
      "the static one: use -DVCPKG_TARGET_TRIPLET=x64-windows-static")
  endif()
  return()
endif()

if(NOT EXISTS ${HOOKHELPER_GTEST_SOURCE}/CMakeLists.txt AND HOOKHELPER_BUILD_TESTS STREQUAL "ON")
  message(FATAL_ERROR "The tests need GoogleTest, and there is neither a GoogleTest package nor a source "
    "tree in ${HOOKHELPER_GTEST_SOURCE}. Either\n"
    "  - put GoogleTest's sources there: git clone --depth 1 --branch v1.15.2 "
    "https://github.com/google/googletest.git \"${HOOKHELPER_GTEST_SOURCE}\", or, without GitHub, unpack "
    "a googletest-1.15.2 source archive brought from elsewhere so that its CMakeLists.txt lies there; or\n"
    "  - take vcpkg's (Visual Studio 2022 17.6 and later include it): cmake --workflow --preset msvc-vcpkg; or\n"
    "  - build without the tests: cmake --workflow --preset msvc-no-tests (or -DHOOKHELPER_BUILD_TESTS=OFF).\n"
    "Then configure again in a fresh build folder (or delete CMakeCache.txt).")
endif()
if(NOT EXISTS ${HOOKHELPER_GTEST_SOURCE}/CMakeLists.txt)
  set(HOOKHELPER_TESTS OFF)
  message(STATUS "No GoogleTest package and no source tree in ${HOOKHELPER_GTEST_SOURCE}: building without tests")
  return()
endif()
set(HOOKHELPER_TESTS ON)
message(STATUS "GoogleTest built from ${HOOKHELPER_GTEST_SOURCE}")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
# Under MSVC GoogleTest builds itself with the static runtime unless told
# otherwise, which is the runtime of this whole project (cmake/windows.cmake).
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
if(WIN32)
  # gtest uses the system's own threads on Windows.
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
endif()
add_subdirectory(${HOOKHELPER_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# GoogleTest is not this project's code: a newer compiler's warning inside it
# must not stop the build, whatever HOOKHELPER_WARNINGS_AS_ERRORS says. Its
# own build asks for -WX under MSVC (cmake/internal_utils.cmake, in the target's
# COMPILE_FLAGS); that goes, and the compiler is told plainly not to.
set(warnings_as_errors "^([-/]WX|-Werror(=.*)?)$")
foreach(target IN ITEMS gtest gtest_main gmock gmock_main)
  if(NOT TARGET ${target})
    continue()
  endif()
  get_target_property(flags ${target} COMPILE_FLAGS)  # one string
  if(flags)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "${warnings_as_errors}")
    list(JOIN flags " " flags)
    set_target_properties(${target} PROPERTIES COMPILE_FLAGS "${flags}")
  endif()
  get_target_property(options ${target} COMPILE_OPTIONS)  # a list
  if(options)
    list(FILTER options EXCLUDE REGEX "${warnings_as_errors}")
    set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
  set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
  if(MSVC)
    target_compile_options(${target} PRIVATE /WX-)
  else()
    target_compile_options(${target} PRIVATE -Wno-error)
  endif()
endforeach()
