// Prints model_digest::results() as hexadecimal bit patterns, one a line,
// for the determinism test to compare with its own.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "model_digest.h"

int main()
{
    for (double v : model_digest::results()) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        std::printf("%016" PRIx64 "\n", bits);
    }
    return 0;
}
