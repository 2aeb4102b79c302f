# MEXSCHUR_SANITIZE: the sanitizers every target of the build is compiled and
# linked with, e.g. "address;undefined" or "thread"; empty for none. Used by
# the asan (which also builds the fuzzer) and tsan presets. Compiled at -O1
# with line tables only: findings name file and line, the build stays short. Modules and host libraries are shared
# objects: with GCC they link the shared sanitizer runtimes; with Clang they
# are told to (-shared-libsan), and find them through an RPATH to Clang's
# runtime folder. A sanitized module is for testing only: it imports the
# runtime, which a delivered module must not.
set(MEXSCHUR_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address;undefined")
if(NOT MEXSCHUR_SANITIZE)
  return()
endif()

list(JOIN MEXSCHUR_SANITIZE "," sanitizers)
# No recovery: a finding fails the test. Division by zero is not among the
# checks: IEEE division, as the kernels use it on a zero pivot, is defined.
add_compile_options(-fsanitize=${sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer -O1)
add_link_options(-fsanitize=${sanitizers})
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-gline-tables-only)
  add_link_options(-shared-libsan)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                  OUTPUT_VARIABLE sanitizer_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
  add_link_options("-Wl,-rpath,${sanitizer_runtime_dir}")
else()
  add_compile_options(-g1)
endif()
