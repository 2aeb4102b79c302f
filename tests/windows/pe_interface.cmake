# Checks the binary interface of one built Windows file, read with objdump -p.
#   cmake -DOBJDUMP=<objdump> -DFILE=<file> -DKIND=<module|host|program> -P pe_interface.cmake
#
# module   exports exactly mexFunction; no entry point (loading it runs no
#          code of ours); imports only from libmx.dll (mxGetM, mxGetN, mxGetPr,
#          mxCreateDoubleMatrix required; mxIsDouble, mxIsSparse allowed),
#          libmex.dll (mexErrMsgTxt) and msvcrt.dll (malloc and free): no math
#          functions, no C++ or mingw runtime, not even kernel32.dll.
# toeplitz_module  a module on the FFT (toeplitz_*, the layers' ts_*_mex):
#          exports exactly mexFunction, no entry point, imports the host API
#          as a module does and mxIsComplex (required of toeplitz_*: they
#          refuse complex inputs), otherwise
#          only msvcrt.dll (its FFT is linked in statically).
# host     a host library: exports EXPORTS (names separated by |) and needs
#          only DLLs that every Windows machine has, or our own host libraries.
# program  an executable: needs only DLLs that every Windows machine has, or
#          our own host libraries (no libgcc_s_dw2-1.dll, libstdc++-6.dll,
#          libwinpthread-1.dll).
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${OBJDUMP}" -p "${FILE}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${FILE} failed (${rc})")
endif()
# CMake lists split at ';' and group at '[' ']': take them out of the text.
string(REPLACE ";" "," dump "${dump}")
string(REPLACE "[" "<" dump "${dump}")
string(REPLACE "]" ">" dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")

# Imports: "DLL Name: x.dll", then one "<vma> <hint> <name>" line per function,
# up to a blank line. Exports: the lines "<i> <name>" after the
# "<Ordinal/Name Pointer> Table" line, up to a blank line.
set(dlls "")
set(exports "")
set(section none)
set(entry "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" text)
  if(text MATCHES "^AddressOfEntryPoint[ \t]+([0-9a-fA-F]+)$")
    set(entry "${CMAKE_MATCH_1}")
  elseif(text MATCHES "^DLL Name: (.+)$")
    string(TOLOWER "${CMAKE_MATCH_1}" dll)
    list(APPEND dlls "${dll}")
    set(imports_${dll} "")
    set(section imports)
  elseif(text MATCHES "^<Ordinal/Name Pointer> Table")
    set(section exports)
  elseif(text STREQUAL "")
    set(section none)
  elseif(section STREQUAL "imports" AND text MATCHES "^[0-9a-fA-F]+[ \t]+[0-9]+[ \t]+([^ \t]+)")
    list(APPEND imports_${dll} "${CMAKE_MATCH_1}")
  elseif(section STREQUAL "exports" AND text MATCHES "^<[ 0-9]+>[ \t]+([^ \t]+)$")
    list(APPEND exports "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(problems "")
macro(problem text)
  list(APPEND problems "${text}")
endmacro()

# DLLs of Windows itself, and ours.
set(system_dlls kernel32.dll msvcrt.dll)
set(host_dlls libmx.dll libmex.dll libmat.dll)

if(KIND STREQUAL "module" OR KIND STREQUAL "toeplitz_module")
  if(NOT exports STREQUAL "mexFunction")
    problem("exports '${exports}' instead of mexFunction alone")
  endif()
  if(NOT entry MATCHES "^0+$")
    problem("has an entry point (${entry}): loading it would run code")
  endif()
  set(allowed_libmx.dll mxGetM mxGetN mxGetPr mxCreateDoubleMatrix mxIsDouble mxIsSparse)
  set(required_libmx.dll mxGetM mxGetN mxGetPr mxCreateDoubleMatrix)
  if(KIND STREQUAL "toeplitz_module")
    # Required of the Toeplitz functions (they refuse complex inputs); the
    # layers' MEX functions on the same FFT get inputs their .m faces checked.
    list(APPEND allowed_libmx.dll mxIsComplex)
    get_filename_component(base "${FILE}" NAME)
    if(base MATCHES "^toeplitz_")
      list(APPEND required_libmx.dll mxIsComplex)
    endif()
  endif()
  set(allowed_libmex.dll mexErrMsgTxt)
  set(required_libmex.dll mexErrMsgTxt)
  set(allowed_msvcrt.dll malloc free)
  set(required_msvcrt.dll malloc free)
  foreach(dll IN LISTS dlls)
    if(KIND STREQUAL "toeplitz_module" AND dll STREQUAL "msvcrt.dll")
      continue()  # any function of the C run-time every Windows machine has
    endif()
    if(NOT DEFINED allowed_${dll})
      list(JOIN imports_${dll} " " names)
      problem("imports from ${dll}: ${names}")
      continue()
    endif()
    foreach(f IN LISTS imports_${dll})
      if(NOT f IN_LIST allowed_${dll})
        problem("imports ${f} from ${dll}")
      endif()
    endforeach()
  endforeach()
  foreach(dll libmx.dll libmex.dll msvcrt.dll)
    foreach(f IN LISTS required_${dll})
      if(NOT dll IN_LIST dlls OR NOT f IN_LIST imports_${dll})
        problem("does not import ${f} from ${dll}")
      endif()
    endforeach()
  endforeach()
elseif(KIND STREQUAL "host" OR KIND STREQUAL "program")
  foreach(dll IN LISTS dlls)
    if(NOT dll IN_LIST system_dlls AND NOT dll IN_LIST host_dlls)
      problem("needs ${dll}, which a Windows machine does not have")
    endif()
  endforeach()
  string(REPLACE "|" ";" wanted "${EXPORTS}")
  foreach(f IN LISTS wanted)
    if(NOT f IN_LIST exports)
      problem("does not export ${f}")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "KIND must be module, toeplitz_module, host or program, not '${KIND}'")
endif()

if(dlls STREQUAL "")
  problem("objdump shows no imports at all: not read")
endif()
list(JOIN problems "\n  " report)
if(problems)
  message(FATAL_ERROR "${FILE}:\n  ${report}")
endif()
list(JOIN dlls " " needed)
list(JOIN exports " " exported)
message(STATUS "${FILE}: exports ${exported}; needs ${needed}")
