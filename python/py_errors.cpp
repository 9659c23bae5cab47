/*
 * Turns the core's typed errors into Python exceptions, and reads number and path arguments for
 * the bindings. A fieldError is worded by messageOf, which also picks the exception type;
 * raiseWith then builds the exception, sets the error's fields on it and throws. Field and value
 * errors pass their text through messageText, so that odd bytes from a caller still make a valid
 * str. The raising and reading functions touch Python objects, so their caller must hold the GIL.
 */
#include "python/py_errors.h"

#include "math/one_line.h"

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

namespace {

const char* kindWord(fieldError::kind k) {
    switch (k) {
        case fieldError::kind::unknown: return "unknown";
        case fieldError::kind::outOfRange: return "range";
        case fieldError::kind::notInteger: return "integer";
        case fieldError::kind::clamped: return "clamped";
        case fieldError::kind::givenTwice: return "twice";
        case fieldError::kind::choice: return "choice";
        case fieldError::kind::conflict: return "conflict";
        case fieldError::kind::file: return "file";
    }
    return "";
}

// The exception with the error's fields as attributes, so that a front end written in Python
// (the figures' command line) words it in its own terms.
[[noreturn]] void raiseWith(PyObject* type, const std::string& message, const fieldError& e) {
    // The instance is made here, before it is raised, because the attributes have to be set on it.
    // type is a borrowed pointer, so py::object takes a reference of its own.
    py::object error = py::reinterpret_borrow<py::object>(type)(messageText(message));
    error.attr("kind") = kindWord(e.what);
    error.attr("field") = e.field;
    error.attr("owner") = e.owner;
    error.attr("value") = e.value;
    error.attr("lowest") = e.lowest;
    error.attr("highest") = e.highest;
    error.attr("accepted") = e.accepted;
    error.attr("changed_to") = e.changedTo;
    error.attr("start_value") = e.startValue;
    error.attr("given") = e.given;
    // error_already_set takes over the Python error pending when it is constructed, so the error
    // has to be set first.
    PyErr_SetObject(type, error.ptr());
    throw py::error_already_set();
}

std::string messageOf(const fieldError& e, const std::string& keyword, bool& typeError) {
    const std::string name = keyword.empty() ? e.field : keyword;
    const std::string given = name + "=" + e.value;
    const std::string of = e.owner.empty() ? "" : " (" + e.owner + ")";
    // Cleared on every call and set only for an unknown keyword, so the caller has to read it
    // after the call.
    typeError = false;
    switch (e.what) {
        case fieldError::kind::unknown:
            typeError = true;
            if (e.owner == "measured") return "a measured model has no parameters; got " + name + "=";
            return e.owner + " got an unexpected keyword argument '" + e.field +
                   "'; its parameters are " + e.accepted;
        case fieldError::kind::outOfRange:
            return given + ": expected " + range(e, name) + of;
        case fieldError::kind::notInteger:
            return given + ": expected an integer, " + range(e, name) + of;
        case fieldError::kind::clamped:
            return name + "=" + e.value + (e.startValue ? " (its start value)" : "") +
                   ": expected " + range(e, name) + of + "; the model would change it to " +
                   e.changedTo;
        case fieldError::kind::givenTwice:
            return e.field + " is given twice" + of;
        case fieldError::kind::choice:
            return name + "='" + e.value + "': expected one of " + e.accepted;
        case fieldError::kind::conflict:
        case fieldError::kind::file:
            return e.detail;
    }
    return given;
}

}  // namespace

void raiseFieldError(const fieldError& e, const std::string& keyword) {
    bool typeError = false;
    const std::string message = messageOf(e, keyword, typeError);
    raiseWith(typeError ? PyExc_TypeError : PyExc_ValueError, message, e);
}

double numberArgument(py::handle value, const std::string& keyword) {
    // A Python bool is an int and would pass the __float__ test as 0 or 1, so it is refused by its
    // type.
    if (py::isinstance<py::bool_>(value) || py::isinstance<py::str>(value) ||
        !py::hasattr(value, "__float__"))
        throw py::type_error(keyword + "= takes a number, not " +
                             py::str(py::type::of(value).attr("__name__")).cast<std::string>());
    return value.cast<double>();
}

py::str messageText(const std::string& message) {
    const std::string line = oneLine(message);
    PyObject* text = PyUnicode_DecodeUTF8(line.data(), static_cast<Py_ssize_t>(line.size()),
                                          "backslashreplace");
    if (!text) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

void raiseValueError(const std::string& message) {
    PyErr_SetObject(PyExc_ValueError, messageText(message).ptr());
    throw py::error_already_set();
}

std::string pathArgument(py::handle value, const std::string& keyword) {
    if (!py::isinstance<py::str>(value) && !py::isinstance<py::bytes>(value) &&
        !py::hasattr(value, "__fspath__"))
        throw py::type_error(keyword + "= takes a path: str, bytes or os.PathLike, not " +
                             py::str(py::type::of(value).attr("__name__")).cast<std::string>());
    const py::bytes encoded = py::module_::import("os").attr("fsencode")(value);
    return encoded.cast<std::string>();
}
