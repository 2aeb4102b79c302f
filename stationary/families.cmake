# The covariance families, the simulation and the fitting of stationary
# models: module code (no C++ runtime), over the FFT of core/.
add_library(mexschur_families STATIC
  ${PROJECT_SOURCE_DIR}/stationary/family_math.cpp
  ${PROJECT_SOURCE_DIR}/stationary/families.cpp
  ${PROJECT_SOURCE_DIR}/stationary/family_closed_forms.cpp
  ${PROJECT_SOURCE_DIR}/stationary/family_arma.cpp
  ${PROJECT_SOURCE_DIR}/stationary/family_arfima.cpp
  ${PROJECT_SOURCE_DIR}/stationary/family_matern.cpp
  ${PROJECT_SOURCE_DIR}/stationary/simulate.cpp
  ${PROJECT_SOURCE_DIR}/stationary/fit.cpp
  ${PROJECT_SOURCE_DIR}/stationary/diagnostics.cpp)
mexschur_module_code(mexschur_families)
target_include_directories(mexschur_families PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(mexschur_families PUBLIC mexschur_stationary mexschur_superfast)
