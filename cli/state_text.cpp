/*
 * Writes a set of state options as one line of shell text and splits such a line back into words.
 * The writer puts each value through quoted, and splitCommandLine undoes that quoting and refuses
 * what quoted never emits bare. The two must change together, or lines already written stop
 * reading back.
 */
#include "cli/state_text.h"

const char* const stateTextKey = "lobescope-cli command";
const char* const softwareTextKey = "Software";

namespace {

// Empty text is not plain: written bare it would vanish, and its option would take the next word
// as its value.
bool plain(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') ||
                        std::string("._/:=+,-").find(c) != std::string::npos;
        if (!ok) return false;
    }
    return true;
}

std::string quoted(const std::string& text) {
    if (plain(text)) return text;
    std::string out = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the run, stands escaped and
    // opens a new run: it's becomes 'it'\''s'.
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A name missing from the table counts as taking a value, so its text is still written.
bool isFlag(const std::string& name) {
    for (const stateOption& o : stateOptions())
        if (o.name == name) return o.takes == stateOption::form::flag;
    return false;
}

}  // namespace

std::string shellWord(const std::string& text) {
    return quoted(text);
}

std::string stateCommandLine(const std::string& subcommand, const stateArgs& args,
                             const std::vector<std::pair<std::string, std::string>>& extra) {
    std::string line = "lobescope-cli " + subcommand;
    for (const auto& [name, text] : args.given) {
        line += " --" + name;
        if (!isFlag(name)) line += " " + quoted(text);
    }
    for (const std::string& p : args.params) line += " --param " + quoted(p);
    for (const auto& [option, text] : extra) line += " " + option + " " + quoted(text);
    return line;
}

bool splitCommandLine(const std::string& line, std::vector<std::string>& words,
                      std::string& error) {
    std::vector<std::string> out;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ') {
            // inWord, not the word's length, decides: '' gives an empty word, while a run of
            // spaces gives none.
            if (inWord) out.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        // The cast keeps UTF-8 bytes, negative where char is signed, from passing as control
        // characters. Text inside quotes skips this test.
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' ||
            (c == '\\' && (i + 1 == line.size() || line[i + 1] != '\''))) {
            error = "a character the command line never holds outside quotes";
            return false;
        }
        inWord = true;
        if (c == '\\') {  // \' outside quotes: a quote itself
            word += line[++i];
        } else if (c == '\'') {
            const std::size_t close = line.find('\'', i + 1);
            if (close == std::string::npos) {
                error = "an unclosed quote";
                return false;
            }
            // The word stays open after the closing quote, so 'it'\''s' joins into one word.
            word += line.substr(i + 1, close - i - 1);
            i = close;
        } else {
            word += c;
        }
    }
    if (inWord) out.push_back(word);
    words = std::move(out);
    return true;
}
