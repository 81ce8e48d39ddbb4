# What every Windows build of this project shares, whatever the toolchain
# (mingw-w64, MSVC, clang-cl): the one place for the platform's definitions.
if(NOT WIN32)
  return()
endif()

if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  # Visual Studio's "Developer Command Prompt for VS 2022" and "Developer
  # PowerShell for VS 2022" give the x86 compiler unless told otherwise.
  message(FATAL_ERROR "hookhelper is a 64-bit program, and this is a 32-bit compiler. Use an x64 one: "
    "the Start menu's \"x64 Native Tools Command Prompt for VS 2022\"; in a Developer Command Prompt, "
    "VsDevCmd.bat -arch=amd64; in Developer PowerShell, "
    "& \"$env:VSINSTALLDIR\\Common7\\Tools\\Launch-VsDevShell.ps1\" -Arch amd64 -HostArch amd64. "
    "Then configure again in a fresh build folder.")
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
  # src/app/hookhelper.rc embeds the helper's manifest as resource 1. MSVC-style
  # linkers (link.exe, lld-link) make and embed one of their own by default, and
  # two manifests with id 1 fail the link (CVT1100, LNK1123, "duplicate
  # resource"); with Ninja, CMake's manifest step would replace ours instead.
  # /MANIFEST:NO keeps exactly the one from the resource script; mingw-w64's
  # linker makes none.
  add_link_options(/MANIFEST:NO)
endif()

# The oldest Windows the programs are for, as the README states it (Windows 7
# SP1 = 6.1, Windows 8 = 6.2, Windows 10 = 10.0): the PE header's subsystem
# version, which tests/release/mitigations_test.sh compares with the README.
set(HOOKHELPER_MINIMUM_WINDOWS 6.1 CACHE STRING "Oldest Windows version (major.minor) the programs start on")
string(REPLACE "." ";" minimum_windows ${HOOKHELPER_MINIMUM_WINDOWS})
list(GET minimum_windows 0 minimum_windows_major)
list(GET minimum_windows 1 minimum_windows_minor)

# The exploit mitigations a Windows security review checks (the BinSkim rule
# each one answers in brackets), for every program and DLL of the build:
# address space layout randomisation with 64-bit entropy (BA2009, BA2015),
# data execution prevention (BA2016), Control Flow Guard on every indirect call
# (BA2008), stack buffer overrun detection (BA2011), compatibility with
# hardware-enforced shadow stacks (BA2025), and TERMINAL_SERVER_AWARE.
if(MSVC)
  # cl and clang-cl; /GS (the stack cookie) is on by default, and link.exe
  # sets /DYNAMICBASE /HIGHENTROPYVA /NXCOMPAT by default: said here anyway so
  # that no default of a future toolset can drop them unnoticed.
  add_compile_options(/guard:cf /GS)
  # (Their subsystem version stays link.exe's default, 6.0, below the minimum.)
  add_link_options(/guard:cf /CETCOMPAT /DYNAMICBASE /HIGHENTROPYVA /NXCOMPAT)
elseif(MINGW AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # -gcodeview: the debug information Windows debuggers read, written by lld
  # into a PDB beside each program (bin/<name>.pdb). The RelWithDebInfo build
  # type gives -O2 -g, the one set of release flags of the tests and the package.
  # -gsrc-hash=sha256 (a compiler option the driver passes on): the PDB checks each source file by its SHA-256, not MD5
  # (BA2004). -ffunction-sections and -fdata-sections with --gc-sections: code
  # nothing calls is not linked, nor are the imports only it would call.
  add_compile_options(-gcodeview "SHELL:-Xclang -gsrc-hash=sha256" -mguard=cf -fstack-protector-strong
    -ffunction-sections -fdata-sections)
  # The stack protector's guard and failure routine are src/platform/stack_guard.cpp's, not
  # libssp's: no -fstack-protector here, which would link libssp.
  add_link_options(-mguard=cf
    # No call here goes through setjmp with a table of its return points: a
    # long-jump flag would promise one that is empty (and Windows would refuse
    # any longjmp of the runtime's own).
    -Wl,--no-guard-longjmp
    -Wl,--gc-sections
    # The PDB, named in the program's CodeView record by its file name only
    # (%_PDB%), not by the build folder's path; the programs themselves carry
    # no DWARF and no COFF symbol table (the static libstdc++ brings its own
    # DWARF otherwise): everything a debugger needs is in the PDB.
    -Wl,--pdb= -Wl,-Xlink=-pdbaltpath:%_PDB% -Wl,--strip-all
    # The link time is replaced by a hash of the output (PE time stamp, PDB
    # GUID and age derived from the content): the same sources give the same
    # program and PDB. Windows' symbol servers index both by these values.
    -Wl,-Xlink=-Brepro
    -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat -Wl,--tsaware
    -Wl,-Xlink=-cetcompat
    -Wl,--major-subsystem-version,${minimum_windows_major}
    -Wl,--minor-subsystem-version,${minimum_windows_minor})
  # Debian's mingw-w64 10 runtime has no load configuration, which Control
  # Flow Guard and a loader-seeded stack guard need: src/platform/load_config_used.cpp provides it,
  # with the stack protector's guard and failure routine, to every program and
  # DLL made from here on.
  add_library(hookhelper_load_config OBJECT ${PROJECT_SOURCE_DIR}/src/platform/load_config_used.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/stack_guard.cpp)
  target_include_directories(hookhelper_load_config PRIVATE ${PROJECT_SOURCE_DIR}/src)
  link_libraries($<BUILD_INTERFACE:hookhelper_load_config>)

  # The shipped programs (and the helper the tests run, which must link as the
  # shipped one does) take their runtime's threading from
  # src/platform/thread_runtime.cpp instead of winpthread, which is not built
  # for Control Flow Guard (its TLS callback is no valid call target): no
  # -pthread, so anything that still needs winpthread fails to link. They link
  # without auto-import and runtime pseudo-relocations too: a reference to data
  # of a DLL is a link error, not a patch the start-up code applies with
  # VirtualProtect. Everything else (the tests use std::thread) keeps
  # winpthread. Added once every target exists, wherever its folder lies.
  add_library(hookhelper_thread_runtime OBJECT ${PROJECT_SOURCE_DIR}/src/platform/thread_runtime.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/start_up_runtime.cpp)
  add_link_options($<IF:$<BOOL:$<TARGET_PROPERTY:HOOKHELPER_SHIPPED>>,-Wl$<COMMA>--disable-auto-import$<COMMA>--disable-runtime-pseudo-reloc,-pthread>)
  # hookhelper_link_as_shipped(TARGET): TARGET links this way too (the shipped
  # programs, and a test of the runtime itself).
  function(hookhelper_link_as_shipped target)
    set_property(TARGET ${target} PROPERTY HOOKHELPER_SHIPPED ON)
    target_link_libraries(${target} PRIVATE hookhelper_thread_runtime)
  endfunction()
  function(hookhelper_link_shipped_runtime)
    foreach(program hookhelper_x64 hookhelper_x64_test hookhelper-query)
      if(TARGET ${program})
        hookhelper_link_as_shipped(${program})
      endif()
    endforeach()
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL hookhelper_link_shipped_runtime)
endif()
