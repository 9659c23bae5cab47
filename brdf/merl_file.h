#ifndef LOBESCOPE_BRDF_MERL_FILE_H
#define LOBESCOPE_BRDF_MERL_FILE_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// A measured isotropic BRDF in the MERL binary format, read into memory.
//
// The file: three 32-bit little-endian integers, the bin counts of theta_h, theta_d and phi_d
// (90, 90 and 180, the only layout accepted), then 3 x 90 x 90 x 180 64-bit little-endian
// doubles: every red value, then every green one, then every blue one. Within a channel the
// bin (ih, id, ip) is at (ih * 90 + id) * 180 + ip. The angles are Rusinkiewicz's half and
// difference angles: ih = sqrt(theta_h / (pi/2)) * 90, id = theta_d / (pi/2) * 90,
// ip = phi_d / pi * 180 with phi_d folded into [0, pi), each truncated.
//
// A stored number times the channel's scale is the BRDF in 1/sr; a negative stored number
// marks a direction pair that was not measured.
namespace merl {
constexpr int thetaHBins = 90;
constexpr int thetaDBins = 90;
constexpr int phiDBins = 180;
constexpr std::size_t binCount = std::size_t(thetaHBins) * thetaDBins * phiDBins;
constexpr std::size_t headerBytes = 12;
constexpr std::size_t fileBytes = headerBytes + 3 * binCount * sizeof(double);
// Red, green, blue.
constexpr double channelScale[3] = {1.0 / 1500, 1.15 / 1500, 1.66 / 1500};
// What the table holds for a bin that was not measured.
constexpr float unmeasured = -1.0f;

inline std::size_t binIndex(int ih, int id, int ip) {
    return (std::size_t(ih) * thetaDBins + std::size_t(id)) * phiDBins + std::size_t(ip);
}
}  // namespace merl

// The whole table, held once as floats (17.5 MB) and shared by every model made from it.
// values[3 * bin + c] is channel c (0 red, 1 green, 2 blue) of bin merl::binIndex(ih, id, ip)
// in 1/sr: the stored double times the channel scale, rounded once to float. The three
// channels of a bin sit together because a lookup reads all three. A bin not measured holds
// merl::unmeasured in that channel; every other value is finite and at least 0.
struct merlTable {
    std::string name;  // the file's base name
    std::vector<float> values;
};

// The outcome of reading a file: the table, or a null table and a one-line message that
// names the file and says what is wrong with it.
struct merlLoad {
    std::shared_ptr<const merlTable> table;
    std::string error;
    explicit operator bool() const { return table != nullptr; }
};

// Reads a whole file in large blocks. Never throws and never exits: an unopenable path, a
// directory, a size or header other than the layout above, truncated or trailing data, a NaN
// or infinite entry or one beyond the float range all come back as an error. The table's name
// is the path's base name.
merlLoad loadMerlFile(const std::string& path);

// The same checks and conversion on a whole file already in memory, data[0, size). name stands
// for the file in the messages and becomes the table's name as given.
merlLoad parseMerlBytes(const unsigned char* data, std::size_t size, const std::string& name);

#endif
