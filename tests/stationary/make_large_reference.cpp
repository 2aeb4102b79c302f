// Writes the large-N references (large_reference.txt): for every case of
// large_cases.h at the given orders, the log-likelihood, gradient and Fisher
// information in high precision (high_precision.h: __float128 up to N = 2500,
// long double above) and the errors of the fixed Cholesky factorization
// against them. O(N^3) for the Cholesky part: minutes at N = 8000 on a few
// threads (OMP_NUM_THREADS).
//   make_large_reference <output> <N>...
#include <cstdio>
#include <cstdlib>

#include "accuracy_support.h"
#include "high_precision.h"
#include "large_cases.h"

namespace {

template <class T>
void print(FILE *f, const char *key, const std::vector<T> &v)
{
    std::fprintf(f, "%s", key);
    for (const T &x : v) {
        char buf[64];
        quadmath_snprintf(buf, sizeof buf, "%.30Qe", static_cast<high_precision::quad>(x));
        std::fprintf(f, " %s", buf);
    }
    std::fprintf(f, "\n");
}

template <class T>
void write_case(FILE *f, const model_cases::Covariance &c, const std::vector<double> &x)
{
    const auto ref = high_precision::reference<T>(c, x.data());
    const auto chol = high_precision::cholesky(c, x.data());
    std::fprintf(f, "case %s\nN %u\n", c.name.c_str(), c.N);
    std::fprintf(f, "# inputs %s\n", large_cases::inputs_hash(c, x).c_str());
    print(f, "loglik", std::vector<T>{ref.ll});
    print(f, "grad", ref.grad);
    print(f, "fisher", ref.fisher);
    const std::vector<double> errc = {accuracy::relative(chol.ll, static_cast<long double>(ref.ll)),
                                      accuracy::relative(chol.grad, std::vector<long double>(ref.grad.begin(), ref.grad.end())),
                                      accuracy::relative(chol.fisher, std::vector<long double>(ref.fisher.begin(), ref.fisher.end()))};
    print(f, "chol_error", errc);
    std::fflush(f);
    std::fprintf(stderr, "%s N=%u: chol errors %.2e %.2e %.2e\n", c.name.c_str(), c.N, errc[0], errc[1], errc[2]);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_large_reference <output> <N>...\n");
        return 2;
    }
    FILE *f = std::fopen(argv[1], "w");
    if (!f) return 1;
    std::fprintf(f, "# written by make_large_reference: high-precision log-likelihood, gradient, Fisher;\n"
                    "# chol_error: the fixed Cholesky's relative errors (ll, gradient 2-norm, Fisher Frobenius)\n");
    for (int a = 2; a < argc; ++a) {
        const uint32_t N = static_cast<uint32_t>(std::atoi(argv[a]));
        for (const std::string &name : large_cases::names()) {
            const model_cases::Covariance c = large_cases::make(name, N);
            const std::vector<double> x = large_cases::data(N);
            if (N <= 2500)
                write_case<high_precision::quad>(f, c, x);
            else
                write_case<long double>(f, c, x);
        }
    }
    std::fclose(f);
    return 0;
}
