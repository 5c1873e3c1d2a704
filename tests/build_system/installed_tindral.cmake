# Installs the build in BUILD_DIR under a fresh temporary prefix and checks what a user gets
# there: the program, its platform and driver libraries and the documentation; a run path that
# starts relative to the program (a Clang sanitizer build adds its runtimes' folder after it) and
# never points into the build tree; and an installed tindral that starts and answers --version.
# The prefix is removed afterwards, whatever the outcome.
execute_process(COMMAND mktemp -d OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(failures "")

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE install_result OUTPUT_QUIET ERROR_VARIABLE install_errors)
if(NOT install_result EQUAL 0)
  string(APPEND failures "cmake --install failed: ${install_errors}\n")
endif()

foreach(file ${BINDIR}/tindral ${LIBDIR}/libcecore.so ${LIBDIR}/libceplatform.so
             ${LIBDIR}/quorvel.dll
             ${DOCDIR}/README.md ${DOCDIR}/emulator.md)
  if(NOT EXISTS ${prefix}/${file})
    string(APPEND failures "not installed: ${file}\n")
  endif()
endforeach()

set(program ${prefix}/${BINDIR}/tindral)
if(EXISTS ${program})
  file(READ_ELF ${program} RUNPATH runpath RPATH rpath)
  string(REPLACE ":" ";" runpath_entries "${runpath}")
  list(GET runpath_entries 0 first_entry)
  if(NOT first_entry STREQUAL "$ORIGIN/../${LIBDIR}")
    string(APPEND failures "run path of the installed tindral: '${runpath}'\n")
  endif()
  string(FIND "${runpath}${rpath}" "${BUILD_DIR}" into_build_tree)
  if(NOT into_build_tree EQUAL -1)
    string(APPEND failures "the installed tindral's run path points into the build tree\n")
  endif()

  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${program} --version
                  RESULT_VARIABLE run_result OUTPUT_VARIABLE run_output ERROR_VARIABLE run_errors)
  if(NOT run_result EQUAL 0 OR NOT run_output MATCHES "^tindral [0-9]+\\.[0-9]+\n$")
    string(APPEND failures
           "the installed tindral --version exited ${run_result}, printed '${run_output}' "
           "${run_errors}\n")
  endif()
endif()

file(REMOVE_RECURSE ${prefix})
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
