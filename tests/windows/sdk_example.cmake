# The SDK's example as an application team builds and runs it with Visual
# Studio's compilers: the SDK zip unpacked, its example built against it with
# COMPILER (cl or clang-cl) and the C runtime RUNTIME (MultiThreaded: /MT,
# MultiThreadedDLL: /MD), the SDK's stand-in hook library put beside the
# helper that the example starts (the helper its build copied beside it: the
# helper looks for its hook library in its own folder only), and each of the
# example's programs run: it must end with exit code 0 within 120 s. The
# client being header-only, the consumer's runtime is the only one: a /MT
# build must not import the Visual C++ runtime DLLs, a /MD build must
# (dumpbin /dependents). A test of the Windows test list, for a Visual Studio
# developer shell; where COMPILER is not found the test is skipped (its output
# starts with "SKIPPED:"), and so it is without an SDK zip in PACKAGE.
#   cmake -DPACKAGE=FOLDER -DBIN=FOLDER -DWORK=FOLDER -DCOMPILER=cl|clang-cl
#         -DRUNTIME=MultiThreaded|MultiThreadedDLL [-DEMULATOR=PROGRAM] -P sdk_example.cmake
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)
package_zip(zip "hookhelper-*-win64-sdk.zip")
find_program(compiler NAMES ${COMPILER} NO_CACHE)
if(NOT compiler)
  message("SKIPPED: no ${COMPILER} here (a Visual Studio developer shell provides it)")
  return()
endif()
find_program(dumpbin NAMES dumpbin NO_CACHE)
if(NOT dumpbin)
  message(FATAL_ERROR "${COMPILER} is here, dumpbin is not")
endif()

file(REMOVE_RECURSE "${WORK}/sdk" "${WORK}/build")
file(MAKE_DIRECTORY "${WORK}/sdk")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${zip}" WORKING_DIRECTORY "${WORK}/sdk" COMMAND_ERROR_IS_FATAL ANY)
file(GLOB sdk LIST_DIRECTORIES true "${WORK}/sdk/*")
set(build "${WORK}/build")
foreach(step IN ITEMS configure build)
  if(step STREQUAL configure)
    set(arguments -S "${sdk}/example" -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=Release
      "-DCMAKE_CXX_COMPILER=${COMPILER}" "-DCMAKE_C_COMPILER=${COMPILER}" "-DCMAKE_PREFIX_PATH=${sdk}"
      "-DCMAKE_MSVC_RUNTIME_LIBRARY=${RUNTIME}")
  else()
    set(arguments --build "${build}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} ${arguments} RESULT_VARIABLE result
    OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 600)
  if(NOT result EQUAL 0)
    message("${output}")
    message(FATAL_ERROR "the example's ${step} with ${COMPILER} failed (${result})")
  endif()
endforeach()

file(READ "${sdk}/example/CMakeLists.txt" example)
string(REGEX MATCHALL "add_executable\\([ \t\r\n]*[A-Za-z0-9_.-]+" targets "${example}")
list(TRANSFORM targets REPLACE "add_executable\\([ \t\r\n]*" "")
if(NOT targets)
  message(FATAL_ERROR "example/CMakeLists.txt adds no executable")
endif()
# The helper the example starts is the SDK's, copied beside it by its build.
set(helper "${build}/hookhelper_x64.exe")
set(same_helper FALSE)
if(EXISTS "${helper}")
  file(SHA256 "${helper}" built)
  file(SHA256 "${sdk}/bin/hookhelper_x64.exe" shipped)
  if(built STREQUAL shipped)
    set(same_helper TRUE)
  endif()
endif()
check("the example's build put the SDK's helper beside it" TRUE "${same_helper}")
# The SDK's own stand-in, as its README says, under the hook library's name
# (an SDK without one: the test build's).
set(stand_in "${sdk}/stand-in/hookhelper-stand-in-hook_x64.dll")
if(NOT EXISTS "${stand_in}")
  set(stand_in "${BIN}/vandrelhook_x64.dll")
endif()
file(COPY_FILE "${stand_in}" "${build}/vandrelhook_x64.dll")

set(dynamic_wanted FALSE)
if(RUNTIME STREQUAL "MultiThreadedDLL")
  set(dynamic_wanted TRUE)
endif()
foreach(target IN LISTS targets)
  set(program "${build}/${target}.exe")
  execute_process(COMMAND "${dumpbin}" /nologo /dependents "${program}" OUTPUT_VARIABLE imports)
  string(TOLOWER "${imports}" imports)
  set(dynamic FALSE)
  if(imports MATCHES "(vcruntime140|msvcp140)\\.dll")
    set(dynamic TRUE)
  endif()
  check("${target}.exe with ${RUNTIME} imports the runtime DLLs" ${dynamic_wanted} ${dynamic})
  execute_process(COMMAND ${EMULATOR} "${program}" WORKING_DIRECTORY "${build}" TIMEOUT 120
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  message("${output}")
  check("${target}.exe (${COMPILER}, ${RUNTIME}) ends with 0" 0 "${result}")
endforeach()

end_checks("the SDK's example with ${COMPILER}, ${RUNTIME}")
