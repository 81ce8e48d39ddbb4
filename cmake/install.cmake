# cmake --install: the same layout as the SDK zip (release/sdk.sh), so that an
# application's build finds either with find_package(hookhelper):
#   bin/                         hookhelper_x64.exe and hookhelper-query.exe
#   include/hookhelper/          the header-only client (client.h includes the rest)
#   lib/cmake/hookhelper/        the CMake package: hookhelper::client and the
#                                imported programs hookhelper::helper, hookhelper::query
#   docs/protocol.md, example/   the protocol and an application using it
#   README.md                    what is inside and how to build with it
#   stand-in/hookhelper-stand-in-hook_x64.dll  the stand-in hook library that only
#                                records its calls, for trying the helper
#                                (when built: ./dev install builds only the programs)
# Component "programs" is the executables, "sdk" everything else: the SDK zip
# takes the programs as released (signed when a certificate is given).
include(CMakePackageConfigHelpers)

set(package_dir lib/cmake/hookhelper)

install(TARGETS hookhelper_x64 hookhelper-query RUNTIME DESTINATION bin COMPONENT programs)
install(DIRECTORY sdk/include/hookhelper DESTINATION include COMPONENT sdk)
install(FILES docs/protocol.md DESTINATION docs COMPONENT sdk)
install(DIRECTORY sdk/example/ DESTINATION example COMPONENT sdk)
install(FILES sdk/README.md DESTINATION . COMPONENT sdk)
# Under a name no one takes for the application's library: whoever tries the
# helper with it copies it beside the helper as vandrelhook_x64.dll.
install(FILES $<TARGET_FILE:vandrelhook_x64> DESTINATION stand-in RENAME hookhelper-stand-in-hook_x64.dll
  COMPONENT sdk OPTIONAL)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/hookhelperConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/hookhelperConfig.cmake INSTALL_DESTINATION ${package_dir})
# The helper is a 64-bit program for 64-bit applications: a 32-bit build does
# not take this package.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/hookhelperConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/hookhelperConfig.cmake ${CMAKE_BINARY_DIR}/package/hookhelperConfigVersion.cmake
  DESTINATION ${package_dir} COMPONENT sdk)
