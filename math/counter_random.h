#ifndef LOBESCOPE_MATH_COUNTER_RANDOM_H
#define LOBESCOPE_MATH_COUNTER_RANDOM_H

#include <cstdint>

// Random numbers as a function of a counter, so that draw k of a run is the same whichever
// thread takes it and in whatever order: splitmix64's finalizer, whose output j of the sequence
// started at seed is mix(seed + (j + 1) golden).
namespace counterRandom {

constexpr std::uint64_t golden = 0x9e3779b97f4a7c15ull;

inline std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// The top 53 bits as a double in [0, 1).
inline double unitOf(std::uint64_t bits) {
    return double(bits >> 11) * 0x1.0p-53;
}

}  // namespace counterRandom

#endif
