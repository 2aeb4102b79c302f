// The term-by-term Toeplitz product by lanes of rows (stationary/direct_product.h)
// against the straightforward step of one row at a time: the same bits, on
// both instruction sets, with and without a right-hand side and its low parts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/fast_sweep.h"
#include "stationary/direct_product.h"
#include "stationary/exact_arithmetic.h"

namespace {

// out_i = sign (s + e), s + e = (b_i + low_i) - sum_j c_|i-j| v_j, j ascending,
// each product exact and the sum compensated.
std::vector<double> step_by_step(const std::vector<double> &c, const std::vector<double> &v,
                                 const double *b, const double *b_low)
{
    const size_t m = c.size();
    std::vector<double> out(m);
    for (size_t i = 0; i < m; ++i) {
        double s = b ? b[i] : 0.0, e = b_low ? b_low[i] : 0.0;
        for (size_t j = 0; j < m; ++j) {
            double p, pe, se;
            stationary::two_product(c[i > j ? i - j : j - i], v[j], p, pe);
            stationary::two_sum(s, -p, s, se);
            e = e + (se - pe);
        }
        out[i] = (b ? 1.0 : -1.0) * (s + e);
    }
    return out;
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(DirectProduct, SameBitsAsTheRowByRowStep)
{
    for (uint32_t m : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 33u, 200u, 511u, 512u}) {
        std::vector<double> c(m), v(m), b(m), low(m);
        for (uint32_t i = 0; i < m; ++i) {
            // Entries of mixed sizes and signs, so that products and sums round.
            c[i] = std::exp(-0.03 * i) * (1.0 + 0.1 * std::sin(1.7 * i)) + (i == 0 ? 1e-8 : 0.0);
            v[i] = std::sin(0.37 * i + 0.2) * std::pow(10.0, (i % 5) - 2.0);
            b[i] = std::cos(0.11 * i);
            low[i] = b[i] * 1e-17;
        }
        for (int form = 0; form < 3; ++form) {
            const double *bp = form > 0 ? b.data() : nullptr;
            const double *lp = form > 1 ? low.data() : nullptr;
            const std::vector<double> want = step_by_step(c, v, bp, lp);
            std::vector<double> got(m);
            stationary::direct_toeplitz_product(c.data(), m, v.data(), bp, lp, got.data());
            EXPECT_TRUE(same_bits(got, want)) << "m = " << m << ", form " << form;
            // Each instruction set on its own, the rows it leaves from the step.
            std::vector<double> ext(2 * m - 1), eh(2 * m - 1), el(2 * m - 1), vh(m), vl(m);
            auto split = [](double a, double &h, double &l) {
                const double t = 134217729.0 * a;
                h = t - (t - a);
                l = a - h;
            };
            for (uint32_t k = 0; k + 1 < 2 * m; ++k) {
                ext[k] = c[k < m ? m - 1 - k : k - (m - 1)];
                split(ext[k], eh[k], el[k]);
            }
            for (uint32_t j = 0; j < m; ++j) split(v[j], vh[j], vl[j]);
            for (int isa = 0; isa < 2; ++isa) {
                if (isa == 1 && !core::fast::cpu_has_avx2()) continue;
                std::vector<double> lanes(want);
                const stationary::DirectProduct d{m, ext.data(), eh.data(), el.data(), v.data(), vh.data(),
                                                  vl.data(), bp, lp, lanes.data()};
                const uint32_t done = isa == 0 ? stationary::direct_rows_sse2(d, 0, m)
                                               : stationary::direct_rows_avx2(d, 0, m);
                EXPECT_LE(m - done, isa == 0 ? 1u : 3u);
                EXPECT_TRUE(same_bits(lanes, want)) << "m = " << m << ", form " << form << ", isa " << isa;
            }
        }
    }
}

}  // namespace
