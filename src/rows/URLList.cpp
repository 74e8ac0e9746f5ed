#include "URLList.h"

#include "extract/FoundURLs.h"
#include "extract/Linkfold.h"
#include "platform/SortOnThreads.h"
#include "platform/Threads.h"
#include "rows/RowBatches.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace lf {

constexpr std::uint32_t Gone = UINT32_MAX; // the new place of a deleted row

const TURLRow* TURLList::AddURL(std::string_view URL)
{
    if (FRules == TLinkRules::Classic) {
        if (!MakeRow(std::string(URL), FRules, FRows))
            return nullptr;
        ++FChanges;
        return &FRows.back();
    }
    IndexUpToDate();
    if (!MakeRow(std::string(URL), FRules, FRows))
        return nullptr;
    const std::string_view Text = FRows.back().FullURL();
    const std::uint32_t Hash = HashOf(Text);
    if (IndexFind(Hash, Text) != npos) {
        FRows.pop_back();
        return nullptr;
    }
    IndexNext(Hash);
    ++FChanges;
    return &FRows.back();
}

void TURLList::AddURLs(TFoundURLs&& Found, unsigned Threads)
{
    if (FRules == TLinkRules::Classic) {
        AddClassicURLs(
            Found.Count(), [&Found](std::size_t I) { return Found.URL(I); }, Threads);
        Found = TFoundURLs();
        return;
    }
    TWebRows Rows = WebRows(Found, Threads, false);
    const std::size_t N = Rows.Count;
    auto LinkText = [&Rows, &Texts = Found.LinkTexts()](std::size_t I) {
        const std::uint32_t K = Rows.LinkText.empty() ? TWebRows::NoText : Rows.LinkText[I];
        return K == TWebRows::NoText ? std::string_view() : Texts.At(K);
    };
    if (!FRows.empty()) {
        IndexUpToDate();
        for (std::size_t I = 0; I < N; ++I) {
            TWebRow& S = Rows[I];
            if (!S.IsRow)
                continue;
            const std::string_view URL = Found.URL(I);
            const std::size_t Row
                = S.Slash ? IndexFind(S.Hash, std::string(URL) + '/') : IndexFind(S.Hash, URL);
            if (Row != npos) {
                S.IsRow = false;
                FRows[Row].FillLinkText(LinkText(I)); // a row without a text takes the first that comes
            }
        }
    }
    constexpr std::size_t Chunk = 1 << 14;
    const std::size_t Chunks = (N + Chunk - 1) / Chunk;
    std::vector<std::vector<TURLRow>> Made(Chunks);
    RunParallel(Chunks, Threads, [&](std::size_t C) {
        const std::size_t End = std::min(N, (C + 1) * Chunk);
        for (std::size_t I = C * Chunk; I < End; ++I) {
            const TWebRow& S = Rows[I];
            if (!S.IsRow)
                continue;
            const std::string_view URL = Found.URL(I);
            const std::string_view Shown = LinkText(I);
            TRowText Text;
            char* P = Text.Claim(URL.size() + S.Slash + Shown.size());
            std::memcpy(P, URL.data(), URL.size());
            if (S.Slash)
                P[URL.size()] = '/';
            if (!Shown.empty())
                std::memcpy(P + URL.size() + S.Slash, Shown.data(), Shown.size());
            Made[C].emplace_back(
                std::move(Text), S.HostLen, S.DirLen, static_cast<std::uint32_t>(Shown.size()));
        }
    });
    Found = TFoundURLs();
    ++FChanges;
    std::size_t Total = FRows.size();
    for (const auto& M : Made)
        Total += M.size();
    FRows.reserve(Total);
    // The index follows when it holds every row so far; else the next web add builds it.
    const bool Indexing = FIndexed == FRows.size();
    if (Indexing)
        IndexReserve(Total);
    for (std::size_t C = 0; C < Chunks; ++C) {
        std::size_t Row = 0;
        const std::size_t End = std::min(N, (C + 1) * Chunk);
        for (std::size_t I = C * Chunk; I < End; ++I) {
            if (!Rows[I].IsRow)
                continue;
            FRows.push_back(std::move(Made[C][Row++]));
            if (Indexing)
                IndexNext(Rows[I].Hash);
        }
        Made[C] = std::vector<TURLRow>();
    }
}

void TURLList::AddClassicURLs(std::size_t Count, const std::function<std::string_view(std::size_t)>& URL,
    unsigned Threads, const std::function<std::size_t(std::size_t)>& TextOwner,
    const std::function<void(std::size_t)>& ReadUpTo)
{
    const TClassicRows Made = ClassicRows(Count, URL, Threads, nullptr, TextOwner);
    // Where each chunk's rows go.
    const std::size_t Chunks = Made.ChunkRows.size();
    std::vector<std::size_t> At(Chunks + 1);
    At[0] = FRows.size();
    for (std::size_t C = 0; C < Chunks; ++C)
        At[C + 1] = At[C] + Made.ChunkRows[C];
    auto AddChunk = [&](std::size_t C) {
        const std::size_t End = std::min(Count, (C + 1) * TClassicRows::Chunk);
        std::size_t To = At[C];
        // Rows of one text, which repeats of a URL make, share it: the rows made lately
        // are noted by their texts' places, which equal rows have in common.
        constexpr std::size_t Recent = 64;
        std::array<std::pair<const char*, std::size_t>, Recent> Latest {};
        for (std::size_t I = C * TClassicRows::Chunk; I < End; ++I) {
            const TClassicRow& R = Made.Rows[TextOwner ? TextOwner(I) : I];
            if (!R.Data)
                continue;
            auto& Slot = Latest[(reinterpret_cast<std::uintptr_t>(R.Data) >> 4) % Recent];
            if (Slot.first == R.Data)
                FRows[To] = FRows[Slot.second];
            else {
                FRows[To] = TURLRow(TRowText(std::string_view(R.Data, R.Length), true), R.HostLen, R.DirLen);
                Slot = {R.Data, To};
            }
            ++To;
        }
    };
    // The rows in groups of chunks, the URLs before each group given back as it is done:
    // the rows of a page dense with links then never stand beside all its URLs. Reserved
    // memory takes none until the rows are written.
    FRows.reserve(At[Chunks]);
    constexpr std::size_t GroupChunks = 32;
    for (std::size_t G = 0; G < Chunks; G += GroupChunks) {
        const std::size_t GroupEnd = std::min(Chunks, G + GroupChunks);
        FRows.resize(At[GroupEnd], TURLRow(TRowText(), 0, 0));
        RunParallel(GroupEnd - G, Threads, [&](std::size_t K) { AddChunk(G + K); });
        if (ReadUpTo)
            ReadUpTo(std::min(Count, GroupEnd * TClassicRows::Chunk));
    }
    ++FChanges;
}

void TURLList::AddClassicURLs(TLabelledURLs& Found, unsigned Threads)
{
    AddClassicURLs(
        Found.Count(), [&Found](std::size_t I) { return Found.URL(I); }, Threads,
        [&Found](std::size_t I) { return Found.TextOwner(I); },
        [&Found](std::size_t End) { Found.GiveBackItems(End); });
}

// ---- the index of the rows by their text

void TURLList::IndexUpToDate()
{
    if (FIndexed == FRows.size())
        return;
    IndexReserve(FRows.size());
    while (FIndexed < FRows.size())
        IndexNext(HashOf(FRows[FIndexed].FullURL()));
}

void TURLList::IndexReserve(std::size_t Rows)
{
    std::size_t Slots = 16;
    while (Slots < 2 * Rows)
        Slots <<= 1;
    if (Slots > FIndex.size())
        IndexResize(Slots);
}

void TURLList::IndexResize(std::size_t Slots)
{
    std::vector<std::uint64_t> Old(Slots, 0);
    Old.swap(FIndex);
    const std::size_t Mask = Slots - 1;
    for (const std::uint64_t Slot : Old) {
        if (Slot == 0)
            continue;
        std::size_t At = static_cast<std::size_t>(Slot >> 32) & Mask;
        while (FIndex[At] != 0)
            At = (At + 1) & Mask;
        FIndex[At] = Slot;
    }
}

void TURLList::IndexNext(std::uint32_t Hash)
{
    // At most half the slots in use keeps the probe runs short.
    if (2 * (FIndexed + 1) > FIndex.size())
        IndexResize(std::max<std::size_t>(16, 2 * FIndex.size()));
    const std::size_t Mask = FIndex.size() - 1;
    std::size_t At = Hash & Mask;
    while (FIndex[At] != 0)
        At = (At + 1) & Mask;
    FIndex[At] = (std::uint64_t(Hash) << 32) | (FIndexed + 1);
    ++FIndexed;
}

std::size_t TURLList::IndexFind(std::uint32_t Hash, std::string_view Text) const noexcept
{
    if (FIndex.empty())
        return npos;
    const std::size_t Mask = FIndex.size() - 1;
    for (std::size_t At = Hash & Mask;; At = (At + 1) & Mask) {
        const std::uint64_t Slot = FIndex[At];
        if (Slot == 0)
            return npos;
        const std::size_t Row = static_cast<std::uint32_t>(Slot) - 1;
        if (static_cast<std::uint32_t>(Slot >> 32) == Hash && FRows[Row].FullURL() == Text)
            return Row;
    }
}

void TURLList::IndexRenumber(const std::vector<std::uint32_t>& NewPlace, std::size_t Rows)
{
    if (FIndexed == 0)
        return;
    if (FIndexed != NewPlace.size()) {
        // Rows added under the classic rules are not indexed, and once the rows have
        // moved they no longer come after the indexed ones: index them all anew when
        // the web rules next need it.
        IndexDrop();
        return;
    }
    if (Rows == NewPlace.size()) {
        // The same rows in another order: the slots stay where their hashes put them.
        for (std::uint64_t& Slot : FIndex)
            if (Slot != 0)
                Slot = (Slot & ~std::uint64_t(UINT32_MAX))
                    | (NewPlace[static_cast<std::uint32_t>(Slot) - 1] + 1);
        return;
    }
    std::vector<std::uint64_t> Old;
    Old.swap(FIndex);
    FIndexed = 0;
    IndexReserve(Rows);
    const std::size_t Mask = FIndex.size() - 1;
    for (const std::uint64_t Slot : Old) {
        if (Slot == 0)
            continue;
        const std::uint32_t Place = NewPlace[static_cast<std::uint32_t>(Slot) - 1];
        if (Place == Gone)
            continue;
        std::size_t At = static_cast<std::size_t>(Slot >> 32) & Mask;
        while (FIndex[At] != 0)
            At = (At + 1) & Mask;
        FIndex[At] = (Slot & ~std::uint64_t(UINT32_MAX)) | (Place + 1);
    }
    FIndexed = Rows;
}

void TURLList::IndexDrop() noexcept
{
    FIndex = std::vector<std::uint64_t>();
    FIndexed = 0;
}

void TURLList::Delete(std::size_t Index)
{
    if (Index >= FRows.size())
        return;
    if (FRows[Index].Selected())
        --FSelCount;
    ++FChanges;
    FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(Index));
    if (FIndexed > 0) {
        std::vector<std::uint32_t> NewPlace(FRows.size() + 1);
        for (std::size_t I = 0; I < NewPlace.size(); ++I)
            NewPlace[I] = I < Index ? static_cast<std::uint32_t>(I)
                : I == Index        ? Gone
                                    : static_cast<std::uint32_t>(I - 1);
        IndexRenumber(NewPlace, FRows.size());
    }
    if (FFocused != npos && FFocused > Index)
        --FFocused;
    if (FFocused >= FRows.size())
        FFocused = FRows.empty() ? npos : FRows.size() - 1;
}

std::size_t TURLList::DeleteSelected()
{
    if (FSelCount == 0)
        return 0;
    // One pass that closes the gaps gives the rows that deleting them one by one
    // from the last to the first leaves, without moving the tail once per row.
    std::size_t Kept = 0;
    std::size_t Focused = npos;
    std::vector<std::uint32_t> NewPlace(FIndexed > 0 ? FRows.size() : 0);
    for (std::size_t I = 0; I < FRows.size(); ++I) {
        if (I == FFocused)
            Focused = Kept; // the focus goes to the row that takes the focused row's place
        if (FRows[I].Selected()) {
            if (!NewPlace.empty())
                NewPlace[I] = Gone;
            continue;
        }
        if (Kept != I)
            FRows[Kept] = std::move(FRows[I]);
        if (!NewPlace.empty())
            NewPlace[I] = static_cast<std::uint32_t>(Kept);
        ++Kept;
    }
    const std::size_t Deleted = FRows.size() - Kept;
    ++FChanges;
    FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(Kept), FRows.end());
    if (!NewPlace.empty())
        IndexRenumber(NewPlace, FRows.size());
    FSelCount = 0;
    FFocused = FRows.empty() ? npos : std::min(Focused, FRows.size() - 1);
    return Deleted;
}

void TURLList::Clear() noexcept
{
    if (!FRows.empty())
        ++FChanges;
    FRows.clear();
    FRows.shrink_to_fit();
    IndexDrop();
    FChecked.clear();
    FSelCount = 0;
    FFocused = npos;
}

const TLinkCheckResult* TURLList::CheckResult(std::size_t Item) const
{
    if (FChecked.empty())
        return nullptr;
    const auto Found = FChecked.find(FRows[Item].FullURL());
    return Found == FChecked.end() ? nullptr : &Found->second;
}

void TURLList::SetCheckResult(const std::string& URL, TLinkCheckResult Result)
{
    FChecked.insert_or_assign(URL, std::move(Result));
}

void TURLList::SetSelected(std::size_t Item, bool Value) noexcept
{
    TURLRow& Row = FRows[Item];
    if (Row.Selected() == Value)
        return;
    Row.SetSelected(Value);
    Value ? ++FSelCount : --FSelCount;
}

void TURLList::SelectOnly(std::size_t First, std::size_t Last) noexcept
{
    if (First > Last)
        std::swap(First, Last);
    if (FSelCount > 0)
        for (TURLRow& Row : FRows)
            Row.SetSelected(false);
    FSelCount = 0;
    if (First == npos || FRows.empty())
        return;
    Last = std::min(Last, FRows.size() - 1);
    for (std::size_t I = First; I <= Last; ++I)
        FRows[I].SetSelected(true);
    FSelCount = Last >= First ? Last - First + 1 : 0;
}

std::size_t TURLList::FirstSelected() const noexcept
{
    if (FSelCount == 0)
        return npos;
    for (std::size_t I = 0; I < FRows.size(); ++I)
        if (FRows[I].Selected())
            return I;
    return npos;
}

std::string_view TURLList::Cell(std::size_t Item, int Column) const noexcept
{
    if (Column <= colText)
        return RowKey(FRows[Item], Column);
    const TLinkCheckResult* Result = CheckResult(Item);
    if (!Result)
        return {};
    switch (Column) {
    case colType:
        return Result->Type;
    case colSize:
        FSizeText = Result->Size < 0 ? std::string() : ByteSizeText(Result->Size);
        return FSizeText;
    case colStatus:
        return Result->Status;
    default:
        return {};
    }
}

std::vector<const TLinkCheckResult*> TURLList::CheckResults() const
{
    const std::size_t N = FRows.size();
    std::vector<const TLinkCheckResult*> Results(N, nullptr);
    if (FChecked.empty())
        return Results;
    constexpr std::size_t Chunk = 1 << 14;
    RunParallel((N + Chunk - 1) / Chunk, HardwareThreads(), [&](std::size_t C) {
        const std::size_t End = std::min(N, (C + 1) * Chunk);
        for (std::size_t I = C * Chunk; I < End; ++I)
            Results[I] = CheckResult(I);
    });
    return Results;
}

namespace {

// Rows with a known size first, then those checked without one, then the unchecked.
int SizeRank(const TLinkCheckResult* Result) noexcept
{
    return !Result ? 2 : Result->Size < 0 ? 1 : 0;
}

} // namespace

int TURLList::CompareItems(std::size_t A, std::size_t B, int Column, bool Ascending) const
{
    const int Turn = Ascending ? 1 : -1;
    if (Column <= colText)
        return Turn * CompareKeys(RowKey(FRows[A], Column), RowKey(FRows[B], Column), FRules);
    const TLinkCheckResult* X = CheckResult(A);
    const TLinkCheckResult* Y = CheckResult(B);
    if (Column == colSize) {
        const int RankX = SizeRank(X), RankY = SizeRank(Y);
        if (RankX != RankY)
            return RankX < RankY ? -1 : 1;
        if (RankX > 0 || X->Size == Y->Size)
            return 0;
        return Turn * (X->Size < Y->Size ? -1 : 1);
    }
    if (!X || !Y)
        return X ? -1 : Y ? 1 : 0;
    return Turn
        * (Column == colType ? CompareKeys(X->Type, Y->Type, FRules)
                             : CompareKeys(X->Status, Y->Status, FRules));
}

void TURLList::Sort(int Column, bool Ascending)
{
    if (FRows.size() < 2 || Column < 0 || Column >= colCount)
        return;
    Reorder(Column == colSize ? SizeOrder(Ascending) : TextOrder(Column, Ascending));
}

std::vector<std::uint32_t> TURLList::SizeOrder(bool Ascending) const
{
    // The sizes sorted with the row as the second key, which keeps equal sizes in
    // their order; the rows without a size follow in theirs.
    const std::size_t N = FRows.size();
    const std::vector<const TLinkCheckResult*> Results = CheckResults();
    std::vector<std::pair<std::int64_t, std::uint32_t>> Sized;
    std::vector<std::uint32_t> Unsized[2];
    for (std::size_t I = 0; I < N; ++I) {
        const TLinkCheckResult* Result = Results[I];
        const int Rank = SizeRank(Result);
        if (Rank == 0)
            Sized.emplace_back(Ascending ? Result->Size : -Result->Size, static_cast<std::uint32_t>(I));
        else
            Unsized[Rank - 1].push_back(static_cast<std::uint32_t>(I));
    }
    std::sort(Sized.begin(), Sized.end());
    std::vector<std::uint32_t> Source;
    Source.reserve(N);
    for (const auto& S : Sized)
        Source.push_back(S.second);
    for (const auto& U : Unsized)
        Source.insert(Source.end(), U.begin(), U.end());
    return Source;
}

std::vector<std::uint32_t> TURLList::TextOrder(int Column, bool Ascending) const
{
    // Lists hold far fewer distinct hosts or folders than rows: sort the distinct keys
    // once, then lay the rows out key by key in their old order, which keeps the sort
    // stable and reads each row's text only once. Rows without a key go last.
    constexpr std::uint32_t NoKey = UINT32_MAX;
    const std::size_t N = FRows.size();
    const std::vector<const TLinkCheckResult*> Results
        = Column > colText ? CheckResults() : std::vector<const TLinkCheckResult*>();
    std::vector<std::string_view> Keys; // the distinct keys
    std::vector<std::uint32_t> KeyOf(N); // each row's key
    std::size_t Mask = 1;
    while (Mask < 2 * N)
        Mask <<= 1;
    std::vector<std::uint32_t> Table(Mask, UINT32_MAX);
    --Mask;
    const std::hash<std::string_view> Hash;
    for (std::size_t I = 0; I < N; ++I) {
        std::string_view Key;
        if (Column <= colText) {
            Key = RowKey(FRows[I], Column);
        } else if (const TLinkCheckResult* Result = Results[I]) {
            Key = Column == colType ? Result->Type : Result->Status;
        } else {
            KeyOf[I] = NoKey;
            continue;
        }
        std::size_t H = Hash(Key) & Mask;
        for (;; H = (H + 1) & Mask) {
            std::uint32_t& Slot = Table[H];
            if (Slot == UINT32_MAX) {
                Slot = static_cast<std::uint32_t>(Keys.size());
                Keys.push_back(Key);
                break;
            }
            if (Keys[Slot] == Key)
                break;
        }
        KeyOf[I] = Table[H];
    }
    Table = {};
    std::vector<std::uint32_t> Order(Keys.size());
    for (std::uint32_t K = 0; K < Order.size(); ++K)
        Order[K] = K;
    // A million distinct texts (the Text column) take most of a second on one core.
    SortOnThreads(
        Order.begin(), Order.end(),
        [&](std::uint32_t A, std::uint32_t B) {
            const int C = CompareKeys(Keys[A], Keys[B], FRules);
            return Ascending ? C < 0 : C > 0;
        },
        HardwareThreads());
    // Where each key's rows begin in the sorted list.
    std::vector<std::uint32_t> Start(Keys.size(), 0);
    for (std::uint32_t K : KeyOf)
        if (K != NoKey)
            ++Start[K];
    std::uint32_t Next = 0;
    for (std::uint32_t K : Order) {
        const std::uint32_t Count = Start[K];
        Start[K] = Next;
        Next += Count;
    }
    std::vector<std::uint32_t> Source(N);
    for (std::size_t I = 0; I < N; ++I)
        Source[KeyOf[I] == NoKey ? Next++ : Start[KeyOf[I]]++] = static_cast<std::uint32_t>(I);
    return Source;
}

void TURLList::Reorder(const std::vector<std::uint32_t>& Source)
{
    const std::size_t N = FRows.size();
    if (FIndexed > 0) {
        std::vector<std::uint32_t> NewPlace(N);
        for (std::size_t I = 0; I < N; ++I)
            NewPlace[Source[I]] = static_cast<std::uint32_t>(I);
        IndexRenumber(NewPlace, N);
    }
    if (FFocused != npos)
        for (std::size_t I = 0; I < N; ++I)
            if (Source[I] == FFocused) {
                FFocused = I;
                break;
            }
    bool Moved = false;
    for (std::size_t I = 0; I < N && !Moved; ++I)
        Moved = Source[I] != I;
    if (Moved)
        ++FChanges;
    // Move the rows along the cycles of the permutation, in place.
    std::vector<bool> Done(N, false);
    for (std::size_t I = 0; I < N; ++I) {
        if (Done[I] || Source[I] == I)
            continue;
        TURLRow Held = std::move(FRows[I]);
        std::size_t J = I;
        for (;;) {
            Done[J] = true;
            const std::size_t K = Source[J];
            if (K == I) {
                FRows[J] = std::move(Held);
                break;
            }
            FRows[J] = std::move(FRows[K]);
            J = K;
        }
    }
}

} // namespace lf
