# Windows x86 (MATLAB arch win32), cross-compiled with mingw-w64 i686. The
# -posix compilers, because GoogleTest needs std::mutex. Programs and DLLs
# link the GCC, C++ and thread runtimes statically (-static): a MATLAB
# machine has none of libgcc_s_dw2-1.dll, libstdc++-6.dll, libwinpthread-1.dll.
# ctest runs the Windows programs under Wine, through cmake/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MEXSCHUR_MINGW i686-w64-mingw32)
set(CMAKE_C_COMPILER ${MEXSCHUR_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MEXSCHUR_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${MEXSCHUR_MINGW}-windres)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

set(CMAKE_FIND_ROOT_PATH /usr/${MEXSCHUR_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Header-only packages of the build machine (Eigen) are usable as they are.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(MEXSCHUR_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree")
# List the tests of a GoogleTest program when ctest runs, not at build time:
# building needs no Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# wine-run.sh <prefix> <dll folder> <program> <args>: a Wine prefix of this
# build tree, and the folder of the host DLLs that the programs import.
if(DEFINED MEXSCHUR_STAGE_DIR)
  set(_mexschur_dll_dir "${MEXSCHUR_STAGE_DIR}")
else()
  set(_mexschur_dll_dir "${CMAKE_BINARY_DIR}/dist/win32")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wine-prefix;${_mexschur_dll_dir}")
