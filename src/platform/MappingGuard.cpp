#include "MappingGuard.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace lf::detail {

namespace {

// A fixed table, so that the handler reads it without locks or allocation; a program maps
// a few files at once at the most.
struct TWatched {
    std::atomic<char*> Begin {nullptr};
    std::atomic<std::size_t> Size {0};
    std::atomic<bool> Faulted {false};
};
constexpr int Slots = 32;
TWatched Watched[Slots];
struct sigaction Previous { };

// On a fault inside a watched mapping, the rest of it from the faulting page on becomes
// zero pages (mmap is a plain system call, safe in a handler on Linux), and the read that
// faulted is done again and reads zeros. Any other SIGBUS ends the program as before.
void OnBusError(int Signal, siginfo_t* Info, void* Context)
{
    char* const Address = static_cast<char*>(Info->si_addr);
    const auto PageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (TWatched& W : Watched) {
        char* const Begin = W.Begin.load(std::memory_order_acquire);
        const std::size_t Size = W.Size.load(std::memory_order_acquire);
        if (!Begin || Address < Begin || Address >= Begin + Size)
            continue;
        char* const Page = Address - reinterpret_cast<std::uintptr_t>(Address) % PageSize;
        const std::size_t Rest = static_cast<std::size_t>(Begin + Size - Page);
        if (::mmap(Page, Rest, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED) {
            W.Faulted.store(true, std::memory_order_release);
            return;
        }
        break;
    }
    // Not ours: what would have happened without us.
    ::sigaction(SIGBUS, &Previous, nullptr);
    if (Previous.sa_flags & SA_SIGINFO) {
        if (Previous.sa_sigaction)
            Previous.sa_sigaction(Signal, Info, Context);
    } else if (Previous.sa_handler != SIG_DFL && Previous.sa_handler != SIG_IGN) {
        Previous.sa_handler(Signal);
    }
    // With the default action back, the faulting read runs again and ends the program.
}

void InstallHandler()
{
    struct sigaction Action { };
    Action.sa_sigaction = OnBusError;
    Action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&Action.sa_mask);
    ::sigaction(SIGBUS, &Action, &Previous);
}

} // namespace

int WatchMapping(void* Begin, std::size_t Size) noexcept
{
    static std::once_flag Installed;
    std::call_once(Installed, InstallHandler);
    static std::mutex Lock;
    const std::lock_guard<std::mutex> Guard(Lock);
    for (int S = 0; S < Slots; ++S) {
        if (Watched[S].Begin.load(std::memory_order_relaxed) != nullptr)
            continue;
        Watched[S].Size.store(Size, std::memory_order_relaxed);
        Watched[S].Faulted.store(false, std::memory_order_relaxed);
        Watched[S].Begin.store(static_cast<char*>(Begin), std::memory_order_release);
        return S;
    }
    return -1;
}

bool MappingFaulted(int Slot) noexcept
{
    return Slot >= 0 && Watched[Slot].Faulted.load(std::memory_order_acquire);
}

void UnwatchMapping(int Slot) noexcept
{
    if (Slot >= 0)
        Watched[Slot].Begin.store(nullptr, std::memory_order_release);
}

} // namespace lf::detail
