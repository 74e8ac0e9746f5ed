#include "Threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace lf {

void RunParallel(std::size_t Count, unsigned Threads, const std::function<void(std::size_t)>& Work)
{
    const std::size_t N = std::min<std::size_t>(Threads ? Threads : 1, Count);
    if (N <= 1) {
        for (std::size_t I = 0; I < Count; ++I)
            Work(I);
        return;
    }
    std::atomic<std::size_t> Next {0};
    std::exception_ptr Failure;
    std::mutex FailureLock;
    auto Worker = [&] {
        for (std::size_t I; (I = Next++) < Count;) {
            try {
                Work(I);
            } catch (...) {
                const std::lock_guard<std::mutex> Guard(FailureLock);
                if (!Failure)
                    Failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> Pool;
    Pool.reserve(N - 1);
    try {
        for (std::size_t T = 1; T < N; ++T)
            Pool.emplace_back(Worker);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones running share the work.
    }
    Worker();
    for (std::thread& T : Pool)
        T.join();
    if (Failure)
        std::rethrow_exception(Failure);
}

unsigned HardwareThreads() noexcept
{
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace lf
