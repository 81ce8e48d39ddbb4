# What every Windows build of this project shares, whatever the toolchain
# (mingw-w64, MSVC, clang-cl): the one place for the platform's definitions.
if(NOT WIN32)
  return()
endif()

if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  message(FATAL_ERROR "hookhelper is a 64-bit program: use an x64 toolchain "
    "(from Visual Studio: the x64 Native Tools Command Prompt, or VsDevCmd.bat -arch=amd64)")
endif()

# The Windows SDK's <windows.h> defines min and max as macros unless NOMINMAX is
# defined, and they break std::min, std::max and numeric_limits<T>::max().
# WIN32_LEAN_AND_MEAN leaves out headers nothing here uses (winsock, OLE).
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN)

if(MSVC)
  # Sources and string literals are UTF-8, whatever the machine's code page.
  add_compile_options(/utf-8)
  # The static C and C++ runtime, as the mingw-w64 build links statically: the
  # helper needs no Visual C++ redistributable, and no vcruntime140.dll is taken
  # from the program's folder before SetDefaultDllDirectories runs.
  set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  # app/hookhelper.rc embeds the helper's manifest as resource 1. MSVC-style
  # linkers (link.exe, lld-link) make and embed one of their own by default, and
  # two manifests with id 1 fail the link (CVT1100, LNK1123, "duplicate
  # resource"); with Ninja, CMake's manifest step would replace ours instead.
  # /MANIFEST:NO keeps exactly the one from the resource script; mingw-w64's
  # linker makes none.
  add_link_options(/MANIFEST:NO)
endif()
