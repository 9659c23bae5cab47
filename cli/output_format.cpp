/*
 * Settles an output's format from its path and the --format value together, and separately quotes
 * text for JSON. The format is checked against the accepted list first, then the path's extension
 * is taken and must be in that list and agree with it. A refusal returns false with a message
 * listing or naming what clashed, and leaves chosen untouched.
 */
#include "cli/output_format.h"

#include <algorithm>
#include <cstdio>

namespace {

// The joint goes before the last entry only: png, svg, pdf with " or " gives "png, svg or pdf",
// and a single entry stands alone.
std::string alternatives(const std::vector<std::string>& formats, const char* joint) {
    std::string s;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (i > 0) s += i + 1 == formats.size() ? joint : ", ";
        s += formats[i];
    }
    return s;
}

bool known(const std::vector<std::string>& formats, const std::string& f) {
    return std::find(formats.begin(), formats.end(), f) != formats.end();
}

}  // namespace

std::string extensionOf(const std::string& path) {
    // The directory part is cut first, so that the dot in "out.d/plot" is not taken for an
    // extension.
    const std::size_t slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    // ".hidden" is a name, not an extension.
    if (dot == std::string::npos || dot == 0) return "";
    // Empty for a name ending in a dot, which callers then treat as having no extension.
    std::string ext = base.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

bool chooseFormat(const std::string& path, const std::string& format,
                  const std::vector<std::string>& formats, const std::string& fallback,
                  std::string& chosen, std::string& error) {
    if (!format.empty() && !known(formats, format)) {
        error = "--format '" + format + "': expected " + alternatives(formats, " or ");
        return false;
    }
    // Standard output has no name to judge by, so the fallback applies only here.
    if (path.empty() || path == "-") {
        chosen = format.empty() ? fallback : format;
        return true;
    }
    const std::string ext = extensionOf(path);
    if (ext.empty()) {
        if (format.empty()) {
            error = "--output '" + path + "' has no extension: name it ." +
                    alternatives(formats, " or .") + ", or give --format";
            return false;
        }
        chosen = format;
        return true;
    }
    if (!known(formats, ext)) {
        error = "--output '" + path + "': a ." + ext + " file is not written; the file is ." +
                alternatives(formats, " or .");
        return false;
    }
    if (!format.empty() && format != ext) {
        error = "--format '" + format + "' disagrees with the name '" + path + "' (." + ext + ")";
        return false;
    }
    chosen = ext;
    return true;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
        } else {
            out += c;
        }
    }
    return out + "\"";
}
