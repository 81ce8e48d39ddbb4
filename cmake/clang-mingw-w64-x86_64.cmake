# The Windows x64 build that ships and that every Wine test runs: clang with
# lld for x86_64-w64-mingw32, against Debian's mingw-w64 headers and libraries
# (/usr/x86_64-w64-mingw32) and the libstdc++ of g++-mingw-w64-x86-64-posix
# (POSIX thread model: std::thread, std::mutex). ./dev installs all of it.
# The release flags, the mitigations and the PDB are set in cmake/windows.cmake
# and cmake/reproducible.cmake, the same for the tests and the package.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HOOKHELPER_CLANG_VERSION 22 CACHE STRING "The version of clang and lld that build for Windows")
set(CMAKE_C_COMPILER   clang-${HOOKHELPER_CLANG_VERSION})
set(CMAKE_CXX_COMPILER clang++-${HOOKHELPER_CLANG_VERSION})
set(CMAKE_C_COMPILER_TARGET   x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_RC_COMPILER  x86_64-w64-mingw32-windres)

# Where Windows libraries and packages are found. A folder of Windows packages
# (an install of this project, say) is added with -DCMAKE_FIND_ROOT_PATH=<folder>.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# A GoogleTest package of the Linux host is not one for Windows.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# lld, and one self-contained executable: no libstdc++, libgcc or winpthread
# DLLs beside it. Which programs link winpthread (-pthread), which this
# libstdc++ and libgcc build on, cmake/windows.cmake says: every one but the
# shipped programs.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-fuse-ld=lld -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld -static")

# CTest starts every test program through Wine.
get_filename_component(hookhelper_wine_run ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${hookhelper_wine_run})
