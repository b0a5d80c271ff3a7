// Hands the progress of a transfer that runs without the GIL to a Python callback, on the calling
// thread, and turns Ctrl-C or an exception in the callback into a cancel.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>

namespace kestrova::python {

class ProgressRelay {
public:
    // `callback` is None or callable(done, total). Made and destroyed with the GIL held.
    explicit ProgressRelay(pybind11::object callback) : m_callback(std::move(callback)) {}

    // Called without the GIL; takes it for the moment. False: stop the transfer.
    bool Tell(size_t done, size_t total);
    // With the GIL held again: raises the KeyboardInterrupt or callback error that stopped it.
    void RethrowPending();
    bool Interrupted() const { return m_pending.has_value(); }

private:
    pybind11::object m_callback;
    std::optional<pybind11::error_already_set> m_pending;
};

} // namespace kestrova::python
