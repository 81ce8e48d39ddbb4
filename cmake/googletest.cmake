# GoogleTest comes from the system's source package; nothing is downloaded.
# Without it (a plain Windows checkout, say) the product builds without tests.
set(HOOKHELPER_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest source tree")
if(EXISTS ${HOOKHELPER_GTEST_SOURCE}/CMakeLists.txt)
  set(HOOKHELPER_TESTS ON)
else()
  set(HOOKHELPER_TESTS OFF)
  message(STATUS "No GoogleTest in ${HOOKHELPER_GTEST_SOURCE}: building without tests")
  return()
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
if(WIN32)
  # gtest uses the system's own threads on Windows.
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
endif()
add_subdirectory(${HOOKHELPER_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
