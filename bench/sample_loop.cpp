// The C++ call the Python module's Model.sample is measured against: GGX at its defaults through
// sampleRows over every pair of a file of float64 numbers in [0, 1), under one light, on every
// core the process may use, as a C++ program would call it.
// Usage: sample_loop U OUT REPEATS. U holds n pairs of float64; OUT receives the n weights of
// the last run. Prints the best time of one call in seconds.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include "analysis/sampling.h"
#include "brdf/registry.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: sample_loop U OUT REPEATS\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    const std::size_t n = static_cast<std::size_t>(in.tellg()) / (2 * sizeof(double));
    std::vector<double> u(2 * n);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(u.data()), static_cast<std::streamsize>(u.size() * 8));
    if (!in || n == 0) {
        std::cerr << "sample_loop: cannot read the numbers in " << argv[1] << "\n";
        return 1;
    }
    std::unique_ptr<brdf> model = findLibraryModel("ggx")->make();
    const auto sampler = samplerFor(*model);
    // The light 60 degrees from the normal, normalized in float64 as Model.sample does.
    const double t = 60 * 3.141592653589793 / 180;
    double wi[3] = {std::sin(t), 0, std::cos(t)};
    const double l = std::sqrt(wi[0] * wi[0] + wi[1] * wi[1] + wi[2] * wi[2]);
    for (double& c : wi) c /= l;
    std::vector<double> wo(3 * n), weight(n), pdf(n);
    double best = 1e30;
    for (int r = 0; r < std::atoi(argv[3]); ++r) {
        const auto start = std::chrono::steady_clock::now();
        sampleRows(*sampler, *model, wi, 0, u.data(), n, wo.data(), weight.data(), pdf.data());
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
        best = std::min(best, d.count());
    }
    std::ofstream(argv[2], std::ios::binary)
        .write(reinterpret_cast<const char*>(weight.data()), static_cast<std::streamsize>(n * 8));
    std::printf("%.6f\n", best);
    return 0;
}
