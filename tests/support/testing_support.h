// Everything the kernel and module tests take from the support library.
#ifndef MEXSCHUR_TESTS_SUPPORT_TESTING_SUPPORT_H
#define MEXSCHUR_TESTS_SUPPORT_TESTING_SUPPORT_H

#include "support/block_forms.h"
#include "support/compare.h"
#include "support/dense_model.h"
#include "support/random_matrices.h"
#include "support/references.h"

#endif
