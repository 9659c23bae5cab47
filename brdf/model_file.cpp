#include "brdf/model_file.h"

#include <muParser.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "brdf/half_difference.h"
#include "brdf/horizon.h"
#include "brdf/input_file.h"
#include "brdf/model_expression.h"
#include "math/number_text.h"

// ---- the predefined variables ----

namespace {

// Each enumerator is an index into the slots, into varNames and into the sample values of
// sampleSlots. A new variable needs an entry at the same position in all three, before varCount,
// and an assignment in evaluate.
enum var : int {
    cos_l,
    cos_v,
    cos_h,
    cos_d,
    tan_l,
    tan_v,
    theta_l,
    theta_v,
    phi_l,
    phi_v,
    theta_h,
    theta_d,
    phi_d,
    lx,
    ly,
    lz,
    vx,
    vy,
    vz,
    hx,
    hy,
    hz,
    varCount
};

const char* const varNames[varCount] = {
    "cos_l", "cos_v", "cos_h",   "cos_d",   "tan_l", "tan_v", "theta_l", "theta_v",
    "phi_l", "phi_v", "theta_h", "theta_d", "phi_d", "lx",    "ly",      "lz",
    "vx",    "vy",    "vz",      "hx",      "hy",    "hz"};

// What fr works out beyond the cosines and components, each only when an expression reads it.
struct varGroups {
    // Reading one variable of a group makes evaluate work out the whole group. The slots of a
    // group that is off keep their old contents, which does no harm because no expression reads
    // them.
    bool tangents = false, polar = false, azimuth = false, halfDifference = false;
};

// The functions a file may call beyond muparser's own.
double clampFn(double x, double lo, double hi) {
    // A NaN x fails both comparisons and is returned as it is, so it reaches the check at the end
    // of fr. When lo is above hi, an x below lo still gives lo.
    return x < lo ? lo : (x > hi ? hi : x);
}
double mixFn(double a, double b, double t) {
    // t is not limited to [0, 1]: mix(1, 3, 0.5) is 2 and mix(1, 3, 2) is 5.
    return a + (b - a) * t;
}
// Schlick's approximation, with the fifth power made from three multiplications. For f0 = 0.04 and
// c = 0.5, m is 0.5 and its fifth power 0.03125, so the result is 0.04 + 0.96 * 0.03125 = 0.07.
double fresnelFn(double f0, double c) {
    const double m = 1 - c;
    const double m2 = m * m;
    return f0 + (1 - f0) * (m2 * m2 * m);
}
double powFn(double x, double y) {
    return std::pow(x, y);
}

const char* const addedFunctions[] = {"pow", "clamp", "mix", "fresnel"};

// muparser's constructor and first evaluation touch shared tables of the library: one at a
// time, whatever thread. Evaluation afterwards is the parser's own.
std::mutex& parserMutex() {
    static std::mutex m;
    return m;
}

// A parser with this file's functions and constant and nothing else of muparser's defaults
// beyond its functions (its constants _pi and _e are removed: pi is the one constant).
void setUpParser(mu::Parser& p) {
    // The numbers of an expression are read by the program's one reader of numbers; muparser
    // asks the readers it was given before its own.
    p.AddValIdent(modelExpression::readNumber);
    p.ClearConst();
    p.DefineConst("pi", brdfConst::pi);
    p.DefineFun("pow", powFn);
    p.DefineFun("clamp", clampFn);
    p.DefineFun("mix", mixFn);
    p.DefineFun("fresnel", fresnelFn);
}

bool isFunctionName(const std::string& name) {
    // Made once, on the first call, and kept for the life of the process. Going through
    // setUpParser puts the added functions in the same table as muparser's own, so one lookup
    // covers both.
    static const mu::Parser* defaults = [] {
        auto* p = new mu::Parser();
        setUpParser(*p);
        return p;
    }();
    return defaults->GetFunDef().count(name) > 0;
}

}  // namespace

// ---- the checked program ----

struct modelProgram {
    std::string path;
    std::string text;  // the file as read: a copy made elsewhere compiles it again
    modelParams decl;
    std::vector<std::string> letNames;
    // The lets and fr as one muparser expression, "a=(e1),b=(e2),(fr)": one evaluation
    // assigns each let in order and returns fr's value last.
    std::string expression;
    varGroups groups;
    bool isotropic = false;  // the file's isotropic line
    // Slots: the predefined variables, then the parameters, then the lets.
    std::size_t slotCount() const { return varCount + decl.params.size() + letNames.size(); }
};

namespace {
std::atomic<long> evaluatorsAlive{0};
}  // namespace

long fileModelEvaluators() {
    return evaluatorsAlive.load(std::memory_order_relaxed);
}

class modelEvaluator {
  public:
    explicit modelEvaluator(const modelProgram& program) : slots(program.slotCount(), 0.0) {
        std::lock_guard<std::mutex> lock(parserMutex());
        setUpParser(parser);
        for (int i = 0; i < varCount; ++i) parser.DefineVar(varNames[i], &slots[i]);
        std::size_t k = varCount;
        for (const paramDecl& p : program.decl.params) parser.DefineVar(p.name, &slots[k++]);
        for (const std::string& n : program.letNames) parser.DefineVar(n, &slots[k++]);
        parser.SetExpr(program.expression);
        // The first evaluation parses the text into bytecode; the program was checked, so it
        // throws nothing.
        parser.Eval();
        evaluatorsAlive.fetch_add(1, std::memory_order_relaxed);
    }
    ~modelEvaluator() { evaluatorsAlive.fetch_sub(1, std::memory_order_relaxed); }
    modelEvaluator(const modelEvaluator&) = delete;
    modelEvaluator& operator=(const modelEvaluator&) = delete;
    std::vector<double> slots;  // never resized: the parser holds their addresses
    mu::Parser parser;
};

// ---- reading and checking ----

namespace {

// Where and why reading failed. The functions below fill it and return false; compileModelText and
// loadModelFile turn it into the final message.
struct located {
    int line = 0, column = 0;  // 1-based; 0: the file as a whole
    std::string what;
};

std::string messageOf(const std::string& file, const located& e) {
    // Failures that belong to no line, such as an unreadable path, leave line at 0 and get the
    // short form.
    if (e.line == 0) return file + ": " + e.what;
    return file + ":" + std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.what;
}

bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9');
}
bool isName(const std::string& s) {
    if (s.empty() || !isNameStart(s[0])) return false;
    for (char c : s)
        if (!isNameChar(c)) return false;
    return true;
}

// The byte index of the first byte of s that is not valid UTF-8, or npos.
std::size_t badUtf8At(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The number of continuation bytes, from the lead byte's top bits: 0x41 gives 0, 0xC3
        // gives 1, 0xE2 gives 2 and 0xF0 gives 3. A stray continuation byte such as 0x80 matches
        // none of them and gives -1.
        int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // NUL is refused although it is ASCII, because readNumber works on C strings. The lead
        // bytes 0xC0 and 0xC1 could only spell an ASCII character in two bytes.
        if (c == 0 || more < 0 || (more == 1 && c < 0xC2)) return i;
        for (int k = 1; k <= more; ++k) {
            // A sequence cut off by the end of the line is reported at its lead byte, not at the
            // missing one.
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return i;
        }
        i += more + 1;
    }
    return std::string::npos;
}

// A word of a line and its column.
struct word {
    std::string text;
    int column;
};

// The next blank-separated word at or after pos; empty text at the end.
word nextWord(const std::string& line, std::size_t& pos) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
    // pos is left just after the word, so calls can be chained and the rest of the line taken with
    // substr(pos). Columns count bytes from 1.
    return {line.substr(start, pos - start), static_cast<int>(start) + 1};
}

std::string trimmed(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// A finite number that fits a float, the whole word, read as --param reads it (readFloat): the
// float nearest the decimal, whatever the locale.
bool readNumber(const std::string& text, float& v) {
    return readFloat(text, v);
}

// One expression and its place in the file. Checks run after all lines are read, so the position
// is kept to point an error back at the text.
struct expressionLine {
    std::string name;  // the let's name; empty for fr
    std::string text;
    int line, column;  // where text starts
};

struct parsedFile {
    std::string label;
    std::vector<paramDecl> params;
    std::vector<expressionLine> lets;
    expressionLine fr;
    bool hasFr = false;
    bool hasName = false;
    int isotropicLine = 0;  // the line of the isotropic declaration; 0: none
};

// Whether name may be declared: a name of its own, hiding nothing.
bool nameFree(const std::string& name, const parsedFile& f, std::string& why) {
    using modelExpression::quoted;
    if (!isName(name)) {
        why = quoted(name) + " is not a name (a letter or _, then letters, digits or _)";
        return false;
    }
    if (name.size() > static_cast<std::size_t>(mu::MaxLenIdentifier)) {
        why = quoted(name) + " is a name of " + std::to_string(name.size()) +
              " characters: at most " + std::to_string(mu::MaxLenIdentifier);
        return false;
    }
    for (const char* v : varNames) {
        if (name == v) {
            why = quoted(name) + " would hide the predefined variable of the direction pair";
            return false;
        }
    }
    if (name == "pi" || name == "fr" || isFunctionName(name)) {
        why = quoted(name) + " would hide " +
              (name == "pi"   ? "the constant pi"
               : name == "fr" ? "the model's value fr"
                              : "the function " + name);
        return false;
    }
    for (const paramDecl& p : f.params) {
        if (p.name == name) {
            why = quoted(name) + " is declared twice";
            return false;
        }
    }
    for (const expressionLine& l : f.lets) {
        if (l.name == name) {
            why = quoted(name) + " is declared twice";
            return false;
        }
    }
    return true;
}

bool parseParam(const std::string& line, std::size_t pos, int lineNo, parsedFile& f, located& err) {
    const word name = nextWord(line, pos);
    err.line = lineNo;
    if (name.text.empty()) {
        err.column = static_cast<int>(line.size()) + 1;
        err.what = "expected param NAME START LOWEST HIGHEST STEP [DESCRIPTION]";
        return false;
    }
    err.column = name.column;
    if (!nameFree(name.text, f, err.what)) return false;
    const char* fields[4] = {"START", "LOWEST", "HIGHEST", "STEP"};
    float v[4];
    int columns[4];
    for (int k = 0; k < 4; ++k) {
        const word w = nextWord(line, pos);
        columns[k] = w.text.empty() ? static_cast<int>(line.size()) + 1 : w.column;
        if (!readNumber(w.text, v[k])) {
            err.column = columns[k];
            err.what =
                std::string(fields[k]) + " of " + name.text + ": " +
                (w.text.empty() ? "missing"
                                : modelExpression::quoted(w.text) + " is not a finite number") +
                " (param NAME START LOWEST HIGHEST STEP [DESCRIPTION])";
            return false;
        }
    }
    const float start = v[0], lowest = v[1], highest = v[2], step = v[3];
    if (lowest > highest) {
        err.column = columns[1];
        err.what =
            name.text + ": LOWEST " + floatText(lowest) + " is above HIGHEST " + floatText(highest);
        return false;
    }
    if (!(start >= lowest && start <= highest)) {
        err.column = columns[0];
        err.what = name.text + ": START " + floatText(start) + " lies outside its range [" +
                   floatText(lowest) + ", " + floatText(highest) + "]";
        return false;
    }
    if (!(step > 0)) {
        err.column = columns[3];
        err.what = name.text + ": STEP must be above 0";
        return false;
    }
    paramDecl p;
    p.name = name.text;
    p.start = start;
    p.lowest = lowest;
    p.highest = highest;
    p.keyStep = step;
    p.description = trimmed(line.substr(pos));
    const std::size_t index = f.params.size();
    p.get = [index](const brdf& b) { return static_cast<const fileModel&>(b).value(index); };
    p.set = [index](brdf& b, float x) { static_cast<fileModel&>(b).setValue(index, x); };
    f.params.push_back(std::move(p));
    return true;
}

// "NAME = EXPR" after let, or "= EXPR" after fr (name empty).
bool parseAssignment(const std::string& line, std::size_t pos, int lineNo, bool isLet,
                     parsedFile& f, located& err) {
    err.line = lineNo;
    expressionLine e;
    if (isLet) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        // The name is read character by character and not with nextWord, so that "let a=1" works
        // without blanks around the sign.
        const std::size_t start = pos;
        while (pos < line.size() && isNameChar(line[pos])) ++pos;
        e.name = line.substr(start, pos - start);
        err.column = static_cast<int>(start) + 1;
        if (e.name.empty()) {
            err.what = "expected let NAME = EXPRESSION";
            return false;
        }
        if (!nameFree(e.name, f, err.what)) return false;
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '=') {
        err.column = static_cast<int>(pos) + 1;
        err.what = isLet ? "expected '=' after let " + e.name : "expected fr = EXPRESSION";
        return false;
    }
    ++pos;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    e.text = line.substr(pos);
    // The column is that of the expression's first byte. In "fr = x,y" it is 6, and
    // checkExpression adds the comma's index 1 to report column 7.
    e.line = lineNo;
    e.column = static_cast<int>(pos) + 1;
    if (trimmed(e.text).empty()) {
        err.column = e.column;
        err.what = "an empty expression";
        return false;
    }
    if (isLet) {
        // The joined expression puts the lets before fr, so a late let would otherwise be
        // evaluated earlier than its place in the file suggests.
        if (f.hasFr) {
            err.column = 1;
            err.what = "let " + e.name + " after the fr line: fr cannot read it";
            return false;
        }
        f.lets.push_back(e);
    } else {
        if (f.hasFr) {
            err.column = 1;
            err.what = "a second fr line (the first is on line " + std::to_string(f.fr.line) + ")";
            return false;
        }
        f.fr = e;
        f.hasFr = true;
    }
    return true;
}

bool parseLine(const std::string& line, int lineNo, parsedFile& f, located& err) {
    std::size_t pos = 0;
    const word head = nextWord(line, pos);
    if (head.text.empty() || head.text[0] == '#') return true;
    err.line = lineNo;
    err.column = head.column;
    if (head.text == "name") {
        const std::string label = trimmed(line.substr(pos));
        if (f.hasName) {
            err.what = "a second name line";
            return false;
        }
        if (label.empty() || label.size() > 64) {
            err.what = "expected name LABEL, a label of 1 to 64 characters";
            return false;
        }
        f.label = label;
        f.hasName = true;
        return true;
    }
    if (head.text == "colour") {
        // Reflectances a joint fit of r, g and b frees in each channel (paramDecl::colour).
        int named = 0;
        for (word w = nextWord(line, pos); !w.text.empty(); w = nextWord(line, pos), ++named) {
            err.column = w.column;
            paramDecl* p = nullptr;
            for (paramDecl& d : f.params)
                if (d.name == w.text) p = &d;
            if (!p) {
                err.what = modelExpression::quoted(w.text) +
                           ": colour names parameters declared on the lines above it";
                return false;
            }
            if (p->colour) {
                err.what = w.text + " is already declared colour";
                return false;
            }
            p->colour = true;
        }
        if (named == 0) {
            err.column = static_cast<int>(line.size()) + 1;
            err.what = "expected colour NAME [NAME ...], parameters declared above";
            return false;
        }
        return true;
    }
    if (head.text == "isotropic") {
        // A claim about the formula that check tests (analysis/health.h), not a switch: it
        // takes nothing after it.
        const word extra = nextWord(line, pos);
        if (!extra.text.empty()) {
            err.column = extra.column;
            err.what = modelExpression::quoted(extra.text) +
                       ": the isotropic line takes nothing after the word isotropic";
            return false;
        }
        if (f.isotropicLine != 0) {
            err.what = "a second isotropic line (the first is on line " +
                       std::to_string(f.isotropicLine) + ")";
            return false;
        }
        f.isotropicLine = lineNo;
        return true;
    }
    if (head.text == "param") return parseParam(line, pos, lineNo, f, err);
    if (head.text == "let") return parseAssignment(line, pos, lineNo, true, f, err);
    // fr may be written "fr = ..." or "fr= ...".
    if (head.text == "fr" || head.text.compare(0, 3, "fr=") == 0) {
        pos = static_cast<std::size_t>(head.column - 1) + 2;
        return parseAssignment(line, pos, lineNo, false, f, err);
    }
    err.what = modelExpression::quoted(head.text) +
               ": expected a line of name, isotropic, param, colour, let or fr = EXPRESSION";
    return false;
}

// Sample values for the check's one evaluation: a pair above the surface, the parameters'
// starts, and the lets before.
void sampleSlots(std::vector<double>& slots) {
    const double sample[varCount] = {0.8,  0.7, 0.95, 0.9,   0.75, 1.02, 0.64, 0.80,
                                     0.0,  3.1, 0.3,  0.45,  1.5,  0.6,  0.0,  0.8,
                                     -0.7, 0.1, 0.7,  -0.05, 0.05, 0.99};
    // Writes the first varCount slots, so the vector must hold at least that many. Parameters and
    // lets are set by checkExpression.
    for (int i = 0; i < varCount; ++i) slots[i] = sample[i];
}

// Checks one expression with the names declared so far; muparser parses at the first
// evaluation, so it evaluates once.
bool checkExpression(const expressionLine& e, const parsedFile& f, std::size_t letsBefore,
                     located& err) {
    err.line = e.line;
    const modelExpression::names known = {[&](const std::string& n) {
                                              if (n == "pi") return true;
                                              for (const char* v : varNames)
                                                  if (n == v) return true;
                                              for (const paramDecl& d : f.params)
                                                  if (n == d.name) return true;
                                              for (std::size_t i = 0; i < letsBefore; ++i)
                                                  if (n == f.lets[i].name) return true;
                                              return false;
                                          },
                                          isFunctionName};
    modelExpression::fault bad;
    if (!modelExpression::scan(e.text, known, bad)) {
        err.column = e.column + static_cast<int>(bad.at);
        err.what = bad.what;
        return false;
    }
    std::vector<double> slots(varCount + f.params.size() + letsBefore, 0.5);
    sampleSlots(slots);
    std::lock_guard<std::mutex> lock(parserMutex());
    mu::Parser p;
    try {
        setUpParser(p);
        for (int i = 0; i < varCount; ++i) p.DefineVar(varNames[i], &slots[i]);
        std::size_t k = varCount;
        for (const paramDecl& d : f.params) {
            slots[k] = d.start;
            p.DefineVar(d.name, &slots[k++]);
        }
        for (std::size_t i = 0; i < letsBefore; ++i) p.DefineVar(f.lets[i].name, &slots[k++]);
        p.SetExpr(e.text);
        p.Eval();
        if (p.GetNumResults() != 1) {
            err.column = e.column;
            err.what = "an expression has one result";
            return false;
        }
    } catch (const mu::ParserError& x) {
        const modelExpression::fault worded = modelExpression::worded(x, e.text);
        err.column = e.column + static_cast<int>(worded.at);
        err.what = worded.what;
        return false;
    }
    return true;
}

varGroups groupsUsed(const parsedFile& f) {
    varGroups g;
    auto reads = [&](const std::string& text, const char* name) {
        // A whole-word occurrence: the expressions were checked, so a name is a name.
        const std::string n = name;
        // The search resumes one byte after each hit, so a rejected partial match such as my_tan_l
        // does not hide a real tan_l further on.
        for (std::size_t k = text.find(n); k != std::string::npos; k = text.find(n, k + 1)) {
            const bool startOk = k == 0 || !isNameChar(text[k - 1]);
            const bool endOk = k + n.size() >= text.size() || !isNameChar(text[k + n.size()]);
            if (startOk && endOk) return true;
        }
        return false;
    };
    std::string all = f.fr.text;
    // The blank keeps the end of one expression and the start of the next from joining into a name
    // that neither contains.
    for (const expressionLine& l : f.lets) all += " " + l.text;
    g.tangents = reads(all, "tan_l") || reads(all, "tan_v");
    g.polar = reads(all, "theta_l") || reads(all, "theta_v");
    g.azimuth = reads(all, "phi_l") || reads(all, "phi_v");
    g.halfDifference = reads(all, "theta_h") || reads(all, "theta_d") || reads(all, "phi_d");
    return g;
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string b = slash == std::string::npos ? path : path.substr(slash + 1);
    // A dot in first place is kept, so ".glossy" stays whole while "dir/glossy.txt" becomes
    // "glossy". The cut at 64 matches the limit on a name line.
    const std::size_t dot = b.rfind('.');
    if (dot != std::string::npos && dot > 0) b.erase(dot);
    return b.empty() ? "file" : b.substr(0, 64);
}

}  // namespace

modelFileLoad compileModelText(const std::string& text, const std::string& fileName) {
    modelFileLoad out;
    located err;
    if (text.size() > modelFileLimits::fileBytes) {
        err.what = "larger than 64 KiB (" + std::to_string(text.size()) +
                   " bytes): a model file is a few lines of formula";
        out.error = messageOf(fileName, err);
        return out;
    }
    parsedFile f;
    std::size_t start = 0;
    int lineNo = 0, lines = 0;  // lines: the last line that holds anything
    // A byte-order mark is no part of the first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (end < text.size() || !line.empty()) lines = lineNo;
        if (line.size() > modelFileLimits::lineBytes) {
            err = {lineNo, static_cast<int>(modelFileLimits::lineBytes) + 1,
                   "a line longer than 4 KiB (" + std::to_string(line.size()) + " bytes)"};
            out.error = messageOf(fileName, err);
            return out;
        }
        // A control character would pass for a blank in muparser and shows as nothing (or
        // moves the cursor) in a message: it is named as an escape.
        const std::size_t control = modelExpression::controlCharacterAt(line);
        if (control != std::string::npos) {
            err = {lineNo, static_cast<int>(control) + 1,
                   "the control character " +
                       modelExpression::escaped(static_cast<unsigned char>(line[control])) +
                       ": only blanks and tabs separate the words of a line"};
            out.error = messageOf(fileName, err);
            return out;
        }
        const std::size_t bad = badUtf8At(line);
        if (bad != std::string::npos) {
            err = {lineNo, static_cast<int>(bad) + 1,
                   "not UTF-8 text: the byte " +
                       modelExpression::escaped(static_cast<unsigned char>(line[bad]))};
            out.error = messageOf(fileName, err);
            return out;
        }
        if (!parseLine(line, lineNo, f, err)) {
            out.error = messageOf(fileName, err);
            return out;
        }
        if (end == text.size()) break;
        start = end + 1;
    }
    if (!f.hasFr) {
        err = {std::max(lines, 1), 1,
               "no 'fr = EXPRESSION' line: the file never says the model's value"};
        out.error = messageOf(fileName, err);
        return out;
    }
    for (std::size_t i = 0; i < f.lets.size(); ++i) {
        if (!checkExpression(f.lets[i], f, i, err)) {
            out.error = messageOf(fileName, err);
            return out;
        }
    }
    if (!checkExpression(f.fr, f, f.lets.size(), err)) {
        out.error = messageOf(fileName, err);
        return out;
    }
    auto program = std::make_shared<modelProgram>();
    program->path = fileName;
    program->text = text;
    program->decl.label = f.hasName ? f.label : baseName(fileName);
    program->decl.name = program->decl.label;
    program->decl.description = "a model read from " + fileName;
    program->decl.params = std::move(f.params);
    for (const expressionLine& l : f.lets) {
        program->letNames.push_back(l.name);
        program->expression += l.name + "=(" + l.text + "),";
    }
    program->expression += "(" + f.fr.text + ")";
    program->groups = groupsUsed(f);
    program->isotropic = f.isotropicLine != 0;
    // muparser takes an expression of fewer than MaxLenExpression characters, and the lets and
    // fr are one expression: a long chain of lets reaches the limit with every line short.
    const std::size_t longest = static_cast<std::size_t>(mu::MaxLenExpression) - 1;
    if (program->expression.size() > longest) {
        err = {f.fr.line, 1,
               "the lets and fr together make a formula of " +
                   std::to_string(program->expression.size()) + " characters, more than the " +
                   std::to_string(longest) +
                   " that fit (each let counts its name, its expression and 4 more)"};
        out.error = messageOf(fileName, err);
        return out;
    }
    // The combined text parses as its parts did; an evaluator made here proves it.
    try {
        modelEvaluator check(*program);
    } catch (const mu::ParserError& x) {
        err = {f.fr.line, f.fr.column,
               "the lets and fr together: " + modelExpression::worded(x, "").what};
        out.error = messageOf(fileName, err);
        return out;
    }
    out.program = std::move(program);
    return out;
}

modelFileLoad loadModelFile(const std::string& path) {
    modelFileLoad out;
    located err;
    inputFile in;
    openInputFile(path, in);
    if (!in) {
        err.what = in.kind ? std::string(in.kind) + ", not a model file"
                           : std::string("cannot read the model file: ") + std::strerror(in.error);
        out.error = messageOf(path, err);
        return out;
    }
    // One byte past the limit tells a file that is too large without reading all of it.
    std::string text(modelFileLimits::fileBytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(in.fd, &text[got], text.size() - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            err.what = std::string("cannot read the model file: ") + std::strerror(errno);
            out.error = messageOf(path, err);
            return out;
        }
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    if (text.size() > modelFileLimits::fileBytes) {
        err.what = "larger than 64 KiB: a model file is a few lines of formula";
        out.error = messageOf(path, err);
        return out;
    }
    return compileModelText(text, path);
}

// ---- the model ----

namespace {

// Serial numbers are not reused, while the address of a destroyed model can be. Keying by address
// could hand a new model an evaluator built for another program.
std::atomic<std::uint64_t> nextSerial{1};

// A parser a thread made for a model it evaluates, and a token that expires with the model.
struct threadEvaluator {
    std::weak_ptr<const void> model;
    std::unique_ptr<modelEvaluator> evaluator;
};

// The parsers this thread made for the models it evaluates, by the model's serial number (never
// reused, unlike an address). A model cannot reach into other threads' stores when it is
// destroyed; instead a thread, whenever it adds a parser, first drops those of every model that
// has gone. A worker that evaluates one model after another thus holds parsers only for models
// still alive at its last addition, however many models the process makes.
std::unordered_map<std::uint64_t, threadEvaluator>& threadEvaluators() {
    thread_local std::unordered_map<std::uint64_t, threadEvaluator> store;
    return store;
}

modelEvaluator& addThreadEvaluator(std::uint64_t serial, const std::shared_ptr<const void>& alive,
                                   const modelProgram& program) {
    auto& store = threadEvaluators();
    for (auto it = store.begin(); it != store.end();)
        it = it->second.model.expired() ? store.erase(it) : std::next(it);
    threadEvaluator& added = store[serial];
    added.model = alive;
    added.evaluator = std::make_unique<modelEvaluator>(program);
    return *added.evaluator;
}

}  // namespace

fileModel::fileModel(std::shared_ptr<const modelProgram> program)
    : program_(std::move(program)),
      bad_(std::make_shared<std::atomic<long>>(0)),
      serial_(nextSerial.fetch_add(1)),
      alive_(std::make_shared<char>(0)) {
    own_ = std::make_unique<modelEvaluator>(*program_);
    values_.reserve(program_->decl.params.size());
    for (std::size_t i = 0; i < program_->decl.params.size(); ++i) {
        values_.push_back(0);
        setValue(i, program_->decl.params[i].start);
    }
}

fileModel::~fileModel() = default;

const modelParams* fileModel::params() const {
    return &program_->decl;
}

const std::string& fileModel::sourceText() const {
    return program_->text;
}

bool fileModel::isotropic() const {
    return program_->isotropic;
}

const std::string& fileModel::path() const {
    return program_->path;
}

// Keeps the two copies of a value equal: values_ is what clone and other threads' evaluators read,
// the slot is what own_ evaluates with. i is not checked, and v is not clamped to the range here.
void fileModel::setValue(std::size_t i, float v) {
    values_[i] = v;
    own_->slots[varCount + i] = v;
}

// The clone shares the immutable program but gets its own evaluator, serial number and values, so
// changing a parameter on one leaves the other alone.
std::unique_ptr<brdf> fileModel::clone() const {
    auto copy = std::make_unique<fileModel>(program_);
    for (std::size_t i = 0; i < values_.size(); ++i) copy->setValue(i, values_[i]);
    // Sharing the counter makes bad values met by any clone add to the same total.
    copy->bad_ = bad_;
    return copy;
}

double fileModel::evaluate(modelEvaluator& e, const pVect& in, const pVect& out) {
    using halfDiff::vec3;
    double* s = e.slots.data();
    const vec3 L = {in.x, in.y, in.z};
    // out travels towards the surface, so V, which points away from it, is its negative.
    const vec3 V = {-double(out.x), -double(out.y), -double(out.z)};
    s[lx] = L.x, s[ly] = L.y, s[lz] = L.z;
    s[vx] = V.x, s[vy] = V.y, s[vz] = V.z;
    s[cos_l] = L.z;
    s[cos_v] = V.z;
    const varGroups& g = program_->groups;
    // Both branches leave hx, hy and hz set, as cos_h and cos_d below need them. The cheaper one
    // skips the angles.
    if (g.halfDifference) {
        const halfDiff::angles a = halfDiff::of(L, V, {0, 0, 1});
        s[hx] = a.H.x, s[hy] = a.H.y, s[hz] = a.H.z;
        s[theta_h] = a.thetaH, s[theta_d] = a.thetaD, s[phi_d] = a.phiD;
    } else {
        vec3 H = {L.x + V.x, L.y + V.y, L.z + V.z};
        const double len = halfDiff::length(H);
        // Opposite directions sum to zero and have no half vector; the normal stands in and avoids
        // dividing by 0.
        H = len > 0 ? vec3{H.x / len, H.y / len, H.z / len} : vec3{0, 0, 1};
        s[hx] = H.x, s[hy] = H.y, s[hz] = H.z;
    }
    s[cos_h] = s[hz];
    s[cos_d] = L.x * s[hx] + L.y * s[hy] + L.z * s[hz];
    // The length of the horizontal part is the sine of the angle to the normal, given unit
    // vectors.
    const double sinL = std::sqrt(L.x * L.x + L.y * L.y), sinV = std::sqrt(V.x * V.x + V.y * V.y);
    if (g.tangents) {
        s[tan_l] = sinL / L.z;
        s[tan_v] = sinV / V.z;
    }
    if (g.polar) {
        s[theta_l] = polynomialAtan2(sinL, L.z);
        s[theta_v] = polynomialAtan2(sinV, V.z);
    }
    if (g.azimuth) {
        s[phi_l] = polynomialAtan2(L.y, L.x);
        s[phi_v] = polynomialAtan2(V.y, V.x);
    }
    return e.parser.Eval();
}

float fileModel::fr(pVect in, pVect out, pVect) {
    // Below the surface the model reflects nothing, whatever the formula says there; on it the
    // formula is evaluated at z = 0 exactly, its limit from above where it is continuous.
    in = horizon::snapped(in);
    out = horizon::snapped(out);
    if (!horizon::reflects(in.z, -double(out.z))) return 0;
    const bool grazing = in.z == 0 || out.z == 0;
    const std::thread::id me = std::this_thread::get_id();
    std::thread::id owner = owner_.load(std::memory_order_relaxed);
    modelEvaluator* e = nullptr;
    if (owner == me || (owner == std::thread::id() && owner_.compare_exchange_strong(owner, me))) {
        e = own_.get();
    } else {
        auto& store = threadEvaluators();
        const auto found = store.find(serial_);
        e = found != store.end() ? found->second.evaluator.get()
                                 : &addThreadEvaluator(serial_, alive_, *program_);
        for (std::size_t i = 0; i < values_.size(); ++i) e->slots[varCount + i] = values_[i];
    }
    const float v = static_cast<float>(evaluate(*e, in, out));
    if (v >= 0 && v <= FLT_MAX) return v;
    // A formula's 1 / cos_v is infinite on the horizon by its nature, not by a fault of the
    // file: the value there is 0, as a limit that is infinite is drawn.
    if (grazing) return 0;
    bad_->fetch_add(1, std::memory_order_relaxed);
    return 0;
}

std::unique_ptr<fileModel> makeFileModel(const modelFileLoad& load) {
    if (!load) return nullptr;
    return std::make_unique<fileModel>(load.program);
}

// Carries the old model's settings over to a freshly loaded one, matching parameters by name, so
// their order in the file may change. The result is null when the load failed, and old is left as
// it was.
std::unique_ptr<fileModel> reloadedModel(const modelFileLoad& load, const brdf& old) {
    std::unique_ptr<fileModel> m = makeFileModel(load);
    const modelParams* before = old.params();
    if (!m || !before) return m;
    const modelParams& now = *m->params();
    for (std::size_t i = 0; i < now.params.size(); ++i) {
        const int k = before->indexOf(now.params[i].name);
        // A parameter the old model did not have keeps the start value set by the constructor.
        if (k < 0) continue;
        float v = before->params[static_cast<std::size_t>(k)].get(old);
        const paramInterval box = paramBox(now, i);
        // The new file may have narrowed the range: an old value of 0.9 in a box of [0, 0.5]
        // becomes 0.5.
        v = std::min(std::max(v, box.lowest), box.highest);
        m->setValue(i, v);
    }
    return m;
}
