# Runs the fuzz target TARGET once over every file in INPUTS and REGRESSIONS (the latter may be
# missing); fails when the target fails on any of them. libFuzzer runs the files given as
# arguments one by one and exits.
file(GLOB inputs ${INPUTS}/* ${REGRESSIONS}/*)
if(NOT inputs)
  message(FATAL_ERROR "no inputs in ${INPUTS}")
endif()
execute_process(COMMAND mktemp -d OUTPUT_VARIABLE scratch OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${scratch} ${TARGET} ${inputs}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE ${scratch})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TARGET} failed (${result}):\n${output}")
endif()
