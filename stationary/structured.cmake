# The likelihoods of a series with gaps and of several series jointly
# (stationary/gaps.h, stationary/joint.h), over the Toeplitz numerics.
add_library(mexschur_structured STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dense_cholesky.cpp
  # The packed product under it (dense_update.h), per instruction set.
  ${CMAKE_CURRENT_LIST_DIR}/dense_update_sse2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dense_update_avx2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gaps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gaps_dense.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gaps_fisher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gaps_step.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gap_generator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gaps_series.cpp
  ${CMAKE_CURRENT_LIST_DIR}/joint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/joint_fisher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/joint_forecast.cpp)
mexschur_module_code(mexschur_structured)
target_include_directories(mexschur_structured PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(mexschur_structured PUBLIC mexschur_stationary mexschur_toeplitz mexschur_core m)
