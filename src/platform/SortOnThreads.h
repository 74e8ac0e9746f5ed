// Sorting a large array on several threads: a run sorted on each thread, then the runs
// merged two by two, a round at a time. Both steps are stable, so the order is exactly
// std::stable_sort's, which is the plain version it must equal.
#pragma once

#include "platform/Threads.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace lf {

template <class Iterator, class Less>
void SortOnThreads(Iterator First, Iterator Last, Less Before, unsigned Threads)
{
    const auto N = static_cast<std::size_t>(Last - First);
    const unsigned Runs = ThreadsFor(N, Threads);
    if (Runs <= 1) {
        std::stable_sort(First, Last, Before);
        return;
    }
    std::vector<std::size_t> Bound(Runs + 1);
    for (std::size_t R = 0; R <= Runs; ++R)
        Bound[R] = N * R / Runs;
    RunParallel(
        Runs, Runs, [&](std::size_t R) { std::stable_sort(First + Bound[R], First + Bound[R + 1], Before); });
    for (std::size_t Width = 1; Width < Runs; Width *= 2) {
        const std::size_t Pairs = (Runs + 2 * Width - 1) / (2 * Width);
        RunParallel(Pairs, Runs, [&](std::size_t P) {
            const std::size_t A = P * 2 * Width, Mid = std::min<std::size_t>(A + Width, Runs),
                              B = std::min<std::size_t>(A + 2 * Width, Runs);
            if (Mid < B)
                std::inplace_merge(First + Bound[A], First + Bound[Mid], First + Bound[B], Before);
        });
    }
}

} // namespace lf
