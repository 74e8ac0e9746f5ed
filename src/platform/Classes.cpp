#include "Classes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lf {

EFOpenError::EFOpenError(const std::string& FileName) : EStreamError("Cannot open file " + FileName) {}
EFCreateError::EFCreateError(const std::string& FileName) : EStreamError("Cannot create file " + FileName) {}
EStringListError::EStringListError(std::int64_t Index)
    : Exception("List index out of bounds (" + std::to_string(Index) + ")")
{
}

// ---- TComponent

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner)
{
    if (FOwner) {
        FOwner->FComponents.push_back(this);
        FOwner->Notification(this, TOperation::opInsert);
    }
}

TComponent::~TComponent()
{
    while (!FComponents.empty())
        delete FComponents.back(); // each one removes itself from this list
    if (FOwner)
        FOwner->RemoveComponent(this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation)
{
    // The components of one owner hear of each other's insertion and removal.
    for (std::size_t I = FComponents.size(); I-- > 0;)
        if (FComponents[I] != AComponent)
            FComponents[I]->Notification(AComponent, Operation);
}

void TComponent::RemoveComponent(TComponent* AComponent)
{
    Notification(AComponent, TOperation::opRemove);
    FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), AComponent), FComponents.end());
    AComponent->FOwner = nullptr;
}

// ---- streams

void TStream::WriteBuffer(const void* Buffer, std::size_t Count)
{
    if (Write(Buffer, Count) != Count)
        throw EWriteError("Stream write error");
}

std::size_t TStringStream::Read(void* Buffer, std::size_t Count)
{
    const std::size_t N = std::min(Count, FData.size() - FPosition);
    std::memcpy(Buffer, FData.data() + FPosition, N);
    FPosition += N;
    return N;
}

std::size_t TStringStream::Write(const void* Buffer, std::size_t Count)
{
    const char* P = static_cast<const char*>(Buffer);
    if (FPosition == FData.size())
        FData.append(P, Count);
    else {
        if (FPosition + Count > FData.size())
            FData.resize(FPosition + Count);
        std::memcpy(FData.data() + FPosition, P, Count);
    }
    FPosition += Count;
    return Count;
}

std::int64_t TStringStream::Seek(std::int64_t Offset, TSeekOrigin Origin)
{
    const auto Size = static_cast<std::int64_t>(FData.size());
    std::int64_t Base = 0;
    switch (Origin) {
    case TSeekOrigin::soBeginning: Base = 0; break;
    case TSeekOrigin::soCurrent: Base = static_cast<std::int64_t>(FPosition); break;
    case TSeekOrigin::soEnd: Base = Size; break;
    }
    const std::int64_t P = std::clamp<std::int64_t>(Base + Offset, 0, Size);
    FPosition = static_cast<std::size_t>(P);
    return P;
}

std::size_t THandleStream::Read(void* Buffer, std::size_t Count)
{
    // Deliver the full amount unless the data ends: pipes hand out less per call.
    char* P = static_cast<char*>(Buffer);
    std::size_t Done = 0;
    while (Done < Count) {
        const ssize_t N = ::read(FHandle, P + Done, Count - Done);
        if (N > 0)
            Done += static_cast<std::size_t>(N);
        else if (N == 0)
            break;
        else if (errno != EINTR)
            throw EReadError(std::string("Stream read error: ") + std::strerror(errno));
    }
    return Done;
}

std::size_t THandleStream::Write(const void* Buffer, std::size_t Count)
{
    const char* P = static_cast<const char*>(Buffer);
    std::size_t Done = 0;
    while (Done < Count) {
        const ssize_t N = ::write(FHandle, P + Done, Count - Done);
        if (N > 0)
            Done += static_cast<std::size_t>(N);
        else if (N < 0 && errno != EINTR)
            break;
    }
    return Done;
}

std::int64_t THandleStream::Seek(std::int64_t Offset, TSeekOrigin Origin)
{
    const int Whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : Origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    return ::lseek(FHandle, Offset, Whence);
}

TFileStream::TFileStream(const std::string& FileName) : THandleStream(-1)
{
    FHandle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (FHandle < 0)
        throw EFOpenError(FileName);
    struct stat St {};
    if (::fstat(FHandle, &St) != 0 || S_ISDIR(St.st_mode)) {
        ::close(FHandle);
        throw EFOpenError(FileName);
    }
}

TFileStream::~TFileStream()
{
    ::close(FHandle);
}

// ---- TStringList

void TStringList::CheckIndex(std::int64_t Index, bool AllowEnd) const
{
    const auto N = static_cast<std::int64_t>(FList.size());
    if (Index < 0 || Index > N || (Index == N && !AllowEnd))
        throw EStringListError(Index);
}

const std::string& TStringList::Strings(std::int64_t Index) const
{
    CheckIndex(Index, false);
    return FList[static_cast<std::size_t>(Index)];
}

void TStringList::Put(std::int64_t Index, std::string S)
{
    CheckIndex(Index, false);
    FList[static_cast<std::size_t>(Index)] = std::move(S);
    Changed();
}

std::size_t TStringList::Add(std::string S)
{
    FList.push_back(std::move(S));
    Changed();
    return FList.size() - 1;
}

void TStringList::Insert(std::int64_t Index, std::string S)
{
    CheckIndex(Index, true);
    FList.insert(FList.begin() + Index, std::move(S));
    Changed();
}

void TStringList::Delete(std::int64_t Index)
{
    CheckIndex(Index, false);
    FList.erase(FList.begin() + Index);
    Changed();
}

void TStringList::Clear()
{
    FList.clear();
    Changed();
}

void TStringList::Assign(const TStringList& Source)
{
    if (&Source != this) {
        FList = Source.FList;
        Changed();
    }
}

std::string TStringList::Text() const
{
    std::size_t Size = 0;
    for (const std::string& S : FList)
        Size += S.size() + 2;
    std::string R;
    R.reserve(Size);
    for (const std::string& S : FList) {
        R += S;
        R += "\r\n";
    }
    return R;
}

namespace {

// First CR, LF or NUL in [P, End), or End.
const char* FindBreak(const char* P, const char* End) noexcept
{
#if defined(__SSE2__)
    const __m128i Cr = _mm_set1_epi8('\r'), Lf = _mm_set1_epi8('\n'), Nul = _mm_setzero_si128();
    while (End - P >= 16) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        const __m128i Hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(V, Cr), _mm_cmpeq_epi8(V, Lf)),
                                         _mm_cmpeq_epi8(V, Nul));
        const int Mask = _mm_movemask_epi8(Hit);
        if (Mask != 0)
            return P + __builtin_ctz(static_cast<unsigned>(Mask));
        P += 16;
    }
#endif
    while (P < End && *P != '\r' && *P != '\n' && *P != '\0')
        ++P;
    return P;
}

// Splits text fed in pieces into lines, carrying a partial line and a CR across pieces.
class TLineSplitter {
public:
    explicit TLineSplitter(std::vector<std::string>& Lines) : FLines(Lines) {}

    // Returns false once a NUL byte has ended the text.
    bool Feed(const char* P, std::size_t N)
    {
        const char* End = P + N;
        if (FAfterCR && P < End) {
            FAfterCR = false;
            if (*P == '\n')
                ++P;
        }
        while (P < End) {
            const char* B = FindBreak(P, End);
            if (B == End) {
                FPartial.append(P, B);
                return true;
            }
            if (*B == '\0') {
                FPartial.append(P, B);
                Finish();
                return false;
            }
            if (FPartial.empty())
                FLines.emplace_back(P, B);
            else {
                FPartial.append(P, B);
                FLines.push_back(std::move(FPartial));
                FPartial.clear();
            }
            P = B + 1;
            if (*B == '\r') {
                if (P == End)
                    FAfterCR = true;
                else if (*P == '\n')
                    ++P;
            }
        }
        return true;
    }

    void Finish()
    {
        if (!FPartial.empty())
            FLines.push_back(std::move(FPartial));
        FPartial.clear();
    }

private:
    std::vector<std::string>& FLines;
    std::string FPartial;
    bool FAfterCR = false;
};

} // namespace

void TStringList::SetText(std::string_view Text)
{
    FList.clear();
    TLineSplitter Splitter(FList);
    if (Splitter.Feed(Text.data(), Text.size()))
        Splitter.Finish();
    Changed();
}

void TStringList::LoadFromStream(TStream& Stream)
{
    std::vector<std::string> Lines;
    TLineSplitter Splitter(Lines);
    constexpr std::size_t BlockSize = 1 << 20;
    std::unique_ptr<char[]> Block(new char[BlockSize]);
    for (;;) {
        const std::size_t N = Stream.Read(Block.get(), BlockSize);
        if (!Splitter.Feed(Block.get(), N))
            break;
        if (N < BlockSize) {
            Splitter.Finish();
            break;
        }
    }
    // Only a complete read replaces the lines: a failing stream leaves them as they were.
    FList = std::move(Lines);
    Changed();
}

void TStringList::LoadFromFile(const std::string& FileName)
{
    TFileStream Stream(FileName);
    LoadFromStream(Stream);
}

void TStringList::SaveToStream(TStream& Stream) const
{
    std::string Block;
    constexpr std::size_t BlockSize = 1 << 20;
    Block.reserve(BlockSize + 256);
    for (const std::string& S : FList) {
        Block += S;
        Block += "\r\n";
        if (Block.size() >= BlockSize) {
            Stream.WriteBuffer(Block.data(), Block.size());
            Block.clear();
        }
    }
    if (!Block.empty())
        Stream.WriteBuffer(Block.data(), Block.size());
}

} // namespace lf
