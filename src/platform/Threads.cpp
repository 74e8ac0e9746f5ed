#include "Threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace lf {

namespace {

// The cores this process may run on, in order; none when that is not known.
std::vector<int> AllowedCores()
{
    std::vector<int> Cores;
#if defined(__linux__)
    cpu_set_t Set;
    if (::sched_getaffinity(0, sizeof Set, &Set) == 0)
        for (int C = 0; C < CPU_SETSIZE; ++C)
            if (CPU_ISSET(C, &Set))
                Cores.push_back(C);
#endif
    return Cores;
}

// Keeps the calling thread to Core from now on (where the system allows it).
void KeepToCore(int Core)
{
#if defined(__linux__)
    cpu_set_t Set;
    CPU_ZERO(&Set);
    CPU_SET(Core, &Set);
    ::pthread_setaffinity_np(::pthread_self(), sizeof Set, &Set);
#else
    (void)Core;
#endif
}

// Runs the work items of one job after another, taken in turn by whoever is free.
void RunItems(std::atomic<std::size_t>& Next, std::size_t Count, const std::function<void(std::size_t)>& Work,
    std::exception_ptr& Failure, std::mutex& FailureLock)
{
    for (std::size_t I; (I = Next++) < Count;) {
        try {
            Work(I);
        } catch (...) {
            const std::lock_guard<std::mutex> Guard(FailureLock);
            if (!Failure)
                Failure = std::current_exception();
        }
    }
}

// Threads kept waiting between jobs: a program that spreads a dozen short phases over all
// cores would otherwise start and end a thread per core for each of them. One job at a
// time; a second caller while one runs (a job's own work, or another thread) starts
// threads of its own instead. The pool lives until the process ends: its threads wait on
// it until then.
class TPool {
public:
    static TPool& Get()
    {
        static TPool* const Pool = new TPool();
        return *Pool;
    }

    // Work(0) to Work(Count - 1) on up to Helpers of the pool's threads and the caller's;
    // false, with nothing run, when the pool is busy.
    bool Run(std::size_t Count, unsigned Helpers, const std::function<void(std::size_t)>& Work)
    {
        std::unique_lock<std::mutex> Lock(FLock);
        if (FBusy)
            return false;
        FBusy = true;
        AddThreads(Helpers, {});
        // New threads make their heaps first, before the job: within it, mapping them would
        // hold up the other threads' page faults.
        FDone.wait(Lock, [this] { return FReady == FThreads; });
        FWork = &Work;
        FCount = Count;
        FNext = 0;
        FFailure = nullptr;
        FWanted = std::min(Helpers, FThreads);
        FJoined = 0;
        FJobOpen = true;
        ++FGeneration;
        Lock.unlock();
        FWake.notify_all();
        RunItems(FNext, Count, Work, FFailure, FFailureLock);
        Lock.lock();
        FJobOpen = false; // threads that wake late leave this job alone
        FDone.wait(Lock, [this] { return FActive == 0; });
        FWork = nullptr;
        FBusy = false;
        const std::exception_ptr Failure = FFailure;
        FFailure = nullptr;
        Lock.unlock();
        if (Failure)
            std::rethrow_exception(Failure);
        return true;
    }

    // Up to Helpers threads in all; new ones each on a core of Cores of its own, the
    // caller's being the first, when there are enough.
    void Start(unsigned Helpers, const std::vector<int>& Cores)
    {
        const std::lock_guard<std::mutex> Lock(FLock);
        AddThreads(Helpers, Cores.size() > Helpers ? Cores : std::vector<int>());
    }

private:
    static constexpr unsigned MaxThreads = 256;

    void AddThreads(unsigned Helpers, const std::vector<int>& Cores)
    {
        while (FThreads < Helpers && FThreads < MaxThreads) {
            try {
                const int Core = Cores.empty() ? -1 : Cores[FThreads + 1];
                std::thread(&TPool::Serve, this, Core).detach();
                ++FThreads;
            } catch (const std::system_error&) {
                break; // no more threads to be had: the ones there share the work
            }
        }
    }

    // A pool thread: joins each job posted while it has room for one more, until the
    // process ends.
    void Serve(int Core)
    {
        // Speed: see StartThreads; without it, the system places the thread.
        if (Core >= 0)
            KeepToCore(Core);
        // The thread's heap is made at its first allocation: now, not within a job, where
        // mapping it would hold up the other threads' page faults. (Through a volatile
        // pointer, so that the pair is not left out as unused.)
        void* volatile First = std::malloc(1);
        std::free(First);
        std::uint64_t LastJob = 0; // the generation of the last job this thread joined
        std::unique_lock<std::mutex> Lock(FLock);
        ++FReady;
        FDone.notify_all();
        for (;;) {
            FWake.wait(Lock, [&] { return FGeneration != LastJob && FJobOpen && FJoined < FWanted; });
            LastJob = FGeneration;
            ++FJoined;
            ++FActive;
            const std::function<void(std::size_t)>& Work = *FWork;
            const std::size_t Count = FCount;
            Lock.unlock();
            RunItems(FNext, Count, Work, FFailure, FFailureLock);
            Lock.lock();
            if (--FActive == 0)
                FDone.notify_all();
        }
    }

    std::mutex FLock;
    std::condition_variable FWake, FDone;
    unsigned FThreads = 0;
    unsigned FReady = 0; // threads that have started and made their heaps
    bool FBusy = false;
    bool FJobOpen = false; // whether threads may still join the job posted last
    std::uint64_t FGeneration = 0;
    const std::function<void(std::size_t)>* FWork = nullptr;
    std::size_t FCount = 0;
    std::atomic<std::size_t> FNext {0};
    unsigned FWanted = 0, FJoined = 0, FActive = 0; // pool threads the job takes, has taken, has at work
    std::exception_ptr FFailure;
    std::mutex FFailureLock;
};

} // namespace

void RunParallel(std::size_t Count, unsigned Threads, const std::function<void(std::size_t)>& Work)
{
    const std::size_t N = std::min<std::size_t>(Threads ? Threads : 1, Count);
    if (N <= 1) {
        for (std::size_t I = 0; I < Count; ++I)
            Work(I);
        return;
    }
    if (TPool::Get().Run(Count, static_cast<unsigned>(N - 1), Work))
        return;
    std::atomic<std::size_t> Next {0};
    std::exception_ptr Failure;
    std::mutex FailureLock;
    auto Worker = [&] { RunItems(Next, Count, Work, Failure, FailureLock); };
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

void StartThreads(unsigned Threads, bool OnePerCore)
{
    if (Threads <= 1)
        return;
    const std::vector<int> Cores = OnePerCore ? AllowedCores() : std::vector<int>();
    TPool::Get().Start(Threads - 1, Cores);
    if (Cores.size() >= Threads)
        KeepToCore(Cores[0]);
}

unsigned HardwareThreads() noexcept
{
    // The cores this process may run on (taskset, a container's set), else the machine's.
    static const unsigned Count = [] {
        const std::size_t Allowed = AllowedCores().size();
        return Allowed ? static_cast<unsigned>(Allowed) : std::max(1u, std::thread::hardware_concurrency());
    }();
    return Count;
}

} // namespace lf
