// The zoom history: the ranges shown, oldest first, on plain numbers.
#include "trevik/binned_chart_widget/binned_chart_widget.hpp"

namespace binned_chart_widget {

// Appends the limits unless both bounds equal the newest entry's, so pushing the range already
// shown leaves the history unchanged; the result tells whether an entry was added.
bool push_limits(History &history, const Limits &limits) {
    if (!history.empty() && history.back().min == limits.min && history.back().max == limits.max) return false;
    history.push_back(limits);
    return true;
}

std::optional<Limits> undo_limits(History &history) {
    // The oldest entry is never popped: with fewer than two entries there is no earlier range to
    // go back to.
    if (history.size() < 2) return std::nullopt;
    history.pop_back();
    return history.back();
}

Limits reset_limits(History &history) {
    // Keeps only the oldest range. For example, a history of three ranges becomes the first range
    // alone.
    Limits first = history.front();
    history.assign(1, first);
    return first;
}

History history_from(py::handle list) {
    History history;
    for (py::handle entry : list) {
        py::sequence pair = py::reinterpret_borrow<py::sequence>(entry);
        history.push_back({number_from(pair[0]), number_from(pair[1])});
    }
    return history;
}

}  // namespace binned_chart_widget
