/*
 * Builds the CSV in one string, header first, then reads the column-wise table row by row, so each
 * column needs at least t.rows() values.
 */
#include "cli/samples_csv.h"

#include "math/number_text.h"

std::string csvText(const table& t) {
    std::string out;
    for (std::size_t c = 0; c < t.names.size(); ++c) out += (c ? "," : "") + t.names[c];
    out += '\n';
    // About 12 characters a number: one allocation for the usual table.
    out.reserve(out.size() + t.rows() * (13 * t.names.size() + 1));
    for (std::size_t r = 0; r < t.rows(); ++r) {
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            if (c) out += ',';
            appendFloat(out, t.columns[c][r]);
        }
        out += '\n';
    }
    return out;
}
