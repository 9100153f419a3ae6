#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

namespace kwgen {

// Runs high on a thread of its own while low runs on this one, and returns
// once both have ended. An exception from either is thrown here, low's first.
// The two share nothing that either writes: each fills what it alone owns,
// and the caller reads both only after the join. Where no thread can be had,
// both run here, low first, and end alike.
void RunBoth(const std::function<void()>& low, const std::function<void()>& high);

// How the engine walks a read-only input on two threads: walk(first,
// last) runs over [0, split) here and over [split, count) on a thread of its
// own, each returning what its range found in a result it alone owns, and both
// results come back in range order once both walks have ended. What the two
// calls share, they only read; the caller joins the results in file order.
template <class Walk>
auto SplitWalk(std::size_t split, std::size_t count, const Walk& walk) {
    using Result = decltype(walk(std::size_t{}, std::size_t{}));
    std::optional<Result> low;
    std::optional<Result> high;
    RunBoth([&] { low.emplace(walk(std::size_t{0}, split)); },
            [&] { high.emplace(walk(split, count)); });
    return std::pair<Result, Result>(std::move(*low), std::move(*high));
}

}  // namespace kwgen
