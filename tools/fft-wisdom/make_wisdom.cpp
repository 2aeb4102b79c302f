// Plans the long real transforms of core/fft_fftw.cpp with FFTW_MEASURE and
// writes FFTW's wisdom for them as a C++ source (a string constant) that the
// FFTW backend imports: the plans a run makes from it depend on that string
// and the CPU only, never on timing at run time.
//
// Each length is planned exactly as fft_fftw.cpp plans it: an out-of-place
// r2c from L reals to L/2 + 1 complex values and an out-of-place c2r back,
// on buffers of fft_alloc (64-byte aligned), with the flags of
// FFTW_MEASURE (fft_fftw.cpp asks for FFTW_MEASURE | FFTW_WISDOM_ONLY).
//
//   make_wisdom list MIN MAX              lengths of fft_size in [MIN, MAX]
//   make_wisdom plan OUT.wis L1 L2 ...    plan each length (ascending helps: the
//                                         shorter ones' sub-problems are reused),
//                                         the wisdom written to OUT.wis after each
//   make_wisdom source OUT.inc A.wis B.wis ... -- L1 L2 ...
//                                         the wisdom of the files as one string,
//                                         and those of the lengths whose plans
//                                         beat FFTW_ESTIMATE's (timed here)
// Built and run by tools/fft-wisdom.sh; pin it to an idle core.
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/fft.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The fastest of `rounds` forward + inverse pairs, in seconds.
double pair_seconds(fftw_plan forward, fftw_plan inverse, double *x, fftw_complex *X, double *y, int rounds)
{
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const Clock::time_point t0 = Clock::now();
        fftw_execute_dft_r2c(forward, x, X);
        fftw_execute_dft_c2r(inverse, X, y);
        const double s = seconds_since(t0);
        if (s < best) best = s;
    }
    return best;
}

int plan_lengths(const char *out, int count, char **lengths)
{
    // A guard only (20971520 takes about 25 minutes): a length whose
    // measurement ran past it would be left to FFTW_ESTIMATE.
    fftw_set_timelimit(3600.0);
    for (int i = 0; i < count; ++i) {
        const uint32_t L = static_cast<uint32_t>(std::strtoul(lengths[i], nullptr, 10));
        double *x = core::fft_alloc(L), *y = core::fft_alloc(L);
        fftw_complex *X = reinterpret_cast<fftw_complex *>(core::fft_alloc(core::fft_spectrum_doubles(L)));
        for (uint32_t t = 0; t < L; ++t) x[t] = static_cast<double>((t * 2654435761u) % 1000) * 1e-3 - 0.5;
        const int n = static_cast<int>(L);
        fftw_plan ef = fftw_plan_dft_r2c_1d(n, x, X, FFTW_ESTIMATE);
        fftw_plan ei = fftw_plan_dft_c2r_1d(n, X, y, FFTW_ESTIMATE);
        const int rounds = L >= (1u << 22) ? 5 : 20;
        const double estimate = pair_seconds(ef, ei, x, X, y, rounds);
        const Clock::time_point t0 = Clock::now();
        // Measurement overwrites the arrays: x is refilled below.
        fftw_plan mf = fftw_plan_dft_r2c_1d(n, y, X, FFTW_MEASURE);
        fftw_plan mi = fftw_plan_dft_c2r_1d(n, X, y, FFTW_MEASURE);
        const double planning = seconds_since(t0);
        const double measured = pair_seconds(mf, mi, x, X, y, rounds);
        std::printf("%10u  plan %8.1f s  pair: estimate %9.3f ms  measured %9.3f ms  (%.2f x)\n", L,
                    planning, estimate * 1e3, measured * 1e3, estimate / measured);
        std::fflush(stdout);
        fftw_destroy_plan(ef);
        fftw_destroy_plan(ei);
        fftw_destroy_plan(mf);
        fftw_destroy_plan(mi);
        core::fft_free(reinterpret_cast<double *>(X));
        core::fft_free(y);
        core::fft_free(x);
        if (!fftw_export_wisdom_to_filename(out)) {
            std::fprintf(stderr, "cannot write %s\n", out);
            return 1;
        }
    }
    return 0;
}

// The pair times of FFTW_ESTIMATE's plans and of the wisdom's, in alternating
// rounds (each keeps its fastest), or false if the wisdom has no plan of L.
// Planning from wisdom and ESTIMATE's plans are made with the wisdom in
// memory and out of it respectively, as fft_fftw.cpp makes them.
bool compare_plans(uint32_t L, const char *wisdom, double *estimate, double *shipped)
{
    double *x = core::fft_alloc(L), *y = core::fft_alloc(L);
    fftw_complex *X = reinterpret_cast<fftw_complex *>(core::fft_alloc(core::fft_spectrum_doubles(L)));
    const int n = static_cast<int>(L);
    fftw_forget_wisdom();
    fftw_import_wisdom_from_string(wisdom);
    fftw_plan sf = fftw_plan_dft_r2c_1d(n, x, X, FFTW_MEASURE | FFTW_WISDOM_ONLY);
    fftw_plan si = fftw_plan_dft_c2r_1d(n, X, y, FFTW_MEASURE | FFTW_WISDOM_ONLY);
    fftw_forget_wisdom();
    fftw_plan ef = fftw_plan_dft_r2c_1d(n, x, X, FFTW_ESTIMATE);
    fftw_plan ei = fftw_plan_dft_c2r_1d(n, X, y, FFTW_ESTIMATE);
    const bool ok = sf && si;
    if (ok) {
        for (uint32_t t = 0; t < L; ++t) x[t] = static_cast<double>((t * 2654435761u) % 1000) * 1e-3 - 0.5;
        *estimate = *shipped = 1e30;
        const int rounds = L >= (1u << 22) ? 7 : 15;
        for (int r = 0; r < rounds; ++r) {
            *estimate = std::min(*estimate, pair_seconds(ef, ei, x, X, y, 3));
            *shipped = std::min(*shipped, pair_seconds(sf, si, x, X, y, 3));
        }
    }
    for (fftw_plan p : {sf, si, ef, ei})
        if (p) fftw_destroy_plan(p);
    core::fft_free(reinterpret_cast<double *>(X));
    core::fft_free(y);
    core::fft_free(x);
    return ok;
}

// The wisdom of the files as one string, and the lengths whose plans from it
// are faster than FFTW_ESTIMATE's by at least 3 % (the others are left out:
// fft_fftw.cpp plans them with FFTW_ESTIMATE).
int write_source(const char *out, int count, char **args)
{
    int files = 0;
    while (files < count && std::strcmp(args[files], "--")) ++files;
    for (int i = 0; i < files; ++i)
        if (!fftw_import_wisdom_from_filename(args[i])) {
            std::fprintf(stderr, "cannot read the wisdom of %s\n", args[i]);
            return 1;
        }
    char *wisdom = fftw_export_wisdom_to_string();
    if (!wisdom) return 1;
    std::string kept;
    std::printf("%10s %14s %14s %7s\n", "L", "estimate (ms)", "shipped (ms)", "gain");
    for (int i = files + 1; i < count; ++i) {
        const uint32_t L = static_cast<uint32_t>(std::strtoul(args[i], nullptr, 10));
        double estimate = 0, shipped = 0;
        if (!compare_plans(L, wisdom, &estimate, &shipped)) {
            std::printf("%10u  no plan in the wisdom\n", L);
            continue;
        }
        const bool keep = shipped < 0.97 * estimate;
        std::printf("%10u %14.3f %14.3f %6.2fx%s\n", L, estimate * 1e3, shipped * 1e3, estimate / shipped,
                    keep ? "" : "  (left to FFTW_ESTIMATE)");
        std::fflush(stdout);
        if (keep) kept += "    " + std::to_string(L) + ",\n";
    }
    std::FILE *f = std::fopen(out, "w");
    if (!f) return 1;
    std::fprintf(f, "// Generated by tools/fft-wisdom.sh (make_wisdom.cpp): %s wisdom of the\n"
                    "// long real transforms of fft_fftw.cpp, planned with FFTW_MEASURE, and the\n"
                    "// lengths whose plans from it are used (0 ends them). Do not edit.\n"
                    "static const uint32_t fft_wisdom_lengths[] = {\n%s    0};\n\n"
                    "static const char fft_wisdom[] =\n", fftw_version, kept.c_str());
    // One string literal per line of the wisdom; it holds no quotes or backslashes.
    std::string line;
    for (const char *c = wisdom; *c; ++c) {
        if (*c == '\n') {
            std::fprintf(f, "    \"%s\\n\"\n", line.c_str());
            line.clear();
        } else {
            line += *c;
        }
    }
    if (!line.empty()) std::fprintf(f, "    \"%s\"\n", line.c_str());
    std::fprintf(f, "    ;\n");
    std::fclose(f);
    fftw_free(wisdom);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && !std::strcmp(argv[1], "list")) {
        const uint64_t lo = std::strtoull(argv[2], nullptr, 10), hi = std::strtoull(argv[3], nullptr, 10);
        for (uint64_t k = lo; k <= hi;) {
            const uint32_t L = core::fft_size(k);
            if (L == 0 || L > hi) break;
            std::printf("%u\n", L);
            k = static_cast<uint64_t>(L) + 1;
        }
        return 0;
    }
    if (argc >= 4 && !std::strcmp(argv[1], "plan")) return plan_lengths(argv[2], argc - 3, argv + 3);
    if (argc >= 4 && !std::strcmp(argv[1], "source")) return write_source(argv[2], argc - 3, argv + 3);
    std::fprintf(stderr, "usage: make_wisdom list MIN MAX | plan OUT.wis L... | source OUT.inc A.wis... -- L...\n");
    return 2;
}
