# cmake --install: the same layout as the SDK zip (release/sdk.sh), so that an
# application's build finds either with find_package(hookhelper):
#   bin/                         hookhelper_x64.exe and hookhelper-query.exe
#   include/hookhelper/client.h  the header-only client
#   lib/cmake/hookhelper/        the CMake package: hookhelper::client and the
#                                imported programs hookhelper::helper, hookhelper::query
#   docs/protocol.md, example/   the protocol and an application using it
# Component "programs" is the executables, "sdk" everything else: the SDK zip
# takes the programs as released (signed when a certificate is given).
include(CMakePackageConfigHelpers)

set(package_dir lib/cmake/hookhelper)

install(TARGETS hookhelper_x64 hookhelper-query RUNTIME DESTINATION bin COMPONENT programs)
install(FILES sdk/include/hookhelper/client.h DESTINATION include/hookhelper COMPONENT sdk)
install(FILES docs/protocol.md DESTINATION docs COMPONENT sdk)
install(DIRECTORY sdk/example/ DESTINATION example COMPONENT sdk)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/hookhelperConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/hookhelperConfig.cmake INSTALL_DESTINATION ${package_dir})
# The helper is a 64-bit program for 64-bit applications: a 32-bit build does
# not take this package.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/hookhelperConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/hookhelperConfig.cmake ${CMAKE_BINARY_DIR}/package/hookhelperConfigVersion.cmake
  DESTINATION ${package_dir} COMPONENT sdk)
