# GoogleTest, found and never downloaded: an installed copy first (vcpkg, a
# package, CMAKE_PREFIX_PATH), else a source tree built with the project
# (HOOKHELPER_GTEST_SOURCE; Debian's source package by default). Without either
# (a plain Windows checkout, say) the product builds without tests.
# The Linux presets set CMAKE_DISABLE_FIND_PACKAGE_GTest: their tests build
# GoogleTest from the source tree with their own flags.
# The environment variable of the same name gives the default: a workflow
# preset (cmake --workflow) takes no -D.
if(DEFINED ENV{HOOKHELPER_GTEST_SOURCE})
  set(gtest_source_default "$ENV{HOOKHELPER_GTEST_SOURCE}")
else()
  set(gtest_source_default "/usr/src/googletest")
endif()
set(HOOKHELPER_GTEST_SOURCE "${gtest_source_default}" CACHE PATH "GoogleTest source tree")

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
