# GoogleTest built from its source tree (MEXSCHUR_GTEST_SOURCE_DIR) for the
# targets that Debian packages no GoogleTest libraries for (i386, Windows).
# Gives the same targets as find_package(GTest): GTest::gtest, GTest::gtest_main,
# GTest::gmock, GTest::gmock_main.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory("${MEXSCHUR_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
# Not our code: no warnings (and so no -Werror failures) of ours on it.
foreach(t gtest gtest_main gmock gmock_main)
  if(TARGET ${t})
    target_compile_options(${t} PRIVATE -w)
  endif()
endforeach()
