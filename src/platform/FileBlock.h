// A whole file, or standard input, in one read-only block of memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lf {

// A whole file in one read-only block: mapped, or read into memory on huge pages.
class TFileBlock {
public:
    // "-" or empty reads standard input. Throws EFOpenError ("Cannot open file NAME") when the
    // file cannot be opened or read.
    static TFileBlock Read(const std::string& FileName);
    // The same; without Populate, the pages of a mapped file are read in as they are first
    // touched, or by Populate below, which threads may call at once for parts of a large
    // file: mapping a whole file's pages at once runs on one core.
    static TFileBlock Read(const std::string& FileName, bool Populate);
    // Reads in the pages of bytes From to To of View(), when they are not yet.
    void Populate(std::size_t From, std::size_t To) const noexcept;
    std::string_view View() const noexcept { return {Data, Size}; }
    // Gives the memory of the first Bytes bytes of View() back to the system, for a reader
    // that has copied them and reads them no more (a decoder), so that a document is not
    // held twice. The view still spans them, but what it then reads there is unspecified.
    void Discard(std::size_t Bytes) noexcept;
    // The same for the whole pages within bytes From to To of View(), for decoders that work
    // on parts at once; safe to call from several threads for parts that do not overlap.
    void DiscardRange(std::size_t From, std::size_t To) const noexcept;
    // Whether the block maps a file: its pages given back are then read from the file again
    // when touched, where those of a block read into memory come back as zeros.
    bool MapsFile() const noexcept { return FileMapped; }
    // Throws EReadError ("NAME changed while it was read") when the mapped file was shortened,
    // written or replaced in place since it was mapped: what was read from it is then not a
    // page that ever was. A read past a shortened file's end reads zeros (MappingGuard.h).
    void CheckUnchanged() const;

    TFileBlock() noexcept = default;
    TFileBlock(TFileBlock&& Other) noexcept;
    TFileBlock& operator=(TFileBlock&& Other) noexcept;
    TFileBlock(const TFileBlock&) = delete;
    TFileBlock& operator=(const TFileBlock&) = delete;
    ~TFileBlock();

private:
    void Release() noexcept;

    char* Data = nullptr;
    std::size_t Size = 0;
    void* Mapping = nullptr; // what munmap releases, null when nothing is held
    std::size_t MappingSize = 0;
    std::size_t Discarded = 0; // bytes from Mapping on already given back
    bool FileMapped = false;
    // For a mapped file: the file kept open, what it was when mapped, its watch slot.
    int FileFd = -1;
    long long MappedSize = 0;
    long long MappedTime = 0; // of the last change, in nanoseconds
    int WatchSlot = -1;
    std::string FileName;
};

// Anonymous memory claimed in one piece, whose pages are taken only as they are first
// written: for large output that threads fill at once, each faulting in its own part, where
// a std::string would be cleared on one thread first.
class TPageBlock {
public:
    // Size bytes (at least one page); throws std::bad_alloc when the system refuses.
    static TPageBlock Claim(std::size_t Size);
    char* Data() const noexcept { return FData; }
    std::size_t Size() const noexcept { return FSize; }

    TPageBlock() noexcept = default;
    TPageBlock(TPageBlock&& Other) noexcept;
    TPageBlock& operator=(TPageBlock&& Other) noexcept;
    TPageBlock(const TPageBlock&) = delete;
    TPageBlock& operator=(const TPageBlock&) = delete;
    ~TPageBlock();

private:
    char* FData = nullptr;
    std::size_t FSize = 0;
};

// Advises the kernel to back the 2 MiB-aligned part of [Data, Data + Size) with huge pages,
// before it is first written: for a large output buffer that is cheaper than 4 KiB faults.
void AdviseHugePages(void* Data, std::size_t Size) noexcept;

// Gives the memory of the whole pages inside [Data, Data + Size) back to the system, for a
// large buffer of one's own whose start is read no more: they read as zeros afterwards.
void DiscardPages(void* Data, std::size_t Size) noexcept;

} // namespace lf
