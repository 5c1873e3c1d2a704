# GoogleTest for the tests. A host build takes Debian's built libraries (libgtest-dev); a cross
# build compiles the sources that the same package ships in /usr/src/googletest for the target,
# as the same imported names GTest::gtest and GTest::gtest_main. Warnings in GoogleTest's own
# sources are not ours to fix, so they are not shown there.
include(GoogleTest)
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
  return()
endif()

set(TINDRAL_GTEST_SOURCE_DIR /usr/src/googletest/googletest CACHE PATH
    "GoogleTest's sources for a cross build (Debian's libgtest-dev)")
if(NOT EXISTS ${TINDRAL_GTEST_SOURCE_DIR}/src/gtest-all.cc)
  message(FATAL_ERROR "GoogleTest's sources are missing in ${TINDRAL_GTEST_SOURCE_DIR} "
                      "(install libgtest-dev)")
endif()

add_library(tindral_gtest STATIC ${TINDRAL_GTEST_SOURCE_DIR}/src/gtest-all.cc)
target_include_directories(tindral_gtest SYSTEM PUBLIC ${TINDRAL_GTEST_SOURCE_DIR}/include)
target_include_directories(tindral_gtest PRIVATE ${TINDRAL_GTEST_SOURCE_DIR})
target_link_libraries(tindral_gtest PUBLIC Threads::Threads)
target_compile_options(tindral_gtest PRIVATE -w)

add_library(tindral_gtest_main STATIC ${TINDRAL_GTEST_SOURCE_DIR}/src/gtest_main.cc)
target_link_libraries(tindral_gtest_main PUBLIC tindral_gtest)
target_compile_options(tindral_gtest_main PRIVATE -w)

add_library(GTest::gtest ALIAS tindral_gtest)
add_library(GTest::gtest_main ALIAS tindral_gtest_main)
