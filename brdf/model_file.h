#ifndef LOBESCOPE_BRDF_MODEL_FILE_H
#define LOBESCOPE_BRDF_MODEL_FILE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "brdf/params.h"

// A reflectance model read from a text file (".lbm", UTF-8), one statement a line:
//
//   # a comment (a line whose first non-blank character is #); blank lines are skipped
//   name  LABEL                                      the parameter line's label (default: the
//                                                    file's base name)
//   isotropic                                        fr depends on theta_l, theta_v and
//                                                    phi_v - phi_l only and is even in the
//                                                    difference: isotropic() says true and
//                                                    check tests it (analysis/health.h)
//   param NAME START LOWEST HIGHEST STEP [TEXT]      a parameter, declared as the library's
//                                                    models declare theirs (brdf/params.h)
//   colour NAME [NAME ...]                           parameters declared above that are
//                                                    reflectances of each colour channel: a
//                                                    joint fit of r, g and b frees them in each
//   let   NAME = EXPR                                a value, evaluated in file order
//   fr    = EXPR                                     the BRDF in 1/sr, no cosine factor
//
// Expressions are muparser's: + - * / ^ (right-associative), comparisons, && || and ?:, the
// functions sin cos tan asin acos atan atan2 sinh cosh tanh asinh acosh atanh exp log (natural)
// ln log2 log10 sqrt abs sign rint min max sum avg, and this file's pow(x, y), clamp(x, lo, hi),
// mix(a, b, t) = a + (b - a) t and fresnel(F0, c) = F0 + (1 - F0)(1 - c)^5 (Schlick), and the
// constant pi. An expression computes one value and changes nothing: '=' (other than in ==, <=,
// >=, !=) and a ',' outside a function's arguments are refused. Numbers are decimal (digits, a
// point, an exponent), read by readDouble (math/number_text.h) and within the double range;
// hexadecimal and any operator muparser knows but the language lacks (%, !, ;, & and | alone)
// are refused (brdf/model_expression.h).
//
// The variables of the direction pair, in double from the float directions of brdf.h (l toward
// the light, v = -out toward the viewer, h = normalize(l + v)), in the surface frame: +x the
// tangent, +y the bitangent, n = +z the normal. The components are what an anisotropic formula
// reads (models/ggx-anisotropic.lbm); the azimuth of h is atan2(hy, hx).
//   cos_l = n.l   cos_v = n.v   cos_h = n.h   cos_d = l.h
//   tan_l tan_v   the tangents of the polar angles of l and v (sin / cos)
//   theta_l theta_v phi_l phi_v   polar angles from n and azimuths from +x toward +y, radians
//   theta_h theta_d phi_d         the half and difference angles (brdf/half_difference.h)
//   lx ly lz vx vy vz hx hy hz    the components of l, v and h
// fr is 0 wherever cos_l <= 0 or cos_v <= 0 without the file saying so. A value the formula
// makes negative, infinite or NaN is returned as 0 and counted (badValues).
//
// A bad file is refused with one line "FILE:LINE:COLUMN: what is wrong" (FILE: alone for a
// file that cannot be read or is too large); LINE and COLUMN are 1-based, the column that of
// the byte at fault (the character, number or name, or where muparser stopped). A quoted piece
// of the file is cut to 40 characters. A file is at most 64 KiB, a line at most 4 KiB, a name
// at most 100 characters, and the lets and fr together, as the one expression muparser
// evaluates, at most 19,999 characters. A control character other than a tab is refused.
//
// Threads. muparser's evaluation keeps state in the parser (its stack, the variables it reads),
// so a parser serves one thread. A model evaluates with its own parser on the first thread that
// calls fr and, on every other thread, with a parser that thread keeps for the model (made on
// its first call, under a lock, and dropped when the thread next makes a parser after the
// model is destroyed, or when the thread ends). So fr may run on any number
// of threads at once (threads() says any): the workers that share a frame's directions keep
// their parsers from frame to frame rather than parse a clone's text each time. clone() still
// makes a model for one more thread that starts with the same values and counts into the same
// count of bad values.

namespace modelFileLimits {
constexpr std::size_t fileBytes = 64 * 1024;
constexpr std::size_t lineBytes = 4 * 1024;
}  // namespace modelFileLimits

struct modelProgram;  // the checked text of a file: declaration and expressions
class modelEvaluator;

class fileModel : public declaredBrdf {
  public:
    explicit fileModel(std::shared_ptr<const modelProgram> program);
    ~fileModel() override;

    float fr(pVect in, pVect out, pVect normal) override;
    const modelParams* params() const override;
    // The text the model was compiled from.
    const std::string& sourceText() const;

    // The same program, parameter values and count of bad values, for another thread.
    std::unique_ptr<brdf> clone() const override;
    frThreads threads() const override { return frThreads::any; }
    // A formula may read the azimuths of l and v in the surface frame, so nothing is assumed
    // unless the file declares it with its isotropic line, which check then tests.
    bool isotropic() const override;

    // Values fr returned as 0 because the formula gave a negative, infinite or NaN value,
    // since the model was made or since resetBadValues, this model and its clones together.
    long badValues() const { return bad_->load(std::memory_order_relaxed); }
    void resetBadValues() { bad_->store(0, std::memory_order_relaxed); }

    const std::string& path() const;
    float value(std::size_t i) const { return values_[i]; }
    void setValue(std::size_t i, float v);

  private:
    double evaluate(modelEvaluator& e, const pVect& in, const pVect& out);

    std::shared_ptr<const modelProgram> program_;
    std::vector<float> values_;
    std::unique_ptr<modelEvaluator> own_;
    std::atomic<std::thread::id> owner_{};
    std::shared_ptr<std::atomic<long>> bad_;
    std::uint64_t serial_;  // tells this model's parsers apart in another thread's store
    // Expires when the model goes: the other threads' stores drop this model's parsers then.
    std::shared_ptr<const void> alive_;
};

// The parsers of file models alive in the process, on every thread: for the tests that hold
// a thread's parsers to the models still alive.
long fileModelEvaluators();

// A file read and checked: program on success, error (one line) otherwise.
struct modelFileLoad {
    std::shared_ptr<const modelProgram> program;
    std::string error;
    explicit operator bool() const { return program != nullptr; }
};

// Reads and checks the file at path; every error of the file is found here, none later.
modelFileLoad loadModelFile(const std::string& path);
// The same for a text already read; fileName names it in the messages.
modelFileLoad compileModelText(const std::string& text, const std::string& fileName);

// A model of a loaded program at its parameters' start values.
std::unique_ptr<fileModel> makeFileModel(const modelFileLoad& load);

// A new model of program that takes over the parameter values of old whose names it still
// declares, each held inside its new range (the other parameters take their start values):
// what a reload of the file keeps.
std::unique_ptr<fileModel> reloadedModel(const modelFileLoad& load, const brdf& old);

#endif
