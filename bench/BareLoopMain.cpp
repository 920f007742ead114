// The bare loop as a process of its own: reads the plain observation file
// named and prints the rows and each month's mean speed.
#include "PlainObservations.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvel_bare_loop FILE\n");
        return 2;
    }
    const BareMonthSums sums = BareLoopOverFile(argv[1]);
    std::printf("%llu rows\n", static_cast<unsigned long long>(sums.Rows));
    for (int m = 0; m < 12; ++m)
        std::printf("%d,%.3f,%.6f,%.6f\n", m + 1, sums.Speed[m], sums.Sine[m], sums.Cosine[m]);
    return sums.Rows ? 0 : 1;
}
