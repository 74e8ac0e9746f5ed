// Plain part of the platform layer: work spread over threads.
#pragma once

#include <cstddef>
#include <functional>

namespace lf {

// Runs Work(0) to Work(Count - 1) on up to Threads threads, the caller's among them,
// and returns when all have ended; rethrows the first exception a work item raised.
void RunParallel(std::size_t Count, unsigned Threads, const std::function<void(std::size_t)>& Work);

// The number of threads this machine runs at once (at least 1).
unsigned HardwareThreads() noexcept;

} // namespace lf
