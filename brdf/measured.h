#ifndef LOBESCOPE_BRDF_MEASURED_H
#define LOBESCOPE_BRDF_MEASURED_H

#include <memory>
#include <string>
#include <vector>

#include "brdf/brdf.h"
#include "brdf/merl_file.h"

// Which value of the table fr returns: the luminance 0.2126 R + 0.7152 G + 0.0722 B (of the
// three channels looked up each on its own), or one channel.
enum class merlChannel { lum, red, green, blue };
// How fr reads the table between bins.
enum class merlLookup { linear, nearest };

// The option words: "lum", "r", "g", "b" and "linear", "nearest". False for any other word.
bool parseMerlChannel(const std::string& word, merlChannel& channel);
bool parseMerlLookup(const std::string& word, merlLookup& lookup);
const char* merlChannelWord(merlChannel channel);
const char* merlLookupWord(merlLookup lookup);

// A measured isotropic BRDF: fr(in, out, normal) looks the pair (in, -out) up in a table read
// by loadMerlFile, in 1/sr, with the conventions of brdf.h.
//
// Angles. H is the normalised in + V (V = -out); theta_h is the angle from the normal to H,
// theta_d the angle from H to in, and phi_d the azimuth of in about H, measured from the
// direction of increasing theta_h at H, folded into [0, pi] by reciprocity (phi_d + pi when
// negative; swapping in and V adds pi). Where H lies along the normal the azimuth is measured
// from the x axis. They are worked out in double from the float directions: the first theta_h
// bins are a fraction of a milliradian wide (bin 0 ends at 0.19 mrad).
//
// nearest: the bin of the truncated indices, each held inside its range; an unmeasured bin
// gives 0.
// linear (the default): each bin's value sits at its centre, index + 0.5 in index space, with
// the theta_h index in its square-root space. Between centres the lookup is trilinear in those
// coordinates. Beyond the outermost centres of theta_h and theta_d (the first and last
// half-bins) the edge bin's value holds. phi_d is periodic with period pi (reciprocity): bin
// 179 and bin 0 are neighbours across phi_d = 0 = pi. An unmeasured bin is left out and the
// other weights renormalised, channel by channel; when no neighbour is measured the channel
// is 0. So a value is never negative or undefined: it lies between the smallest and the
// largest measured neighbour.
//
// Below the surface. The table covers pairs above it. A direction more than 1e-6 below the
// horizon (direction . normal < -1e-6) gives 0: the surface reflects nothing there. Directions
// within that band, which the views produce at the rim from angles of 90 degrees in float,
// are looked up as they are, the indices held inside the table.
//
// Memory. The table is shared; a luminance model adds one float per bin (5.8 MB), made when
// it is constructed, so that where all eight neighbours are measured the lookup reads one
// value each rather than three. fr itself allocates nothing.
//
// No parameters: the digit keys change nothing. The parameter line is the file's base name
// and the channel, cut to fit the information block (see paramValues).
class rMeasured : public brdf {
  public:
    // The table must not be null; it is shared, not copied.
    explicit rMeasured(std::shared_ptr<const merlTable> table,
                       merlChannel channel = merlChannel::lum,
                       merlLookup lookup = merlLookup::linear);
    ~rMeasured() override {}

    float fr(pVect in, pVect out, pVect normal) override;
    frThreads threads() const override { return frThreads::any; }
    // How much of fr(in, out, normal) comes from measurements, 0 to 1: the share of the
    // lookup's weight on measured bins (linear: the trilinear weights of the eight neighbours;
    // nearest: 1 or 0), a bin counting as measured when the chosen channel is (the luminance:
    // all three). 0 below the surface, where fr gives 0 without a measurement. A 0 from fr
    // with a share of 0 is a missing value, not a black one.
    double measuredShare(pVect in, pVect out, pVect normal) const;
    // The share of the table's bins not measured in the chosen channel, as above.
    double unmeasuredBinShare() const;
    // fr's lookup at continuous bin indices (h the theta_h index in its square-root space, d and
    // p those of theta_d and phi_d, as brdf/merl_file.h has them, the truncated ones the bins),
    // for a pair above the surface: fr(in, out, normal) is indexAt of the pair's indices. The
    // cell-by-cell albedo forms the indices from its own angles and reads the table here.
    float indexAt(double h, double d, double p) const;
    // indexAt(h[k], d, p[k]) into out[k] for k < n: a row of lookups at one theta_d.
    void indexRow(double d, const double* h, const double* p, int n, float* out) const;
    int nbParam() override;
    void resetParam(int i) override;
    void changeParam(int i, float step) override;
    // "name : channel", at most paramChars characters. The line starts at x = 200 of a
    // 512-pixel panel in 10-point Helvetica, whose widest glyph ('@') is 11 pixels: 28
    // characters take at most 308 of the 312 pixels left. A longer name is cut and ends in
    // "...", never inside a UTF-8 sequence, and the channel stays.
    char* paramValues() override;
    lobeShape lobe() const override;
    static constexpr int paramChars = 28;

    const merlTable& table() const { return *table_; }
    merlChannel channel() const { return channel_; }
    merlLookup lookup() const { return lookup_; }

  private:
    std::shared_ptr<const merlTable> table_;
    const float* values_;
    merlChannel channel_;
    merlLookup lookup_;
    // The luminance of each bin (5.8 MB), made only for the luminance channel.
    std::vector<float> lum_;
    // The chosen channel: chosen_[stride_ * bin], negative where it is not measured.
    const float* chosen_;
    std::size_t stride_;

    float combined(const double rgb[3]) const;
    float nearest(std::size_t bin) const;
    float linear(double h, double d, double p) const;  // the index coordinates
};

#endif
