# cmake --install: the helper and the query tool in bin/, the client library
# in lib/ and its headers in include/hookhelper/, with a CMake package so that
# an application does find_package(hookhelper) and links hookhelper::client.
include(CMakePackageConfigHelpers)

set(package_dir lib/cmake/hookhelper)

set_target_properties(hookhelper_x64 PROPERTIES EXPORT_NAME helper)
set_target_properties(hookhelper-query PROPERTIES EXPORT_NAME query)
install(TARGETS hookhelper_x64 hookhelper-query hookhelper_client hookhelper_client_message
  EXPORT hookhelperTargets
  RUNTIME DESTINATION bin
  ARCHIVE DESTINATION lib)

# The client's header and the headers it includes, under the paths it names them by.
install(FILES client/helper_client.h client/helper_message.h DESTINATION include/hookhelper/client)
install(FILES app/helper_pipe_name.h DESTINATION include/hookhelper/app)
install(FILES platform/unique_handle.h DESTINATION include/hookhelper/platform)

install(EXPORT hookhelperTargets NAMESPACE hookhelper:: DESTINATION ${package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/hookhelperConfig.cmake.in
  ${CMAKE_BINARY_DIR}/hookhelperConfig.cmake INSTALL_DESTINATION ${package_dir})
install(FILES ${CMAKE_BINARY_DIR}/hookhelperConfig.cmake DESTINATION ${package_dir})
if(PROJECT_VERSION)
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/hookhelperConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/hookhelperConfigVersion.cmake DESTINATION ${package_dir})
endif()
