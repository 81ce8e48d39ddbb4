# Read after every project() of a stand-in build (toolchain.cmake): compiling is
# checking, with clang-cl's /W4 /WX warnings (-Wall -Wextra -Werror, after the
# project's own options so that none of them can switch one off), Microsoft's
# language extensions and the Windows SDK's differences (sdk/, written into the
# build folder). Linking and archiving only mark their outputs as done.
# (-fms-compatibility, the rest of clang-cl's Microsoft mode, hides __GNUC__,
# which mingw-w64's headers cannot do without.)
if(PROJECT_NAME STREQUAL "CMAKE_TRY_COMPILE")
  return()
endif()

# The SDK's differences are kept as templates (sdk/*.h.in) and written into the
# build folder, so that nothing that looks for <windows.h> in the source tree
# (an editor, an include scanner, another build) finds the stand-in's copy.
# toolchain.cmake points the resource compiler at the same folder.
set(stand_in_sdk ${CMAKE_BINARY_DIR}/stand-in-sdk)
foreach(header windows.h winnt.h minwindef.h sdk_differences.h)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/sdk/${header}.in ${stand_in_sdk}/${header} COPYONLY)
endforeach()

# GoogleTest's own sources, a project of its own, are only compiled.
set(stand_in_flags "-fms-extensions")
if(PROJECT_NAME STREQUAL "hookhelper")
  string(APPEND stand_in_flags " -Wall -Wextra -Werror -isystem ${stand_in_sdk} -include ${stand_in_sdk}/sdk_differences.h")
endif()
set(CMAKE_CXX_COMPILE_OBJECT
  "<CMAKE_CXX_COMPILER> <DEFINES> <INCLUDES> <FLAGS> ${stand_in_flags} -fsyntax-only <SOURCE>"
  "${CMAKE_COMMAND} -E touch <OBJECT>")
set(done "${CMAKE_COMMAND} -E touch <TARGET>")
set(CMAKE_CXX_LINK_EXECUTABLE "${done}")
set(CMAKE_CXX_CREATE_SHARED_LIBRARY "${done}" "${CMAKE_COMMAND} -E touch <TARGET_IMPLIB>")
set(CMAKE_CXX_CREATE_SHARED_MODULE "${done}")
set(CMAKE_CXX_ARCHIVE_CREATE "${done}")
set(CMAKE_CXX_ARCHIVE_APPEND "${done}")
set(CMAKE_CXX_ARCHIVE_FINISH "")

# The fuzz targets are built by the fuzz preset, with clang on Linux; their
# sources are portable C++ and are checked here too.
if(PROJECT_NAME STREQUAL "hookhelper")
  file(GLOB fuzz_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  add_library(hookhelper_stand_in_fuzz_sources OBJECT ${fuzz_sources})
  target_include_directories(hookhelper_stand_in_fuzz_sources PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(hookhelper_stand_in_fuzz_sources PRIVATE hookhelper_warnings)
endif()
