# What the Windows test list's scripts share (included beside them).

set(failures 0)
# check(WHAT WANTED GOT): one "ok" or "FAIL" line; the failures are counted.
macro(check what wanted got)
  if("${wanted}" STREQUAL "${got}")
    message("ok    ${what}")
  else()
    message("FAIL  ${what}\n      wanted: ${wanted}\n      got:    ${got}")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()

# package_zip(VARIABLE PATTERN): the one zip of PACKAGE named PATTERN; without
# one the calling script ends, skipped ("SKIPPED:" first).
macro(package_zip variable pattern)
  file(GLOB ${variable} "${PACKAGE}/${pattern}")
  list(LENGTH ${variable} count)
  if(count EQUAL 0)
    message("SKIPPED: no ${pattern} in ${PACKAGE}; ./dev package makes the release package")
    return()
  elseif(count GREATER 1)
    message(FATAL_ERROR "more than one ${pattern} in ${PACKAGE}: ${${variable}}")
  endif()
endmacro()

# end_checks(WHAT): fails the script when a check failed.
macro(end_checks what)
  if(failures GREATER 0)
    message(FATAL_ERROR "${what}: ${failures} check(s) failed")
  endif()
  message("${what}: passed")
endmacro()
