#ifndef LOBESCOPE_PYTHON_PY_INTERRUPT_H
#define LOBESCOPE_PYTHON_PY_INTERRUPT_H

#include <pybind11/pybind11.h>

#include "math/stop_token.h"

// Long work with the GIL released that Ctrl+C interrupts. Python's C handler of SIGINT only
// notes the signal; its Python handler (KeyboardInterrupt) runs when the main thread, holding
// the GIL, calls PyErr_CheckSignals. So on the main thread the work runs under a stop token
// (math/stop_token.h) whose poll takes the GIL for that call every pollInterval; when it raises,
// the token stops the work, which unwinds on every thread (workStopped), and run() raises the
// exception once the work has returned, its incomplete results unused. On another thread no signal
// handler ever runs, so the work runs to its end.
//
// run() needs the GIL and releases it for work(). The poll takes the GIL back, so work() must
// not wait for a lock that a thread may hold while it waits for the GIL: every lock of the
// bindings is taken with the GIL released.
class pyInterruptible {
  public:
    pyInterruptible() : token_(onMainThread() ? &poll : nullptr, this) {}
    ~pyInterruptible() {
        Py_XDECREF(type_);
        Py_XDECREF(value_);
        Py_XDECREF(traceback_);
    }
    pyInterruptible(const pyInterruptible&) = delete;
    pyInterruptible& operator=(const pyInterruptible&) = delete;

    template <class Work>
    void run(Work&& work) {
        {
            pybind11::gil_scoped_release released;
            const stopScope scope(&token_);
            try {
                work();
            } catch (const workStopped&) {
                // the work has unwound; what stopped it is raised below
            }
        }
        if (type_) {
            PyErr_Restore(type_, value_, traceback_);
            type_ = value_ = traceback_ = nullptr;
            throw pybind11::error_already_set();
        }
    }

  private:
    static bool onMainThread() {
        static const unsigned long main = pybind11::module_::import("threading")
                                              .attr("main_thread")()
                                              .attr("ident")
                                              .cast<unsigned long>();
        return PyThread_get_thread_ident() == main;
    }

    // The signal handlers run, on the main thread with the GIL; what one raises is kept for
    // run() to raise.
    static bool poll(void* context) {
        pyInterruptible& self = *static_cast<pyInterruptible*>(context);
        const PyGILState_STATE gil = PyGILState_Ensure();
        const bool raised = PyErr_CheckSignals() != 0;
        if (raised) PyErr_Fetch(&self.type_, &self.value_, &self.traceback_);
        PyGILState_Release(gil);
        return raised;
    }

    stopToken token_;
    PyObject* type_ = nullptr;
    PyObject* value_ = nullptr;
    PyObject* traceback_ = nullptr;
};

#endif
