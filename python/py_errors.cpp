#include "python/py_errors.h"

namespace py = pybind11;

namespace {

std::string range(const fieldError& e, const std::string& name) {
    if (!e.lowest.empty() && !e.highest.empty())
        return e.lowest + " <= " + name + " <= " + e.highest;
    if (!e.lowest.empty()) return name + " >= " + e.lowest;
    if (!e.highest.empty()) return name + " <= " + e.highest;
    return name + " " + e.accepted;
}

}  // namespace

void raiseFieldError(const fieldError& e, const std::string& keyword) {
    const std::string name = keyword.empty() ? e.field : keyword;
    const std::string given = name + "=" + e.value;
    const std::string of = e.owner.empty() ? "" : " (" + e.owner + ")";
    switch (e.what) {
        case fieldError::kind::unknown:
            if (e.owner == "measured")
                throw py::type_error("a measured model has no parameters; got " + name + "=");
            throw py::type_error(e.owner + " got an unexpected keyword argument '" + e.field +
                                 "'; its parameters are " + e.accepted);
        case fieldError::kind::outOfRange:
            throw py::value_error(given + ": expected " + range(e, name) + of);
        case fieldError::kind::notInteger:
            throw py::value_error(given + ": expected an integer, " + range(e, name) + of);
        case fieldError::kind::clamped:
            throw py::value_error(name + "=" + e.value +
                                  (e.startValue ? " (its start value)" : "") + ": expected " +
                                  range(e, name) + of + "; the model would change it to " +
                                  e.changedTo);
        case fieldError::kind::givenTwice:
            throw py::value_error(e.field + " is given twice" + of);
        case fieldError::kind::choice:
            throw py::value_error(name + "='" + e.value + "': expected one of " + e.accepted);
        case fieldError::kind::conflict:
        case fieldError::kind::file:
            throw py::value_error(e.detail);
    }
    throw py::value_error(given);
}

double numberArgument(py::handle value, const std::string& keyword) {
    if (py::isinstance<py::bool_>(value) || py::isinstance<py::str>(value) ||
        !py::hasattr(value, "__float__"))
        throw py::type_error(keyword + "= takes a number, not " +
                             py::str(py::type::of(value).attr("__name__")).cast<std::string>());
    return value.cast<double>();
}
