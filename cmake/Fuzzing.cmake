# TINDRAL_FUZZ builds the libFuzzer targets in fuzz/ (Clang only, off by default). The whole tree
# is then compiled with libFuzzer's coverage instrumentation (-fsanitize=fuzzer-no-link), so that
# the fuzzer sees which branches of the platform, the program and the driver an input reached;
# only the fuzz targets link libFuzzer itself, as the archive TINDRAL_LIBFUZZER after their own
# objects (-fsanitize=fuzzer would put the C++ library ahead of a shared sanitizer runtime, which
# the runtime refuses). The clang-asan preset turns it on together with AddressSanitizer and
# UndefinedBehaviorSanitizer.
option(TINDRAL_FUZZ "Build the libFuzzer targets in fuzz/ (needs Clang)" OFF)
if(TINDRAL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TINDRAL_FUZZ needs Clang's libFuzzer; configure with the clang-asan "
                        "preset or CMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                  OUTPUT_VARIABLE clang_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  find_library(TINDRAL_LIBFUZZER NAMES clang_rt.fuzzer-${CMAKE_SYSTEM_PROCESSOR}
               PATHS ${clang_runtime_dir} NO_DEFAULT_PATH REQUIRED)
endif()
