# hookhelper_warnings: the warning set every target of this project builds with.
# Warnings become errors only where someone asked for it: the presets, ./dev and
# CI turn HOOKHELPER_WARNINGS_AS_ERRORS on; a plain `cmake -S . -B out` leaves it
# off, so that a newer compiler's new warning never breaks a user's first build.
option(HOOKHELPER_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

add_library(hookhelper_warnings INTERFACE)
if(MSVC)
  # cl and clang-cl; clang-cl's /W4 is -Wall -Wextra.
  target_compile_options(hookhelper_warnings INTERFACE /W4 /permissive-)
  if(HOOKHELPER_WARNINGS_AS_ERRORS)
    target_compile_options(hookhelper_warnings INTERFACE /WX)
  endif()
else()
  target_compile_options(hookhelper_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
  if(HOOKHELPER_WARNINGS_AS_ERRORS)
    target_compile_options(hookhelper_warnings INTERFACE -Werror)
  endif()
endif()

