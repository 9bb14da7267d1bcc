// For a scope: the widgets made on this thread are made for `view`, a
// plug-in's form, or for nobody when `view` is None; a view of the package
// keeps making them for whom they were made (see
// morvantis.widgets._ownership.enter_making). A constructor of a view makes
// its widgets in one after it called its base's.
#pragma once

#include <pybind11/pybind11.h>

namespace making {

namespace py = pybind11;

class For {
public:
    // With `rendering`, a render of `view`: a view of the package shown in
    // an outlet renders for nobody (see enter_rendering).
    explicit For(py::handle view, bool rendering = false) {
        py::module_ ownership = py::module_::import("morvantis.widgets._ownership");
        py::object leave = ownership.attr("leave_making");
        ownership.attr(rendering ? "enter_rendering" : "enter_making")(view);
        leave_ = std::move(leave);
    }
    ~For() {
        try {
            leave_();
        } catch (py::error_already_set &) {
            // Nothing was entered: nothing to end.
        }
    }
    For(const For &) = delete;
    For &operator=(const For &) = delete;

private:
    py::object leave_;
};

}  // namespace making
