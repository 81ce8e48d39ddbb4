# An application team's own cross toolchain (not the project's): clang for the
# mingw-w64 target, linked by lld, with the mingw-w64 headers and libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER clang++-22)
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-mingw32)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Debian's mingw-w64 libstdc++ uses winpthreads, which the clang driver does
# not add to a static link by itself (lld takes libraries in any order).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -static -lwinpthread")
