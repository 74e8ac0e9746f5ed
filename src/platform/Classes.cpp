#include "Classes.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lf {

EFOpenError::EFOpenError(const std::string& FileName)
    : EStreamError("Cannot open file " + FileName)
{
}
EFCreateError::EFCreateError(const std::string& FileName)
    : EStreamError("Cannot create file " + FileName)
{
}
EStringListError::EStringListError(std::int64_t Index)
    : Exception("List index out of bounds (" + std::to_string(Index) + ")")
{
}

// ---- TComponent

TComponent::TComponent(TComponent* AOwner)
    : FOwner(AOwner)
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
    case TSeekOrigin::soBeginning:
        Base = 0;
        break;
    case TSeekOrigin::soCurrent:
        Base = static_cast<std::int64_t>(FPosition);
        break;
    case TSeekOrigin::soEnd:
        Base = Size;
        break;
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
            throw EReadError("Stream read error: " + std::generic_category().message(errno));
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

std::int64_t THandleStream::Remaining()
{
    struct stat St { };
    if (::fstat(FHandle, &St) != 0 || !S_ISREG(St.st_mode))
        return -1;
    const off_t Pos = ::lseek(FHandle, 0, SEEK_CUR);
    return Pos < 0 ? -1 : std::max<std::int64_t>(0, St.st_size - Pos);
}

std::int64_t THandleStream::Seek(std::int64_t Offset, TSeekOrigin Origin)
{
    const int Whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET
        : Origin == TSeekOrigin::soCurrent                ? SEEK_CUR
                                                          : SEEK_END;
    return ::lseek(FHandle, Offset, Whence);
}

TFileStream::TFileStream(const std::string& FileName)
    : THandleStream(-1)
{
    FHandle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (FHandle < 0)
        throw EFOpenError(FileName);
    struct stat St { };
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

TStringList::TStore::~TStore()
{
    std::free(Data);
}

void TStringList::TStore::Reserve(std::size_t NewCapacity)
{
    NewCapacity += Slack;
    if (NewCapacity <= Capacity)
        return;
    NewCapacity = std::max(NewCapacity, Capacity + Capacity / 2);
    // No zero-filling: a large document is read straight into the block.
    char* P = static_cast<char*>(std::realloc(Data, NewCapacity));
    if (!P)
        throw std::bad_alloc();
    Data = P;
    Capacity = NewCapacity;
}

std::size_t TStringList::TStore::Store(std::string_view S)
{
    if (Data && S.data() >= Data && S.data() < Data + Capacity) {
        const std::string Copy(S); // a line of this block: the block may move
        return Store(Copy);
    }
    Reserve(Size + S.size() + 1);
    const std::size_t Offset = Size;
    if (!S.empty())
        std::memcpy(Data + Offset, S.data(), S.size());
    Data[Offset + S.size()] = 0;
    Size += S.size() + 1;
    return Offset;
}

TStringList::TStringList(std::initializer_list<std::string_view> Lines)
{
    for (std::string_view S : Lines)
        Add(S);
}

TStringList::TStringList(const TStringList& Other)
    : TObject()
    , FStore(Other.FStore)
{
}

TStringList::~TStringList() = default;

std::shared_ptr<TStringList::TStore> TStringList::CopyOf(const TStore& Source)
{
    auto Copy = std::make_shared<TStore>();
    std::size_t Size = 0;
    for (const TEntry& E : Source.Entries)
        Size += E.Length + 1;
    Copy->Reserve(Size + 1);
    Copy->Entries.reserve(Source.Entries.size());
    for (const TEntry& E : Source.Entries)
        Copy->Entries.push_back({Copy->Store(std::string_view(Source.Data + E.Offset, E.Length)), E.Length});
    return Copy;
}

TStringList::TStore& TStringList::Own()
{
    if (!FStore)
        FStore = std::make_shared<TStore>();
    else if (FStore.use_count() > 1)
        FStore = CopyOf(*FStore);
    return *FStore;
}

void TStringList::CheckIndex(std::int64_t Index, bool AllowEnd) const
{
    const auto N = static_cast<std::int64_t>(Count());
    if (Index < 0 || Index > N || (Index == N && !AllowEnd))
        throw EStringListError(Index);
}

void TStringList::Compact()
{
    // Lines replaced or deleted leave their bytes behind; drop them when they dominate.
    if (FStore->Garbage >= (1u << 16) && FStore->Garbage >= FStore->Size / 2)
        FStore = CopyOf(*FStore);
}

std::string_view TStringList::Strings(std::int64_t Index) const
{
    CheckIndex(Index, false);
    return (*this)[static_cast<std::size_t>(Index)];
}

void TStringList::Put(std::int64_t Index, std::string_view S)
{
    CheckIndex(Index, false);
    TStore& St = Own();
    TEntry& E = St.Entries[static_cast<std::size_t>(Index)];
    const std::size_t Old = E.Length + 1;
    E = {St.Store(S), S.size()};
    St.Garbage += Old;
    Compact();
    Changed();
}

std::size_t TStringList::Add(std::string_view S)
{
    TStore& St = Own();
    St.Entries.push_back({St.Store(S), S.size()});
    Changed();
    return St.Entries.size() - 1;
}

void TStringList::Insert(std::int64_t Index, std::string_view S)
{
    CheckIndex(Index, true);
    TStore& St = Own();
    const std::size_t Offset = St.Store(S);
    St.Entries.insert(St.Entries.begin() + Index, TEntry {Offset, S.size()});
    Changed();
}

void TStringList::Delete(std::int64_t Index)
{
    CheckIndex(Index, false);
    TStore& St = Own();
    St.Garbage += St.Entries[static_cast<std::size_t>(Index)].Length + 1;
    St.Entries.erase(St.Entries.begin() + Index);
    Compact();
    Changed();
}

void TStringList::Clear()
{
    FStore.reset();
    Changed();
}

void TStringList::Assign(const TStringList& Source)
{
    if (&Source == this)
        return;
    FStore = Source.FStore;
    Changed();
}

std::string TStringList::Text() const
{
    std::size_t Size = 0;
    for (std::size_t I = 0; I < Count(); ++I)
        Size += (*this)[I].size() + 2;
    std::string R;
    R.reserve(Size);
    for (std::size_t I = 0; I < Count(); ++I) {
        R += (*this)[I];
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
        const __m128i Hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(V, Cr), _mm_cmpeq_epi8(V, Lf)), _mm_cmpeq_epi8(V, Nul));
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

} // namespace

void TStringList::TStore::SplitInPlace(std::size_t N)
{
    // The text ends at its first NUL byte.
    if (const void* Z = std::memchr(Data, 0, N))
        N = static_cast<std::size_t>(static_cast<const char*>(Z) - Data);
    Reserve(N + 1);
    // One entry a line: count the line feeds first (CR-only text grows as it goes).
    Entries.reserve(Entries.size() + static_cast<std::size_t>(std::count(Data, Data + N, '\n')) + 1);
    char* const Base = Data;
    const char* const End = Base + N;
    char* P = Base;
    while (P < End) {
        char* B = const_cast<char*>(FindBreak(P, End));
        Entries.push_back({static_cast<std::size_t>(P - Base), static_cast<std::size_t>(B - P)});
        if (B == End)
            break;
        const bool CarriageReturn = *B == '\r';
        *B = 0; // the line's NUL takes the place of its break
        P = B + 1;
        if (CarriageReturn && P < End && *P == '\n')
            ++P;
    }
    Base[N] = 0;
    Size = N + 1;
}

void TStringList::SetText(std::string_view Text)
{
    auto St = std::make_shared<TStore>();
    St->Reserve(Text.size() + 1);
    if (!Text.empty())
        std::memcpy(St->Data, Text.data(), Text.size());
    St->SplitInPlace(Text.size());
    FStore = std::move(St);
    Changed();
}

void TStringList::LoadFromStream(TStream& Stream)
{
    // Read the whole text into a new block, stopping at a NUL byte, then split it
    // where it lies. A stream that fails leaves the list as it was.
    auto St = std::make_shared<TStore>();
    constexpr std::size_t BlockSize = 1 << 20;
    const std::int64_t Hint = Stream.Remaining();
    St->Reserve((Hint > 0 ? static_cast<std::size_t>(Hint) : BlockSize) + 1);
    std::size_t Size = 0;
    for (;;) {
        // A block filled as foreseen is grown only when the stream has more.
        char Probe[4096];
        const std::size_t Room = St->Capacity - Size - 1 - TStore::Slack;
        char* const Into = Room ? St->Data + Size : Probe;
        const std::size_t Want = Room ? std::min(BlockSize, Room) : sizeof Probe;
        const std::size_t N = Stream.Read(Into, Want);
        if (Into == Probe && N > 0) {
            St->Reserve(Size + N + BlockSize + 1);
            std::memcpy(St->Data + Size, Probe, N);
        }
        const bool Nul = std::memchr(St->Data + Size, 0, N) != nullptr;
        Size += N;
        if (Nul || N < Want)
            break;
    }
    St->SplitInPlace(Size);
    FStore = std::move(St);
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
    for (std::size_t I = 0; I < Count(); ++I) {
        Block += (*this)[I];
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
