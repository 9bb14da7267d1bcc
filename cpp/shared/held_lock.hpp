// Holds a Python lock for a scope. A ``ViewsLock`` holds the lock of a
// window's views (``Window.views_lock``): a view is put into its window,
// rendered or closed whole under it; an outlet without one is not locked.
#pragma once

#include <pybind11/pybind11.h>

namespace held_lock {

namespace py = pybind11;

class HeldLock {
public:
    // `lock` is a lock (anything with acquire and release) or None: no lock.
    explicit HeldLock(py::object lock) : lock_(std::move(lock)) {
        if (!py::hasattr(lock_, "acquire")) lock_ = py::none();
        if (!lock_.is_none()) lock_.attr("acquire")();
    }
    ~HeldLock() {
        if (lock_.is_none()) return;
        try {
            lock_.attr("release")();
        } catch (py::error_already_set &) {
            // Released already: nothing to undo.
        }
    }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;

private:
    py::object lock_;
};

class ViewsLock : public HeldLock {
public:
    explicit ViewsLock(py::handle outlet) : HeldLock(py::getattr(outlet, "views_lock", py::none())) {}
};

}  // namespace held_lock
