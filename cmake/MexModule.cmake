# Flags of the code that goes into a module (core/, gateway/, modules/).
# A module needs no C++ runtime: no exceptions, no RTTI, no thread-safe static
# guards, and no loops turned into memset/memcpy calls (the C library gives a
# module malloc and free only). No contraction of a*b+c into a fused
# multiply-add: every product is rounded, on every target.
set(MEXSCHUR_MODULE_CXX_FLAGS
    -fno-exceptions -fno-rtti -fno-threadsafe-statics -ffp-contract=off)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND MEXSCHUR_MODULE_CXX_FLAGS -fno-tree-loop-distribute-patterns)
else()
  # Clang (the fuzz build): its loop idioms are off without builtins.
  list(APPEND MEXSCHUR_MODULE_CXX_FLAGS -fno-builtin)
endif()
if(WIN32)
  # Square roots as sqrtsd, not as calls (see core/inline_math.h).
  list(APPEND MEXSCHUR_MODULE_CXX_FLAGS -fno-math-errno)
endif()

function(mexschur_module_code target)
  target_compile_options(${target} PRIVATE ${MEXSCHUR_MODULE_CXX_FLAGS})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# mexschur_module_target(<name> <sources>...): the MEX module target, staged
# as ${MEXSCHUR_STAGE_DIR}/<name>${MEXSCHUR_MEX_SUFFIX}.
function(mexschur_module_target name)
  add_library(${name} MODULE ${ARGN})
  mexschur_module_code(${name})
  target_link_libraries(${name} PRIVATE mexschur_gateway mexschur_core)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX "${MEXSCHUR_MEX_SUFFIX}"
    LIBRARY_OUTPUT_DIRECTORY "${MEXSCHUR_STAGE_DIR}"
    RUNTIME_OUTPUT_DIRECTORY "${MEXSCHUR_STAGE_DIR}")
  if(WIN32)
    # Exports mexFunction only; imports libmx.dll, libmex.dll and malloc and
    # free of msvcrt.dll, nothing else: no C run-time startup code (the DLL has
    # no entry point, so loading it runs no code of ours) and no default
    # libraries; libgcc statically, for the 64-bit division helpers.
    target_link_options(${name} PRIVATE -nostartfiles -nodefaultlibs -Wl,-e,0)
    target_link_libraries(${name} PRIVATE mx mex msvcrt gcc)
  else()
    # Exports mexFunction and mexVersion under the node MEX and nothing else;
    # imports mx* from libmx and mexErrMsgTxt from libmex at v7.0; lists
    # libmat as needed without using it; takes nothing from a C++ runtime:
    # linked by the C driver (GCC 12 has no -nostdlib++), and what CMake
    # still appends for C++ objects (-lstdc++ -lm) comes after --as-needed,
    # so libm is needed only where log or sqrt is called and libstdc++ never.
    target_link_options(${name} PRIVATE
      "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/mex_module.map"
      -Wl,--no-as-needed -Wl,--no-undefined -static-libgcc)
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE C)
    target_link_libraries(${name} PRIVATE mx mex mat -Wl,--as-needed m)
    set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  endif()
endfunction()

# mexschur_add_module(<name> <sources>...): one of the twelve modules.
function(mexschur_add_module name)
  mexschur_module_target(${name} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY MEXSCHUR_MODULES ${name})
endfunction()

# mexschur_add_toeplitz_module(<name> <sources>... [LIBS <libs>...]): a
# function on a Toeplitz matrix given by its first column; it links the
# Toeplitz numerics and the superfast engine with its FFT (FFTW's static
# archive on Linux, the radix-2 FFT of core/ on Windows), and LIBS (module
# code above them, kept in the target property MEXSCHUR_MODULE_LIBS for the
# Octave build), and is listed apart from the twelve modules
# (MEXSCHUR_TOEPLITZ_MODULES), whose interface tests it does not pass.
function(mexschur_add_toeplitz_module name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  mexschur_module_target(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} mexschur_toeplitz)
  if(WIN32)
    # msvcrt.dll's functions for the archives above too (memcpy, ...).
    target_link_libraries(${name} PRIVATE msvcrt gcc)
  endif()
  set_target_properties(${name} PROPERTIES MEXSCHUR_MODULE_LIBS "${T_LIBS}")
  set_property(GLOBAL APPEND PROPERTY MEXSCHUR_TOEPLITZ_MODULES ${name})
endfunction()
