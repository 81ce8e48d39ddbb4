# hookhelper_version_resource(target description): gives an executable a
# VERSIONINFO resource made from project(VERSION), the one place the version is
# written. It is a resource script of its own beside any other the target has
# (the helper's manifest), so the two never share an id.
function(hookhelper_version_resource target description)
  set(HOOKHELPER_RC_NAME ${target})
  set(HOOKHELPER_RC_FILE ${target}.exe)
  set(HOOKHELPER_RC_DESCRIPTION ${description})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${script} @ONLY)
  target_sources(${target} PRIVATE ${script})
endfunction()
