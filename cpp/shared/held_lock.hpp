// Holds the lock of a window's views (``Window.views_lock``) for a scope: a
// view is put into its window, rendered or closed whole under it. An outlet
// without one is not locked.
#pragma once

#include <pybind11/pybind11.h>

namespace views_lock {

namespace py = pybind11;

class ViewsLock {
public:
    explicit ViewsLock(py::handle outlet) : lock_(py::getattr(outlet, "views_lock", py::none())) {
        if (!py::hasattr(lock_, "acquire")) lock_ = py::none();
        if (!lock_.is_none()) lock_.attr("acquire")();
    }
    ~ViewsLock() {
        if (lock_.is_none()) return;
        try {
            lock_.attr("release")();
        } catch (py::error_already_set &) {
            // Released already: nothing to undo.
        }
    }
    ViewsLock(const ViewsLock &) = delete;
    ViewsLock &operator=(const ViewsLock &) = delete;

private:
    py::object lock_;
};

}  // namespace views_lock
