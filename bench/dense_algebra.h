// What a user computes without the generator: the results of each module
// family from the dense matrix T, with LAPACK and BLAS (OpenBLAS, one thread),
// by the cheapest dense route we know (Cholesky factors, triangular inverses
// and solves; no general inverse). T is N x N, column-major; the blocks T_ik
// have order m (the module's block size) and start at row and column i*m.
// Costs, with m the block size: fastterms 2m^3/3, terms and curv m^3, quad
// about 3m^3, cross about 5m^3, predict K^3/3 + K^2*L.
#ifndef MEXSCHUR_BENCH_DENSE_ALGEBRA_H
#define MEXSCHUR_BENCH_DENSE_ALGEBRA_H

#include <string>
#include <vector>

namespace dense {

enum class Family { terms, curv, quad, cross, fastterms, predict };

// The results in the module's order, each a column (scalars have one value).
using Results = std::vector<std::vector<double>>;

struct Problem {
    int N = 0;
    std::vector<double> T;  // N x N
    std::vector<double> v;  // input 2 (at least the block size)
    double z = 1.0;         // input 3 of the cross-trace family
    int K = 0;              // rows of input 2 of the prediction family
};

// Block size of the family for N: floor(N/3), floor(N/4), floor(N/2), or K.
int block_size(Family f, const Problem &p);

// The family's results from T. Throws std::runtime_error when a Cholesky
// factorization fails (a block that is not positive definite).
Results compute(Family f, const Problem &p);

// The same routes from the blocks alone (m x m, column-major): gen_terms'
// from A = T11, B = T21 and b; gen_fastterms' from A and v.
Results terms_of_blocks(const std::vector<double> &A, const std::vector<double> &B,
                        const std::vector<double> &b, int m);
Results fastterms_of_block(const std::vector<double> &A, const std::vector<double> &v, int m);

// A problem whose dense route runs at full cost: symmetric T with every
// leading block and Schur complement the family factors positive definite.
Problem random_problem(Family f, int N, unsigned seed);

// The BLAS in use, as OpenBLAS describes its build ("OpenBLAS 0.3.21 ...").
std::string blas_description();
// One thread for every BLAS and LAPACK call from here on.
void use_one_thread();

}  // namespace dense

#endif
