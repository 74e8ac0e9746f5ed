#include "FileBlock.h"

#include "Classes.h"
#include "MappingGuard.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lf {

namespace {

long long ChangeTime(const struct stat& St) noexcept
{
    return static_cast<long long>(St.st_mtim.tv_sec) * 1000000000LL + St.st_mtim.tv_nsec;
}

constexpr std::size_t HugePage = std::size_t(2) << 20;

std::size_t RoundUp(std::size_t N, std::size_t To)
{
    return (N + To - 1) / To * To;
}

// Advises the kernel (madvise's Advice) on the whole pages of Page bytes within
// [Data, Data + Size), the part's first and last page left out when cut.
void AdviseWholePages(void* Data, std::size_t Size, std::size_t Page, int Advice) noexcept
{
    char* const Begin = static_cast<char*>(Data);
    const auto Address = reinterpret_cast<std::uintptr_t>(Begin);
    const std::size_t Skip = RoundUp(Address, Page) - Address;
    if (Size <= Skip)
        return;
    const std::size_t Whole = (Size - Skip) / Page * Page;
    if (Whole > 0)
        ::madvise(Begin + Skip, Whole, Advice);
}

// Anonymous memory of Size bytes (a multiple of HugePage) starting on a huge-page boundary,
// so that the kernel can back it with 2 MiB pages: first-touch faults on 4 KiB pages cost
// more than reading the document does. Reserve bytes of address space are claimed (without
// memory behind them) so that the block can grow in place. Null when the system refuses.
struct TBlock {
    char* Base = nullptr;
    std::size_t Reserved = 0;
};

TBlock ReserveBlock(std::size_t Reserve)
{
    Reserve = RoundUp(Reserve ? Reserve : HugePage, HugePage);
    const std::size_t Span = Reserve + HugePage;
    void* Raw
        = ::mmap(nullptr, Span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (Raw == MAP_FAILED)
        return {};
    auto* Start = static_cast<char*>(Raw);
    const auto Address = reinterpret_cast<std::uintptr_t>(Start);
    char* const Aligned = Start + (RoundUp(Address, HugePage) - Address);
    if (Aligned > Start)
        ::munmap(Start, static_cast<std::size_t>(Aligned - Start));
    char* End = Aligned + Reserve;
    if (Start + Span > End)
        ::munmap(End, static_cast<std::size_t>(Start + Span - End));
    ::madvise(Aligned, Reserve, MADV_HUGEPAGE);
    return {Aligned, Reserve};
}

// Reads Fd to its end into Block from offset Used on, growing the block when it fills up.
// False on a read error or when memory runs out.
bool ReadToEnd(int Fd, TBlock& Block, std::size_t& Used)
{
    for (;;) {
        if (Used == Block.Reserved) {
            const std::size_t Grown = Block.Reserved * 2;
            void* Moved = ::mremap(Block.Base, Block.Reserved, Grown, MREMAP_MAYMOVE);
            if (Moved == MAP_FAILED)
                return false;
            Block.Base = static_cast<char*>(Moved);
            Block.Reserved = Grown;
            ::madvise(Block.Base, Block.Reserved, MADV_HUGEPAGE);
        }
        const std::size_t Want = std::min<std::size_t>(Block.Reserved - Used, std::size_t(1) << 30);
        const ssize_t Got = ::read(Fd, Block.Base + Used, Want);
        if (Got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (Got == 0)
            return true;
        Used += static_cast<std::size_t>(Got);
    }
}

} // namespace

TFileBlock TFileBlock::Read(const std::string& FileName)
{
    return Read(FileName, true);
}

TFileBlock TFileBlock::Read(const std::string& FileName, bool Populate)
{
    const bool Stdin = FileName.empty() || FileName == "-";
    int Fd = 0;
    if (!Stdin) {
        Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (Fd < 0)
            throw EFOpenError(FileName);
    }
    struct FdCloser {
        int Fd;
        bool Own;
        ~FdCloser()
        {
            if (Own)
                ::close(Fd);
        }
    } Closer {Fd, !Stdin};

    struct stat St { };
    if (::fstat(Fd, &St) != 0 || S_ISDIR(St.st_mode))
        throw EFOpenError(FileName);

    TFileBlock Result;
    // A regular file is mapped with its pages populated at once: measured on a 50 MB page,
    // that costs a tenth of what reading it into fresh memory does (even on huge pages),
    // since nothing is copied or cleared. A file that another program shortens while it is
    // mapped would fault on the lost pages; the mapping is watched for that (reading the
    // file instead would double the time), and CheckUnchanged tells.
    if (S_ISREG(St.st_mode) && St.st_size > 0) {
        off_t Offset = Stdin ? ::lseek(Fd, 0, SEEK_CUR) : 0; // standard input may be partly read
        if (Offset < 0)
            Offset = 0;
        const std::size_t Size = static_cast<std::size_t>(St.st_size);
        if (static_cast<std::size_t>(Offset) >= Size)
            return Result;
        void* Map = ::mmap(nullptr, Size, PROT_READ, MAP_PRIVATE | (Populate ? MAP_POPULATE : 0), Fd, 0);
        if (Map != MAP_FAILED) {
            Result.Mapping = Map;
            Result.MappingSize = Size;
            Result.FileMapped = true;
            Result.Data = static_cast<char*>(Map) + Offset;
            Result.Size = Size - static_cast<std::size_t>(Offset);
            Result.WatchSlot = detail::WatchMapping(Map, Size);
            Result.FileFd = ::fcntl(Fd, F_DUPFD_CLOEXEC, 0);
            Result.MappedSize = static_cast<long long>(St.st_size);
            Result.MappedTime = ChangeTime(St);
            Result.FileName = Stdin ? std::string("-") : FileName;
            return Result;
        }
    }

    // Pipes, terminals, files that report no size and files that cannot be mapped are read
    // in large steps into a block that grows as it fills.
    TBlock Block = ReserveBlock(std::size_t(8) << 20);
    if (!Block.Base)
        throw EFOpenError(FileName);
    std::size_t Used = 0;
    const bool Ok = ReadToEnd(Fd, Block, Used);
    Result.Mapping = Block.Base;
    Result.MappingSize = Block.Reserved;
    if (!Ok)
        throw EFOpenError(FileName); // Result releases the block
    if (Used == 0) {
        Result.Release();
        return Result;
    }
    Result.Data = Block.Base;
    Result.Size = Used;
    return Result;
}

TFileBlock::TFileBlock(TFileBlock&& Other) noexcept
    : Data(std::exchange(Other.Data, nullptr))
    , Size(std::exchange(Other.Size, 0))
    , Mapping(std::exchange(Other.Mapping, nullptr))
    , MappingSize(std::exchange(Other.MappingSize, 0))
    , Discarded(std::exchange(Other.Discarded, 0))
    , FileMapped(std::exchange(Other.FileMapped, false))
    , FileFd(std::exchange(Other.FileFd, -1))
    , MappedSize(Other.MappedSize)
    , MappedTime(Other.MappedTime)
    , WatchSlot(std::exchange(Other.WatchSlot, -1))
    , FileName(std::move(Other.FileName))
{
}

TFileBlock& TFileBlock::operator=(TFileBlock&& Other) noexcept
{
    if (this != &Other) {
        Release();
        Data = std::exchange(Other.Data, nullptr);
        Size = std::exchange(Other.Size, 0);
        Mapping = std::exchange(Other.Mapping, nullptr);
        MappingSize = std::exchange(Other.MappingSize, 0);
        Discarded = std::exchange(Other.Discarded, 0);
        FileMapped = std::exchange(Other.FileMapped, false);
        FileFd = std::exchange(Other.FileFd, -1);
        MappedSize = Other.MappedSize;
        MappedTime = Other.MappedTime;
        WatchSlot = std::exchange(Other.WatchSlot, -1);
        FileName = std::move(Other.FileName);
    }
    return *this;
}

TFileBlock::~TFileBlock()
{
    Release();
}

void TFileBlock::Discard(std::size_t Bytes) noexcept
{
    if (!Mapping)
        return;
    static const auto PageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t Start = static_cast<std::size_t>(Data - static_cast<char*>(Mapping));
    const std::size_t End = (Start + std::min(Bytes, Size)) / PageSize * PageSize;
    if (End <= Discarded)
        return;
    // A file's pages are read again should anyone look; anonymous ones come back as zeros.
    ::madvise(static_cast<char*>(Mapping) + Discarded, End - Discarded, MADV_DONTNEED);
    Discarded = End;
}

void TFileBlock::DiscardRange(std::size_t From, std::size_t To) const noexcept
{
    if (Mapping && From < To && To <= Size)
        DiscardPages(Data + From, To - From);
}

void TFileBlock::Populate(std::size_t From, std::size_t To) const noexcept
{
#if defined(MADV_POPULATE_READ)
    static const auto PageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (!Mapping || From >= To || To > Size)
        return;
    char* const First = Data + From - reinterpret_cast<std::uintptr_t>(Data + From) % PageSize;
    ::madvise(
        First, static_cast<std::size_t>(Data + To - First), MADV_POPULATE_READ); // else faults read them
#else
    (void)From;
    (void)To;
#endif
}

void TFileBlock::CheckUnchanged() const
{
    if (!FileMapped)
        return;
    struct stat St { };
    const bool Same = !detail::MappingFaulted(WatchSlot) && FileFd >= 0 && ::fstat(FileFd, &St) == 0
        && static_cast<long long>(St.st_size) == MappedSize && ChangeTime(St) == MappedTime;
    if (!Same)
        throw EReadError(FileName + " changed while it was read");
}

void TFileBlock::Release() noexcept
{
    detail::UnwatchMapping(WatchSlot);
    WatchSlot = -1;
    if (FileFd >= 0)
        ::close(FileFd);
    FileFd = -1;
    if (Mapping)
        ::munmap(Mapping, MappingSize);
    Mapping = nullptr;
    MappingSize = 0;
    Discarded = 0;
    FileMapped = false;
    Data = nullptr;
    Size = 0;
}

TPageBlock TPageBlock::Claim(std::size_t Size)
{
    TPageBlock Result;
    Size = std::max<std::size_t>(Size, 1);
    if (Size >= HugePage) {
        // On whole huge pages: a block the kernel places at any page would leave its first
        // and last few megabytes to small pages, each first touched in a fault of its own.
        const TBlock Block = ReserveBlock(Size);
        if (!Block.Base)
            throw std::bad_alloc();
        Result.FData = Block.Base;
        Result.FSize = Block.Reserved;
        return Result;
    }
    void* Map
        = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (Map == MAP_FAILED)
        throw std::bad_alloc();
    Result.FData = static_cast<char*>(Map);
    Result.FSize = Size;
    return Result;
}

TPageBlock::TPageBlock(TPageBlock&& Other) noexcept
    : FData(std::exchange(Other.FData, nullptr))
    , FSize(std::exchange(Other.FSize, 0))
{
}

TPageBlock& TPageBlock::operator=(TPageBlock&& Other) noexcept
{
    if (this != &Other) {
        if (FData)
            ::munmap(FData, FSize);
        FData = std::exchange(Other.FData, nullptr);
        FSize = std::exchange(Other.FSize, 0);
    }
    return *this;
}

TPageBlock::~TPageBlock()
{
    if (FData)
        ::munmap(FData, FSize);
}

void AdviseHugePages(void* Data, std::size_t Size) noexcept
{
    AdviseWholePages(Data, Size, HugePage, MADV_HUGEPAGE);
}

void DiscardPages(void* Data, std::size_t Size) noexcept
{
    static const auto PageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    AdviseWholePages(Data, Size, PageSize, MADV_DONTNEED);
}

} // namespace lf
