// The twelve modules as a caller sees them: inputs, results and their sizes,
// and, for tests that plant bad values, which input rows and elements each
// kernel reads and which results depend on inputs 2 and 3. Written down from
// the modules' documented behaviour, independently of their code.
#ifndef MEXSCHUR_TESTS_ROBUSTNESS_MODULE_TABLE_H
#define MEXSCHUR_TESTS_ROBUSTNESS_MODULE_TABLE_H

#include <cstdint>
#include <string>
#include <vector>

namespace module_table {

enum class Family { terms, curv, curv_alt, quad, cross, fastterms, predict };

struct Module {
    const char *name;
    Family family;
    bool proper;
    int inputs;   // required
    int results;  // most
};

inline const std::vector<Module> &modules()
{
    static const std::vector<Module> all = {
        {"gen_terms", Family::terms, false, 2, 8},
        {"gen_terms_proper", Family::terms, true, 2, 8},
        {"gen_curv", Family::curv, false, 2, 2},
        {"gen_curv_proper", Family::curv, true, 2, 2},
        {"gen_curv_alt", Family::curv_alt, false, 2, 2},
        {"gen_quad", Family::quad, false, 2, 2},
        {"gen_quad_proper", Family::quad, true, 2, 2},
        {"gen_cross", Family::cross, false, 3, 3},
        {"gen_cross_proper", Family::cross, true, 3, 3},
        {"gen_fastterms", Family::fastterms, false, 2, 5},
        {"gen_predict", Family::predict, false, 2, 2},
        {"gen_predict_proper", Family::predict, true, 2, 2},
    };
    return all;
}

// The plain variant of a proper one ("" for a plain module).
inline std::string plain_of(const Module &m)
{
    const std::string name = m.name;
    return m.proper ? name.substr(0, name.size() - 7) : std::string();
}

// Block size of the module: floor(N/3), floor(N/4) or floor(N/2).
inline uint32_t block(Family f, uint32_t N)
{
    switch (f) {
    case Family::cross: return N / 4;
    case Family::fastterms: return N / 2;
    default: return N / 3;
    }
}

// Rows of every result (K: rows of input 2, used by the prediction modules).
inline std::vector<uint32_t> result_rows(Family f, uint32_t N, uint32_t K)
{
    const uint32_t m = block(f, N);
    switch (f) {
    case Family::terms: return {1, 1, m, m, 1, 1, 1, 1};
    case Family::curv:
    case Family::curv_alt:
    case Family::quad: return {1, m};
    case Family::cross: return {1, m, 1};
    case Family::fastterms: return {1, 1, 1, 1, m};
    case Family::predict: return {N - K - 1, N - K - 1};
    }
    return {};
}

// Schur steps of a call.
inline uint32_t steps(Family f, uint32_t N, uint32_t K)
{
    switch (f) {
    case Family::quad:
    case Family::cross: return 2 * block(f, N);
    case Family::predict: return K;
    default: return block(f, N);
    }
}

// Input rows r <= last_loaded_row are loaded; the later ones start as zeros
// and are never read. Unsigned: a limit that wraps loads every row.
inline uint32_t last_loaded_row(Family f, uint32_t N)
{
    switch (f) {
    case Family::terms:
    case Family::curv_alt:
    case Family::quad:
    case Family::cross: return N - block(f, N);
    case Family::curv: return N - 3;
    case Family::fastterms: return N - 2;
    case Family::predict: return UINT32_MAX;
    }
    return UINT32_MAX;
}

// Leading elements of input i (2 or 3) that the kernel reads.
inline uint32_t elements_read(Family f, int input, uint32_t N)
{
    if (f == Family::predict) return 0;  // only the row count of input 2 matters
    if (input == 3) return f == Family::cross ? 1 : 0;
    return block(f, N);
}

// Whether result r (0-based) depends on the values of input i (2 or 3).
inline bool depends_on(Family f, int input, int r)
{
    switch (f) {
    case Family::terms: return input == 2 && (r == 1 || r == 2 || r == 3 || r == 6 || r == 7);
    case Family::curv:
    case Family::curv_alt:
    case Family::quad: return input == 2 && r == 1;
    case Family::cross: return input == 2 ? r == 1 : r == 0 || r == 1;
    case Family::fastterms: return input == 2 && (r == 1 || r == 3 || r == 4);
    case Family::predict: return false;
    }
    return false;
}

}  // namespace module_table

#endif
