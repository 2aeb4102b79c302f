# Calls every module through mexcall on the fixed cases in data/ and writes
# what it prints, exit status and messages included, to OUT, for the
# comparison of the targets (test_cross_target.cpp).
#   cmake -DMEXCALL=<mexcall> [-DEMULATOR=<program|arg|...>] -DSTAGE=<dir>
#         -DSUFFIX=<module suffix> -DDATA=<data dir> -DARCH=<arch> -DOUT=<file>
#         -P record.cmake
# Fails if a call does not end as it should: results (status 0) for a valid
# call, the module's message (status 1) for a bad one.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" emulator "${EMULATOR}")

# module, most results, inputs of a valid call
set(cases
  "gen_terms 8 G v"          "gen_terms_proper 8 G v"
  "gen_curv 2 G v"           "gen_curv_proper 2 G v"      "gen_curv_alt 2 G v"
  "gen_quad 2 G v"           "gen_quad_proper 2 G v"
  "gen_cross 3 G v z"        "gen_cross_proper 3 G v z"
  "gen_fastterms 5 G v"
  "gen_predict 2 G k"        "gen_predict_proper 2 G k"
  # The Toeplitz functions at m = 3, 700 (Levinson-Durbin) and 1100 (superfast)
  "toeplitz_terms 7 ta3 tb3"       "toeplitz_score 10 ta3 tc3 tb3"
  "toeplitz_terms 7 ta700 tb700"   "toeplitz_score 10 ta700 tc700 tb700"
  "toeplitz_terms 7 ta1100 tb1100" "toeplitz_score 10 ta1100 tc1100 tb1100"
  "toeplitz_loglik 4 ta3 tb3"      "toeplitz_loglik 4 ta700 tb700"
  "toeplitz_loglik 4 ta1100 tb1100")

set(record "# Results of the fixed case on ${ARCH}\n")
set(failures "")

# call(<title> <expected status> <nlhs> <module> <inputs>...)
function(call title expected nlhs module)
  set(files "")
  foreach(input IN LISTS ARGN)
    list(APPEND files "${DATA}/${input}.txt")
  endforeach()
  execute_process(
    COMMAND ${emulator} "${MEXCALL}" --nlhs ${nlhs} "${STAGE}/${module}${SUFFIX}" ${files}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  # Windows programs end their lines with CR LF.
  string(REPLACE "\r" "" out "${out}")
  string(REPLACE "\r" "" err "${err}")
  string(STRIP "${err}" err)
  string(APPEND record "## ${title}\nstatus ${status}\n")
  if(NOT err STREQUAL "")
    string(APPEND record "message ${err}\n")
  endif()
  string(APPEND record "${out}")
  if(NOT status STREQUAL "${expected}")
    list(APPEND failures "${title}: status ${status} (expected ${expected}) ${err}")
  endif()
  set(record "${record}" PARENT_SCOPE)
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

foreach(case IN LISTS cases)
  string(REPLACE " " ";" words "${case}")
  list(POP_FRONT words module most)
  math(EXPR too_many "${most} + 1")
  list(GET words 0 first_input)
  list(JOIN words " " inputs)
  call("${module} --nlhs ${most} ${inputs}" 0 ${most} ${module} ${words})
  call("${module} --nlhs ${too_many} ${inputs}" 1 ${too_many} ${module} ${words})
  call("${module} --nlhs 1 ${first_input}" 1 1 ${module} ${first_input})
endforeach()

file(WRITE "${OUT}" "${record}")
if(failures)
  list(JOIN failures "\n  " report)
  message(FATAL_ERROR "Calls that did not end as they should:\n  ${report}")
endif()
message(STATUS "Wrote ${OUT}")
