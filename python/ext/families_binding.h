// The covariance families, simulation, fitting, diagnostics and forecasts as
// private functions of mexschur._core (mexschur/models.py is their face).
#ifndef MEXSCHUR_PYTHON_FAMILIES_BINDING_H
#define MEXSCHUR_PYTHON_FAMILIES_BINDING_H

#include <pybind11/pybind11.h>

namespace pymexschur {

void register_families(pybind11::module_ &m);

}  // namespace pymexschur

#endif
