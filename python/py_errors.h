#ifndef LOBESCOPE_PYTHON_PY_ERRORS_H
#define LOBESCOPE_PYTHON_PY_ERRORS_H

#include <pybind11/pybind11.h>

#include <string>

#include "math/field_error.h"

// The core's typed errors in Python's terms: a keyword and its value, e.g.
// "alpha=2: expected 0.001 <= alpha <= 1". Raises ValueError, or TypeError for a keyword the
// callee does not take. keyword is how the value was given when it differs from the field's
// name (an alias).
[[noreturn]] void raiseFieldError(const fieldError& e, const std::string& keyword = "");

// ValueError with the message made one line (math/one_line.h): a name, a word or a path the
// caller gave is echoed with its control characters escaped, never cut at a NUL.
[[noreturn]] void raiseValueError(const std::string& message);
// The message as that one line in a Python str; bytes that are not UTF-8 (a path's) as \xHH.
pybind11::str messageText(const std::string& message);

// A path argument as the bytes the file system takes: a str, bytes or any os.PathLike, through
// os.fsencode, so that a path that is not valid UTF-8 reaches the file as given. TypeError
// otherwise, naming the keyword.
std::string pathArgument(pybind11::handle value, const std::string& keyword);

// A keyword argument's number: a Python int or float, a numpy number, anything with
// __float__ but a bool or a str. TypeError otherwise, naming the keyword.
double numberArgument(pybind11::handle value, const std::string& keyword);

#endif
