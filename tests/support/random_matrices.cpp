/*
 * Supplies the seed and the random matrices, with matrix entries drawn through uniform() at one
 * engine step each. The order of calls on a shared engine therefore decides the data: an extra
 * draw shifts every later matrix. random_spd builds on random_orthogonal, which factors a
 * random_matrix.
 */
#include "support/random_matrices.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace testing_support {

std::uint64_t seed_from_environment(const char *label, std::uint64_t fallback)
{
    std::uint64_t seed = fallback;
    if (const char *text = std::getenv("MEXSCHUR_SEED")) {
        char *end = nullptr;
        // strtoull sets errno on overflow but does not clear it on success, so a stale value would
        // look like a failure.
        errno = 0;
        const unsigned long long value = std::strtoull(text, &end, 10);
        if (*text == '\0' || *end != '\0' || errno != 0) {
            std::fprintf(stderr, "MEXSCHUR_SEED='%s' is not a decimal number\n", text);
            std::abort();
        }
        seed = value;
    }
    std::printf("%s: MEXSCHUR_SEED=%llu\n", label, static_cast<unsigned long long>(seed));
    // Flushed at once so that the seed is visible even if the test later crashes.
    std::fflush(stdout);
    return seed;
}

std::mt19937_64 seeded_rng(const char *label, std::uint64_t fallback)
{
    return std::mt19937_64(seed_from_environment(label, fallback));
}

double uniform(std::mt19937_64 &rng, double lo, double hi)
{
    // Dropping 11 bits leaves a 53-bit integer, which a double holds exactly, so unit stays below
    // 1.
    const double unit = static_cast<double>(rng() >> 11) * 0x1.0p-53;
    return lo + (hi - lo) * unit;
}

Eigen::MatrixXd random_matrix(Index rows, Index cols, std::mt19937_64 &rng)
{
    Eigen::MatrixXd M(rows, cols);
    for (Index j = 0; j < cols; ++j)
        for (Index i = 0; i < rows; ++i) M(i, j) = uniform(rng, -1.0, 1.0);
    return M;
}

Eigen::VectorXd random_vector(Index n, std::mt19937_64 &rng)
{
    return random_matrix(n, 1, rng);
}

Eigen::MatrixXd random_symmetric(Index n, std::mt19937_64 &rng)
{
    const Eigen::MatrixXd M = random_matrix(n, n, rng);
    return 0.5 * (M + M.transpose());
}

Eigen::MatrixXd random_orthogonal(Index n, std::mt19937_64 &rng)
{
    const Eigen::MatrixXd M = random_matrix(n, n, rng);
    // Multiplying by the identity expands the Householder sequence into a dense matrix.
    return Eigen::HouseholderQR<Eigen::MatrixXd>(M).householderQ() * Eigen::MatrixXd::Identity(n, n);
}

Eigen::MatrixXd random_spd(Index n, double cond, std::mt19937_64 &rng)
{
    Eigen::VectorXd lambda(n);
    // For n = 3 and cond = 100 this gives 1, 10, 100; n = 1 is separate to avoid 0/0.
    for (Index i = 0; i < n; ++i)
        lambda[i] = n == 1 ? 1.0 : std::pow(cond, static_cast<double>(i) / static_cast<double>(n - 1));
    const Eigen::MatrixXd Q = random_orthogonal(n, rng);
    const Eigen::MatrixXd A = Q * lambda.asDiagonal() * Q.transpose();
    return 0.5 * (A + A.transpose());
}

}  // namespace testing_support
