// A file-size limit for the process while the object lives, so that a write fails
// part-way through as it would on a full disk; the limit's signal is ignored meanwhile.
#pragma once

#include <csignal>

#include <sys/resource.h>

namespace lf::test {

class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t Bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit Limit = FOld;
        Limit.rlim_cur = Bytes;
        FSet = ::setrlimit(RLIMIT_FSIZE, &Limit) == 0;
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
    bool Set() const noexcept { return FSet; }

private:
    rlimit FOld {};
    void (*FOldHandler)(int) = nullptr;
    bool FSet = false;
};

} // namespace lf::test
