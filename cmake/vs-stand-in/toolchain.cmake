# The stand-in check for Visual Studio (the lint test vs_stand_in, docs/testing.md): every source
# of the project compiled, not linked, by the newest clang here for
# x86_64-w64-mingw32 as clang-cl's /W4 /WX would compile it, with the Windows
# SDK's differences from mingw-w64 added by the headers made from sdk/*.h.in
# (written into the build folder). It is not MSVC and not the Windows SDK: it
# catches what those two are known to reject and mingw-w64 with GCC accepts.
# What it adds to every compile is in syntax_only.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HOOKHELPER_STAND_IN_CLANG clang++-22 CACHE STRING "The clang of the stand-in check")
set(CMAKE_CXX_COMPILER ${HOOKHELPER_STAND_IN_CLANG})
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-mingw32)
# GoogleTest's project enables C as well.
string(REPLACE "++" "" stand_in_c ${HOOKHELPER_STAND_IN_CLANG})
set(CMAKE_C_COMPILER ${stand_in_c})
set(CMAKE_C_COMPILER_TARGET x86_64-w64-mingw32)
# The real resource compiler of the mingw build, with the SDK's header rules
# (written into the build folder by syntax_only.cmake).
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_RC_FLAGS_INIT "-I ${CMAKE_BINARY_DIR}/stand-in-sdk")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CMake's own compiler checks compile and link for real; the project's targets
# are only compiled (syntax_only.cmake, read after each project()).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/syntax_only.cmake)
