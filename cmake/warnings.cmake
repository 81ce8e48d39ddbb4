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
