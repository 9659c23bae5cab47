#ifndef LOBESCOPE_CLI_SAMPLES_CSV_H
#define LOBESCOPE_CLI_SAMPLES_CSV_H

#include <string>

#include "core/views.h"

// A table of the views' numbers (core/views.h: its columns, their order and what each holds)
// as CSV: a header row of the table's names, then one row per sample. Floats are printed as
// the shortest text that reads back to the same float, with '.' whatever the locale.
std::string csvText(const table& t);

#endif
