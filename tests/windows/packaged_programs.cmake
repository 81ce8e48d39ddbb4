# The release package's programs, as unpacked from its zip, at work: the
# files match SHA256SUMS, the query tool prints the version the zip is named
# after, the helper refuses a missing argument with exit code 1, and the demo
# of the test build, placed beside them with the stand-in hook library, runs
# a whole life with the packaged helper and query tool (it starts its sample
# application, whose helper is the packaged one, asks it, and sees it unhook
# and exit with 0; its last line, "Demo complete.", says it ended normally);
# the stand-in's record then shows SetHook and UnsetHook. A test of the Windows test list: natively on Windows,
# through the emulator elsewhere.
#   cmake -DPACKAGE=FOLDER -DBIN=FOLDER -DWORK=FOLDER [-DEMULATOR=PROGRAM] -P packaged_programs.cmake
# PACKAGE holds hookhelper-VERSION-win64.zip; without one the test is skipped
# (its output starts with "SKIPPED:").
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)
package_zip(zip "hookhelper-*-win64.zip")
get_filename_component(name "${zip}" NAME)
string(REGEX REPLACE "^hookhelper-(.+)-win64\\.zip$" "\\1" version "${name}")

file(REMOVE_RECURSE "${WORK}/unpacked")
file(MAKE_DIRECTORY "${WORK}/unpacked")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${zip}" WORKING_DIRECTORY "${WORK}/unpacked"
  RESULT_VARIABLE unpacked)
check("the zip unpacks" 0 "${unpacked}")
set(folder "${WORK}/unpacked/hookhelper-${version}-win64")

set(sums_match TRUE)
file(STRINGS "${folder}/SHA256SUMS" sums)
foreach(line IN LISTS sums)
  string(REGEX MATCH "^([0-9a-fA-F]+)  (.+)$" matched "${line}")
  set(file "${CMAKE_MATCH_2}")
  string(TOLOWER "${CMAKE_MATCH_1}" wanted)
  if(EXISTS "${folder}/${file}")
    file(SHA256 "${folder}/${file}" actual)
  else()
    set(actual "(missing)")
  endif()
  if(NOT actual STREQUAL wanted)
    set(sums_match FALSE)
    message("      ${file} does not match")
  endif()
endforeach()
check("SHA256SUMS matches the files" TRUE "${sums_match}")

# run(OUT CODE PROGRAM ARGS...): in the package's folder, at most 180 s.
function(run out code program)
  execute_process(COMMAND ${EMULATOR} "${folder}/${program}" ${ARGN} WORKING_DIRECTORY "${folder}"
    TIMEOUT 180 OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
  string(REPLACE "\r" "" output "${output}")
  string(STRIP "${output}" output)
  set(${out} "${output}" PARENT_SCOPE)
  set(${code} "${result}" PARENT_SCOPE)
endfunction()

run(said code hookhelper-query.exe --version)
check("hookhelper-query.exe --version" "hookhelper-query ${version}" "${said}")
run(said code hookhelper_x64.exe)
check("hookhelper_x64.exe without an argument exits with 1" 1 "${code}")

file(COPY "${BIN}/hookhelper-demo.exe" "${BIN}/vandrelhook_x64.dll" DESTINATION "${folder}")
# The demo bounds every wait itself; the time-out only guards against a hang.
run(said code hookhelper-demo.exe)
string(REGEX MATCH "[^\n]*$" last_line "${said}")
if(NOT code STREQUAL "0")
  message("${said}")
endif()
check("the packaged helper and query tool through the demo's whole life (exit code)" 0 "${code}")
check("the demo ended normally (its last line)"
  "Demo complete." "${last_line}")
set(record)
if(EXISTS "${folder}/vandrelhook_x64.log")
  file(STRINGS "${folder}/vandrelhook_x64.log" record)
endif()
message("stand-in record: ${record}")
set(hooked FALSE)
if(record MATCHES "(^|;)SetHook [0-9]+ -> 1(;|$)")
  set(hooked TRUE)
endif()
check("the stand-in hook library was hooked" TRUE "${hooked}")
set(unhooked FALSE)
if("UnsetHook" IN_LIST record)
  set(unhooked TRUE)
endif()
check("and unhooked" TRUE "${unhooked}")

file(REMOVE_RECURSE "${WORK}/unpacked")
end_checks("packaged programs")
