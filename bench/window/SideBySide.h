#pragma once
// What the window benchmarks share: the "CORPUS WORK [RUNS]" arguments and
// two ways of doing one job timed alternately, with their medians and ratio.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct SideBySideArguments {
    std::string corpus;
    std::string work;
    int runs = 3;
};

// The arguments, or nothing (after the usage line) when they are missing.
inline std::optional<SideBySideArguments> ParseSideBySide(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CORPUS WORK [RUNS]\n", argv[0]);
        return std::nullopt;
    }
    return SideBySideArguments{argv[1], argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : 3};
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs `first` once to warm the page cache, then `first` and `second`
// alternately `runs` times; each returns its seconds. Prints every pair, the
// medians and second / first.
inline void RunSideBySide(int runs, const char* firstName, const std::function<double()>& first,
                          const char* secondName, const std::function<double()>& second)
{
    std::vector<double> a;
    std::vector<double> b;
    first();
    for (int i = 0; i < runs; ++i) {
        a.push_back(first());
        b.push_back(second());
        std::printf("run %d: %s %.2f s, %s %.2f s\n", i + 1, firstName, a.back(), secondName,
                    b.back());
        std::fflush(stdout);
    }
    const double medianA = Median(a);
    const double medianB = Median(b);
    std::printf("median %s %.2f s, %s %.2f s, %s / %s = %.3f\n", firstName, medianA, secondName,
                medianB, secondName, firstName, medianB / medianA);
}
