// Series with gaps and several series jointly as the classes
// mexschur._core.GapModel and mexschur._core.JointModel.
#ifndef MEXSCHUR_PYTHON_STRUCTURED_BINDING_H
#define MEXSCHUR_PYTHON_STRUCTURED_BINDING_H

#include <pybind11/pybind11.h>

namespace pymexschur {

void register_structured(pybind11::module_ &m);

}  // namespace pymexschur

#endif
