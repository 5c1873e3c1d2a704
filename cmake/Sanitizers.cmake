# SANITIZE is a comma-separated list handed to -fsanitize (address,undefined or thread).
# "undefined" includes the alignment check, GCC's and Clang's alike: a load or store through a
# pointer not aligned for its type stops the test, which on the host stands in for the device's
# ARM926, where such a load reads a rotated word.
set(SANITIZE "" CACHE STRING "Sanitizers to build with")
if(SANITIZE)
  add_compile_options(-fsanitize=${SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${SANITIZE})
  # Once ASan instruments optimised code, GCC 12 reports the std::function members inside
  # libstdc++'s std::regex as maybe used uninitialised; with -Werror that false report would
  # break the build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13 AND
     SANITIZE MATCHES "address")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  # Clang links its sanitizer runtimes into executables only, statically, so our shared
  # libraries (the driver library is linked with --no-undefined) would lack the runtime's
  # symbols. Its shared runtimes serve executables and libraries alike; the build's (and an
  # installed sanitizer build's) run path finds them where the compiler keeps them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_link_options(-shared-libsan)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                    OUTPUT_VARIABLE sanitizer_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND CMAKE_BUILD_RPATH ${sanitizer_runtime_dir})
    list(APPEND CMAKE_INSTALL_RPATH ${sanitizer_runtime_dir})
  endif()
endif()
