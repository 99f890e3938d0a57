// One-thread stand-in for oneTBB's parallel_pipeline (see blocked_range.h): each item passes
// through every filter in turn, on the calling thread, until the first filter stops.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>

namespace tbb {

enum class filter_mode { parallel, serial_in_order, serial_out_of_order };

class flow_control {
public:
    void stop() { stopped = true; }
    bool stopped = false;
};

// A filter from In to Out; the first one of a pipeline takes the flow control instead of an item.
template <typename In, typename Out>
struct filter {
    std::function<Out(In)> body;
};

template <typename Out>
struct filter<void, Out> {
    std::function<Out(flow_control&)> body;
};

template <typename In, typename Out, typename Body>
filter<In, Out> make_filter(filter_mode, const Body& body) {
    return filter<In, Out>{body};
}

// The first filters joined to the next one: an item the first ones stopped at goes no further.
template <typename Middle, typename Out>
filter<void, Out> operator&(const filter<void, Middle>& first, const filter<Middle, Out>& next) {
    return filter<void, Out>{[first, next](flow_control& control) -> Out {
        Middle item = first.body(control);
        if (control.stopped) return Out();
        return next.body(std::move(item));
    }};
}

inline void parallel_pipeline(size_t, const filter<void, void>& chain) {
    flow_control control;
    while (!control.stopped) chain.body(control);
}

}  // namespace tbb
