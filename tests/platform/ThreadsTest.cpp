#include "platform/Threads.h"
#include "platform/SortOnThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

using namespace lf;

namespace {

// The cores the calling thread may run on.
std::vector<int> CoresOfThisThread()
{
    cpu_set_t Set;
    CPU_ZERO(&Set);
    std::vector<int> Cores;
    if (::pthread_getaffinity_np(::pthread_self(), sizeof Set, &Set) == 0)
        for (int C = 0; C < CPU_SETSIZE; ++C)
            if (CPU_ISSET(C, &Set))
                Cores.push_back(C);
    return Cores;
}

std::size_t CoresOfProcess()
{
    cpu_set_t Set;
    return ::sched_getaffinity(0, sizeof Set, &Set) == 0 ? static_cast<std::size_t>(CPU_COUNT(&Set)) : 0;
}

// Starts 3 threads one a core and has each run an item: 0 when they ran on 3 cores, each
// kept to its own.
int RunStartedOnePerCore()
{
    StartThreads(3, true);
    std::mutex Lock;
    std::map<std::thread::id, std::vector<int>> Seen;
    std::atomic<int> Waiting {3};
    RunParallel(3, 3, [&](std::size_t) {
        // Each item waits for the others a while, so that all three threads take one.
        --Waiting;
        for (int I = 0; I < 2000 && Waiting > 0; ++I)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        const std::lock_guard<std::mutex> Hold(Lock);
        Seen[std::this_thread::get_id()] = CoresOfThisThread();
    });
    std::vector<int> Cores;
    for (const auto& [Id, Of] : Seen) {
        if (Of.size() != 1)
            return 2; // a thread that may run on more than one core
        Cores.push_back(Of[0]);
    }
    std::sort(Cores.begin(), Cores.end());
    if (Seen.size() != 3 || std::adjacent_find(Cores.begin(), Cores.end()) != Cores.end())
        return 3; // two threads on one core, or a thread that took no item
    return 0;
}

// Keeps the process to its first two cores, then tells whether HardwareThreads counts two.
int HardwareThreadsOnTwoCores()
{
    cpu_set_t Set;
    if (::sched_getaffinity(0, sizeof Set, &Set) != 0)
        return 2;
    cpu_set_t Two;
    CPU_ZERO(&Two);
    for (int C = 0, Kept = 0; C < CPU_SETSIZE && Kept < 2; ++C)
        if (CPU_ISSET(C, &Set)) {
            CPU_SET(C, &Two);
            ++Kept;
        }
    if (::sched_setaffinity(0, sizeof Two, &Two) != 0)
        return 2;
    return HardwareThreads() == 2 ? 0 : 1;
}

// The order of std::stable_sort, equal keys in their first order, for sizes around the
// run boundaries and thread counts that do not divide them.
TEST(SortOnThreads, GivesTheOrderOfAStableSort)
{
    std::mt19937 Random(3);
    for (const std::size_t N : {0, 1, 8191, 8192, 8193, 100000}) {
        for (const unsigned Threads : {1u, 2u, 3u, 7u, 16u}) {
            std::vector<std::pair<int, std::size_t>> Items(N);
            for (std::size_t I = 0; I < N; ++I)
                Items[I] = {static_cast<int>(Random() % 500), I}; // many equal keys
            const auto KeyLess = [](const auto& A, const auto& B) { return A.first < B.first; };
            auto Expected = Items;
            std::stable_sort(Expected.begin(), Expected.end(), KeyLess);
            SortOnThreads(Items.begin(), Items.end(), KeyLess, Threads);
            EXPECT_EQ(Items, Expected) << N << " items on " << Threads << " threads";
        }
    }
}

} // namespace

TEST(Threads, EveryItemRunsOnceAndAFailureComesBack)
{
    for (const unsigned Threads : {1u, 3u, 8u}) {
        std::vector<std::atomic<int>> Runs(1000);
        RunParallel(Runs.size(), Threads, [&](std::size_t I) { ++Runs[I]; });
        for (std::size_t I = 0; I < Runs.size(); ++I)
            ASSERT_EQ(Runs[I], 1) << "item " << I << " on " << Threads << " threads";
        EXPECT_THROW(RunParallel(50, Threads,
                         [](std::size_t I) {
                             if (I == 17)
                                 throw std::runtime_error("item 17");
                         }),
            std::runtime_error)
            << Threads << " threads";
    }
}

// In a process of its own, so that the pool's threads are all new.
TEST(Threads, StartedOnePerCoreEachThreadKeepsToACoreOfItsOwn)
{
    if (CoresOfProcess() < 3)
        GTEST_SKIP() << "fewer than 3 cores to run on";
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(std::exit(RunStartedOnePerCore()), ::testing::ExitedWithCode(0), "");
}

TEST(Threads, StartedWithoutCoresTheCallerMayRunAnywhereItMayNow)
{
    const std::vector<int> Before = CoresOfThisThread();
    StartThreads(3, false);
    EXPECT_EQ(CoresOfThisThread(), Before);
    std::atomic<int> Sum {0};
    RunParallel(100, 3, [&](std::size_t I) { Sum += static_cast<int>(I); });
    EXPECT_EQ(Sum, 4950);
}

// A process kept to some cores (taskset, a container) runs as many threads as it has cores.
TEST(Threads, HardwareThreadsAreTheCoresTheProcessMayRunOn)
{
    if (CoresOfProcess() < 3)
        GTEST_SKIP() << "fewer than 3 cores to run on";
    // First: the child process that runs the statement runs this test up to it again, and
    // the count is worked out once.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(std::exit(HardwareThreadsOnTwoCores()), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(HardwareThreads(), CoresOfProcess());
}
