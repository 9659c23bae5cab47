#ifndef LOBESCOPE_TESTS_SUPPORT_COMMA_LOCALE_H
#define LOBESCOPE_TESTS_SUPPORT_COMMA_LOCALE_H

#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <string>

// A locale whose decimal separator is a comma, made for the test with localedef when the
// machine has none installed. Returns whether it is in force; a test skips when it is not.
inline bool commaLocale() {
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"})
        if (std::setlocale(LC_ALL, name)) return true;
    char dir[] = "/tmp/lobescope-locale-XXXXXX";
    if (!mkdtemp(dir)) return false;
    const std::string cmd =
        std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    setenv("LOCPATH", dir, 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

// The comma locale for one test's scope, the C locale again after it, whatever the test's
// assertions did.
class scopedCommaLocale {
  public:
    scopedCommaLocale() : inForce(commaLocale()) {}
    ~scopedCommaLocale() { std::setlocale(LC_ALL, "C"); }
    scopedCommaLocale(const scopedCommaLocale&) = delete;
    scopedCommaLocale& operator=(const scopedCommaLocale&) = delete;
    const bool inForce;
};

#endif
