// The stationary Gaussian model as the class mexschur._core.Model.
#ifndef MEXSCHUR_PYTHON_MODEL_BINDING_H
#define MEXSCHUR_PYTHON_MODEL_BINDING_H

#include <pybind11/pybind11.h>

namespace pymexschur {

void register_model(pybind11::module_ &m);

}  // namespace pymexschur

#endif
