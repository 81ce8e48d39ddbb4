# hookhelper_warnings: the warning set every target of this project builds with.
add_library(hookhelper_warnings INTERFACE)
if(MSVC)
  target_compile_options(hookhelper_warnings INTERFACE /W4 /WX /permissive-)
else()
  target_compile_options(hookhelper_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Werror
    # Designated initializers that leave members at their defaults are intended.
    -Wno-missing-field-initializers)
endif()

# hookhelper_wide_entry(target): the program's entry point is wmain. MSVC finds
# it by itself; mingw-w64 needs -municode.
function(hookhelper_wide_entry target)
  if(MINGW)
    target_link_options(${target} PRIVATE -municode)
  endif()
endfunction()
