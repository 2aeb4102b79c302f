// Seeded random numbers and random dense matrices for the tests.
//
// Every random case draws from one std::mt19937_64 whose seed is printed and
// can be replayed with the environment variable MEXSCHUR_SEED. Values are
// made from the raw 64-bit engine output (not from the standard library's
// distributions, whose algorithms differ between libraries), so a seed gives
// the same matrices on every platform.
#ifndef MEXSCHUR_TESTS_SUPPORT_RANDOM_MATRICES_H
#define MEXSCHUR_TESTS_SUPPORT_RANDOM_MATRICES_H

#include <cstdint>
#include <random>

#include <Eigen/Dense>

namespace testing_support {

using Eigen::Index;

// The seed used when MEXSCHUR_SEED is not set.
constexpr std::uint64_t default_seed = 20240601;

// MEXSCHUR_SEED (decimal) if set, else fallback. Prints
// "<label>: MEXSCHUR_SEED=<seed>" to stdout so a failing run can be replayed.
// A value that is not a decimal number aborts the program with a message.
std::uint64_t seed_from_environment(const char *label, std::uint64_t fallback = default_seed);

// An engine seeded with seed_from_environment(label, fallback).
std::mt19937_64 seeded_rng(const char *label, std::uint64_t fallback = default_seed);

// Uniform in [lo, hi), from the top 53 bits of one engine draw.
double uniform(std::mt19937_64 &rng, double lo, double hi);

// Entries uniform in [-1, 1).
Eigen::MatrixXd random_matrix(Index rows, Index cols, std::mt19937_64 &rng);
Eigen::VectorXd random_vector(Index n, std::mt19937_64 &rng);

// (M + M') / 2 for M = random_matrix(n, n): exactly symmetric.
Eigen::MatrixXd random_symmetric(Index n, std::mt19937_64 &rng);

// The Q factor of a random square matrix.
Eigen::MatrixXd random_orthogonal(Index n, std::mt19937_64 &rng);

// Q*diag(lambda)*Q', symmetrized exactly, with lambda spaced geometrically from
// 1 to cond (n = 1: lambda = 1). Positive definite with 2-norm condition
// number cond (to rounding); cond >= 1.
Eigen::MatrixXd random_spd(Index n, double cond, std::mt19937_64 &rng);

}  // namespace testing_support

#endif
