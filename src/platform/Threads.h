// Plain part of the platform layer: work spread over threads.
#pragma once

#include <cstddef>
#include <functional>

namespace lf {

// Runs Work(0) to Work(Count - 1) on up to Threads threads, the caller's among them,
// and returns when all have ended; rethrows the first exception a work item raised.
void RunParallel(std::size_t Count, unsigned Threads, const std::function<void(std::size_t)>& Work);

// Starts the threads that RunParallel keeps, for up to Threads at once, without waiting
// for them: for a program about to spread large jobs over all cores, which then find them
// ready. (The first job waits until each new thread has taken the memory that its
// allocations come from, as mapping that would hold up the page faults of the others.)
// With OnePerCore, when the process may run on at least Threads cores, each thread new to
// the pool and the caller's stay on a core of their own from now on: the system now and
// then wakes a thread on a core that another one holds and moves it only milliseconds
// later, so that a job over all cores waits for the two.
void StartThreads(unsigned Threads, bool OnePerCore);

// The number of threads this process runs at once: the cores it may run on (at least 1).
unsigned HardwareThreads() noexcept;

// Threads for work on Items small items (URLs, rows): a few thousand are done on the
// calling thread alone, as starting a thread per core would take longer than the work.
constexpr unsigned ThreadsFor(std::size_t Items, unsigned Threads) noexcept
{
    return Items < (std::size_t {1} << 13) ? 1u : Threads;
}

} // namespace lf
