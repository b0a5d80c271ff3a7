#include "ProgressRelay.h"

namespace kestrova::python {

namespace py = pybind11;

bool ProgressRelay::Tell(size_t done, size_t total) {
    py::gil_scoped_acquire gil;
    if (m_pending) {
        return false;
    }
    // Python runs its Ctrl-C handler only between bytecodes; a transfer in C++ looks itself.
    if (PyErr_CheckSignals() != 0) {
        m_pending.emplace();
        return false;
    }
    if (m_callback.is_none()) {
        return true;
    }
    try {
        m_callback(done, total);
    } catch (py::error_already_set& error) {
        m_pending.emplace(std::move(error));
        return false;
    }
    return true;
}

void ProgressRelay::RethrowPending() {
    if (m_pending) {
        py::error_already_set error = std::move(*m_pending);
        m_pending.reset();
        throw error;
    }
}

} // namespace kestrova::python
