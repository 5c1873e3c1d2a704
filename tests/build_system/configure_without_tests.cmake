# Configures SOURCE_DIR in a fresh temporary folder with BUILD_TESTING off while GoogleTest and
# Google Benchmark cannot be found: the emulator must need neither. The folder is removed
# afterwards.
execute_process(COMMAND mktemp -d OUTPUT_VARIABLE build OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR} -DBUILD_TESTING=OFF
          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(result EQUAL 0 AND NOT EXISTS ${build}/build.ninja)
  set(errors "no build.ninja was written")
  set(result 1)
endif()
if(result EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target help
                  OUTPUT_VARIABLE targets COMMAND_ERROR_IS_FATAL ANY)
  string(FIND "${targets}" "tindral:" has_tindral)
  string(FIND "${targets}" "support_tests" has_tests)
  if(has_tindral EQUAL -1 OR NOT has_tests EQUAL -1)
    set(errors "the targets are not the emulator's alone:\n${targets}")
    set(result 1)
  endif()
endif()
file(REMOVE_RECURSE ${build})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configure without tests failed: ${errors}")
endif()
