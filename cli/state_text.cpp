/*
 * Writes a subcommand and its state arguments as one command line, and splits a line of that kind
 * back into words. State options keep their given order and the --param values follow them. The
 * splitter knows a small part of shell quoting: spaces, single quotes and \' outside them.
 */
#include "cli/state_text.h"

#include "math/one_line.h"

const char* const stateTextKey = "lobescope-cli command";
const char* const softwareTextKey = "Software";

namespace {

bool isFlag(const std::string& name) {
    for (const stateOption& o : stateOptions())
        if (o.name == name) return o.takes == stateOption::form::flag;
    return false;
}

}  // namespace

std::string stateCommandLine(const std::string& subcommand, const stateArgs& args,
                             const std::vector<std::pair<std::string, std::string>>& extra) {
    std::string line = "lobescope-cli " + subcommand;
    for (const auto& [name, text] : args.given) {
        line += " --" + name;
        // A flag is held with empty text and takes no value, so its name stands alone.
        if (!isFlag(name)) line += " " + shellWord(text);
    }
    for (const std::string& p : args.params) line += " --param " + shellWord(p);
    for (const auto& [option, text] : extra) line += " " + option + " " + shellWord(text);
    return line;
}

bool splitCommandLine(const std::string& line, std::vector<std::string>& words,
                      std::string& error) {
    std::vector<std::string> out;
    std::string word;
    // Tells an empty quoted word from no word: a '' b gives three words, while a doubled space
    // adds none.
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ') {
            if (inWord) out.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        // A backslash passes only with a quote after it, so the branch below can read line[++i].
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
            // Pieces join until a space: 'it'\''s' gives it's.
            word += line.substr(i + 1, close - i - 1);
            i = close;
        } else {
            word += c;
        }
    }
    if (inWord) out.push_back(word);
    // Set only on success; an error leaves words as it was.
    words = std::move(out);
    return true;
}
