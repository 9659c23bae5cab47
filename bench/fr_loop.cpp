// The C++ loop the Python module's fr is measured against: Cook-Torrance's fr over every pair of a
// file of float32 direction pairs, on the calling thread, as a C++ program would write it.
// Usage: fr_loop PAIRS OUT REPEATS. PAIRS holds n pairs of six float32 (wi, then wo, both
// pointing away from the surface); OUT receives the n values of the last run. Prints the best
// time of one loop in seconds.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include "brdf/registry.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: fr_loop PAIRS OUT REPEATS\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    const std::size_t n = static_cast<std::size_t>(in.tellg()) / (6 * sizeof(float));
    std::vector<float> pairs(6 * n);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(pairs.data()), static_cast<std::streamsize>(pairs.size() * 4));
    if (!in || n == 0) {
        std::cerr << "fr_loop: cannot read the pairs in " << argv[1] << "\n";
        return 1;
    }
    std::unique_ptr<brdf> model = findLibraryModel("cook-torrance")->make();
    std::vector<float> out(n);
    const pVect normal(0, 0, 1);
    double best = 1e30;
    for (int r = 0; r < std::atoi(argv[3]); ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < n; ++i) {
            const float* p = &pairs[6 * i];
            const pVect wi(p[0], p[1], p[2]);
            pVect wo(p[3], p[4], p[5]);
            out[i] = model->fr(wi, -wo, normal);
        }
        const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
        best = std::min(best, t.count());
    }
    std::ofstream(argv[2], std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(n * 4));
    std::printf("%.6f\n", best);
    return 0;
}
