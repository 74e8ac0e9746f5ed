// A session bus of the program's own, for the tests and benchmarks that start and stop
// services on it: they must never see the user's. The program runs itself again under
// dbus-run-session, which gives it a bus and ends that bus with it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace lf::test {

// Set in the run on the private bus, so that it does not start yet another.
constexpr const char* PrivateBusMark = "LINKFOLD_PRIVATE_BUS";

inline bool OnPrivateBus()
{
    const char* Mark = std::getenv(PrivateBusMark);
    return Mark && std::strcmp(Mark, "private") == 0;
}

// Runs this program again, with the same arguments, on a bus of its own. Returns only
// when that fails, with the exit status for main.
inline int RunOnPrivateBus(int argc, char** argv)
{
    std::string Self(4096, '\0');
    const ssize_t N = ::readlink("/proc/self/exe", Self.data(), Self.size() - 1);
    if (N <= 0) {
        std::perror("readlink /proc/self/exe");
        return 1;
    }
    Self.resize(static_cast<std::size_t>(N));
    ::setenv(PrivateBusMark, "private", 1);
    std::vector<char*> Args {const_cast<char*>("dbus-run-session"), const_cast<char*>("--"), Self.data()};
    for (int I = 1; I < argc; ++I)
        Args.push_back(argv[I]);
    Args.push_back(nullptr);
    ::execvp(Args[0], Args.data());
    std::perror("dbus-run-session");
    return 1;
}

} // namespace lf::test
