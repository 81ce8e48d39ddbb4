# cmake -DBUILD_DIR=... -DPREFIX=... -DCONSUMER_SOURCE=... -DCONSUMER_BUILD=...
#       [-DTOOLCHAIN=...] -DGENERATOR=... [-DPLATFORM=...] -DCONFIG=... -P build_consumer.cmake
# Installs the build (its configuration CONFIG) into PREFIX, checks that what
# an application needs is there, then configures and builds the consumer
# project against it in the same configuration.
file(REMOVE_RECURSE ${PREFIX} ${CONSUMER_BUILD})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${what} failed with ${status}: ${command}")
  endif()
endfunction()

run("installing" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --config ${CONFIG})
# The SDK's layout (tests/package/sdk_consumer_test.sh checks the zip's).
foreach(file bin/hookhelper_x64.exe bin/hookhelper-query.exe include/hookhelper/client.h
             lib/cmake/hookhelper/hookhelperConfig.cmake lib/cmake/hookhelper/hookhelperConfigVersion.cmake
             docs/protocol.md example/CMakeLists.txt example/main.cpp)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "cmake --install did not put ${file} in ${PREFIX}")
  endif()
endforeach()

set(configure ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${CONSUMER_BUILD} -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_BUILD_TYPE=${CONFIG})
if(TOOLCHAIN)
  # A cross toolchain looks for packages under its roots only (the Linux
  # host's are not for Windows): the install is one of them.
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_FIND_ROOT_PATH=${PREFIX})
endif()
if(PLATFORM)
  list(APPEND configure -A ${PLATFORM})
endif()
run("configuring the consumer project" ${configure})
run("building the consumer project" ${CMAKE_COMMAND} --build ${CONSUMER_BUILD} --config ${CONFIG})
