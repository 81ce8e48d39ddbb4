# Executables and PDBs that are the same bit for bit wherever the checkout lies:
# the win preset and the release package (./dev package) are one build, so the
# package holds the programs exactly as the tests ran them. Nothing of the
# build machine may reach the output: folder names are written relative to the
# checkout, and no link time is written (cmake/windows.cmake: -Brepro).
option(HOOKHELPER_REPRODUCIBLE "Executables that do not depend on the build folder or time" OFF)
if(NOT HOOKHELPER_REPRODUCIBLE)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT MINGW)
  message(FATAL_ERROR "HOOKHELPER_REPRODUCIBLE is made for clang with lld for x86_64-w64-mingw32 "
    "(cmake/clang-mingw-w64-x86_64.cmake, the win preset)")
endif()
# Both prefixes: the build folder need not lie inside the checkout. The later
# option wins where both match (a build folder inside the checkout).
add_compile_options(
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
  -ffile-prefix-map=${CMAKE_BINARY_DIR}=./build
  # CodeView records the compiler's folder and each object's path, made
  # absolute from it unless the folder given is relative; the prefix maps above
  # do not reach them.
  -fdebug-compilation-dir=./build
  # The compiler's command line (with absolute include folders) stays out of
  # the CodeView build records.
  -gno-codeview-command-line)
# The compiler driver adds the environment's library and include paths
# (LIBRARY_PATH, CPATH, ...) to its commands, and the link command ends up in
# the PDB; ccache with CCACHE_BASEDIR hands the compiler relative paths in
# place of the absolute ones above, and CodeView then records other file
# names. Every compile and link runs without them, so the tests' build in a
# developer's shell and the package (built in a fixed environment by
# release/package.sh) are the same bytes.
set(hookhelper_without_environment ${CMAKE_COMMAND} -E env --unset=LIBRARY_PATH --unset=CPATH
  --unset=C_INCLUDE_PATH --unset=CPLUS_INCLUDE_PATH --unset=COMPILER_PATH --unset=GCC_EXEC_PREFIX
  --unset=CCACHE_BASEDIR)
foreach(language C CXX)
  set(CMAKE_${language}_COMPILER_LAUNCHER ${hookhelper_without_environment} ${CMAKE_${language}_COMPILER_LAUNCHER})
  set(CMAKE_${language}_LINKER_LAUNCHER ${hookhelper_without_environment} ${CMAKE_${language}_LINKER_LAUNCHER})
endforeach()
# The PDB records the folders of its objects and sources; relative ones are
# made absolute against this fixed root instead of the build folder.
add_link_options(-Wl,-Xlink=-pdbsourcepath:C:/hookhelper)
# The version, for the package's name (./dev package reads it from here).
file(WRITE ${CMAKE_BINARY_DIR}/version.txt "${PROJECT_VERSION}\n")
