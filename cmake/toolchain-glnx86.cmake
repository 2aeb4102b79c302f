# Linux i386 (MATLAB arch glnx86) with the multilib g++ of the build machine.
# Not a cross build: the 32-bit programs run natively, so ctest runs them as
# they are. SSE2 arithmetic, so that every operation rounds to double as on
# x86-64 (the x87 default keeps extended intermediates).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(FIND_LIBRARY_USE_LIB32_PATHS ON)

# Debian packages GoogleTest as amd64 libraries only: build it from its source.
set(MEXSCHUR_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree")
