# HOOKHELPER_REPRODUCIBLE: a build whose executables are the same bit for bit
# wherever the checkout lies (the release package, ./dev package). Nothing of
# the build machine may reach the output: folder names are written relative to
# the checkout, and the PE header gets no link time.
option(HOOKHELPER_REPRODUCIBLE "Executables that do not depend on the build folder or time" OFF)
if(NOT HOOKHELPER_REPRODUCIBLE)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT MINGW)
  message(FATAL_ERROR "HOOKHELPER_REPRODUCIBLE is made for the mingw-w64 GCC toolchain (./dev package)")
endif()
# Both prefixes: the build folder need not lie inside the checkout. The later
# option wins where both match (a build folder inside the checkout).
add_compile_options(
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
  -ffile-prefix-map=${CMAKE_BINARY_DIR}=./build)
# GNU ld writes the link time into the PE header unless told not to (it is then 0).
add_link_options(-Wl,--no-insert-timestamp)
# The version, for the package's name (./dev package reads it from here).
file(WRITE ${CMAKE_BINARY_DIR}/version.txt "${PROJECT_VERSION}\n")
