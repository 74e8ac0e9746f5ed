#include "URLList.h"

#include "extract/Linkfold.h"
#include "platform/SysUtils.h"
#include "platform/Threads.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace lf {

namespace {

char LowerASCII(char C) noexcept
{
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

// ASCII case-insensitive order of two texts, the other bytes compared as unsigned.
int CompareTextASCII(std::string_view A, std::string_view B) noexcept
{
    const std::size_t N = std::min(A.size(), B.size());
    for (std::size_t I = 0; I < N; ++I) {
        const auto X = static_cast<unsigned char>(LowerASCII(A[I]));
        const auto Y = static_cast<unsigned char>(LowerASCII(B[I]));
        if (X != Y)
            return X < Y ? -1 : 1;
    }
    return A.size() == B.size() ? 0 : A.size() < B.size() ? -1 : 1;
}

// Case-insensitive first; keys equal so are ordered byte by byte, so that the order is
// total and the same on every run.
int CompareWeb(std::string_view A, std::string_view B) noexcept
{
    const int C = CompareTextASCII(A, B);
    return C != 0 ? C : CompareStr(A, B);
}

bool IsAlpha(char C) noexcept
{
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

bool IsSchemeChar(char C) noexcept
{
    return IsAlpha(C) || (C >= '0' && C <= '9') || C == '+' || C == '-' || C == '.';
}

bool EqualsNoCase(std::string_view A, std::string_view B) noexcept
{
    return A.size() == B.size() && CompareTextASCII(A, B) == 0;
}

constexpr std::uint32_t Gone = UINT32_MAX;

} // namespace

bool TURLList::WebSchemeAccepted(std::string_view URL) noexcept
{
    if (URL.empty() || !IsAlpha(URL[0]))
        return true;
    std::size_t End = 1;
    while (End < URL.size() && IsSchemeChar(URL[End]))
        ++End;
    if (End == URL.size() || URL[End] != ':')
        return true; // no scheme: a relative URL
    const std::string_view Scheme = URL.substr(0, End);
    return EqualsNoCase(Scheme, "http") || EqualsNoCase(Scheme, "https") || EqualsNoCase(Scheme, "ftp")
        || EqualsNoCase(Scheme, "file");
}

bool TURLList::MakeRow(std::string Text, TLinkRules Rules, std::vector<TURLRow>& Rows)
{
    // Longer texts cannot be told apart from the selection mark; no page names one.
    if (Text.size() > TURLRow::MaxPartLen)
        return false;
    if (Rules == TLinkRules::Classic) {
        LowerCaseInPlace(Text);
        const std::string_view Folded(Text);
        if (Folded.find('#') != std::string_view::npos || Folded.find("mailto:") != std::string_view::npos
            || Folded.find("news:") != std::string_view::npos)
            return false;
    } else {
        // Tabs and line breaks are no part of a URL (its parser drops them too); kept,
        // they would split the row's line in a list file.
        if (Text.find_first_of("\t\n\r") != std::string::npos)
            Text.erase(std::remove_if(Text.begin(), Text.end(),
                           [](char C) { return C == '\t' || C == '\n' || C == '\r'; }),
                Text.end());
        // An empty text names nothing to download, even as a relative URL.
        if (Text.empty() || !WebSchemeAccepted(Text))
            return false;
    }
    TURLSplit S = SplitURLLengths(Text);
    if (S.DirLen == 0 && S.HostLen == Text.size()) {
        Text.push_back('/');
        S.DirLen = 1;
    }
    Rows.emplace_back(
        std::move(Text), static_cast<std::uint32_t>(S.HostLen), static_cast<std::uint32_t>(S.DirLen));
    return true;
}

const TURLRow* TURLList::AddURL(std::string_view URL)
{
    if (FRules == TLinkRules::Classic)
        return MakeRow(std::string(URL), FRules, FRows) ? &FRows.back() : nullptr;
    IndexUpToDate();
    if (!MakeRow(std::string(URL), FRules, FRows))
        return nullptr;
    const std::string& Text = FRows.back().FullURL();
    const std::uint32_t Hash = HashOf(Text);
    if (IndexHas(Hash, Text)) {
        FRows.pop_back();
        return nullptr;
    }
    IndexNext(Hash);
    return &FRows.back();
}

void TURLList::AddURLs(std::vector<std::string>&& URLs, unsigned Threads)
{
    constexpr std::size_t Piece = 1 << 14;
    const std::size_t Pieces = (URLs.size() + Piece - 1) / Piece;
    const bool Web = FRules == TLinkRules::Web;
    std::vector<std::vector<TURLRow>> Made(Pieces);
    std::vector<std::vector<std::uint32_t>> Hashes(Web ? Pieces : 0);
    RunParallel(Pieces, Threads, [&](std::size_t P) {
        const std::size_t End = std::min(URLs.size(), (P + 1) * Piece);
        Made[P].reserve(End - P * Piece);
        for (std::size_t I = P * Piece; I < End; ++I)
            MakeRow(std::move(URLs[I]), FRules, Made[P]);
        if (Web) {
            Hashes[P].reserve(Made[P].size());
            for (const TURLRow& Row : Made[P])
                Hashes[P].push_back(HashOf(Row.FullURL()));
        }
    });
    URLs = std::vector<std::string>();
    std::size_t Total = FRows.size();
    for (const auto& M : Made)
        Total += M.size();
    FRows.reserve(Total);
    if (Web) {
        IndexUpToDate();
        IndexReserve(Total);
    }
    for (std::size_t P = 0; P < Pieces; ++P) {
        std::vector<TURLRow>& M = Made[P];
        for (std::size_t I = 0; I < M.size(); ++I) {
            if (Web) {
                const std::uint32_t Hash = Hashes[P][I];
                if (IndexHas(Hash, M[I].FullURL()))
                    continue;
                FRows.push_back(std::move(M[I]));
                IndexNext(Hash);
            } else {
                FRows.push_back(std::move(M[I]));
            }
        }
        M = std::vector<TURLRow>();
        if (Web)
            Hashes[P] = std::vector<std::uint32_t>();
    }
}

// ---- the index of the rows by their text

std::uint32_t TURLList::HashOf(std::string_view Text) noexcept
{
    const std::uint64_t H = std::hash<std::string_view>()(Text);
    return static_cast<std::uint32_t>(H ^ (H >> 32));
}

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

bool TURLList::IndexHas(std::uint32_t Hash, std::string_view Text) const noexcept
{
    if (FIndex.empty())
        return false;
    const std::size_t Mask = FIndex.size() - 1;
    for (std::size_t At = Hash & Mask;; At = (At + 1) & Mask) {
        const std::uint64_t Slot = FIndex[At];
        if (Slot == 0)
            return false;
        if (static_cast<std::uint32_t>(Slot >> 32) == Hash
            && FRows[static_cast<std::uint32_t>(Slot) - 1].FullURL() == Text)
            return true;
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
    FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(Kept), FRows.end());
    if (!NewPlace.empty())
        IndexRenumber(NewPlace, FRows.size());
    FSelCount = 0;
    FFocused = FRows.empty() ? npos : std::min(Focused, FRows.size() - 1);
    return Deleted;
}

void TURLList::Clear() noexcept
{
    FRows.clear();
    FRows.shrink_to_fit();
    IndexDrop();
    FSelCount = 0;
    FFocused = npos;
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

int TURLList::Compare(const TURLRow& A, const TURLRow& B, int Column) noexcept
{
    return CompareStr(A.Cell(Column), B.Cell(Column));
}

int TURLList::Compare(const TURLRow& A, const TURLRow& B, int Column, TLinkRules Rules) noexcept
{
    return Rules == TLinkRules::Web ? CompareWeb(A.Cell(Column), B.Cell(Column)) : Compare(A, B, Column);
}

void TURLList::Sort(int Column, bool Ascending)
{
    // Lists hold far fewer distinct hosts or folders than rows: sort the distinct keys
    // once, then lay the rows out key by key in their old order, which keeps the sort
    // stable and reads each row's text only once.
    const std::size_t N = FRows.size();
    if (N < 2)
        return;
    std::vector<std::string_view> Keys; // the distinct keys
    std::vector<std::uint32_t> KeyOf(N); // each row's key
    std::size_t Mask = 1;
    while (Mask < 2 * N)
        Mask <<= 1;
    std::vector<std::uint32_t> Table(Mask, UINT32_MAX);
    --Mask;
    const std::hash<std::string_view> Hash;
    for (std::size_t I = 0; I < N; ++I) {
        const std::string_view Key = FRows[I].Cell(Column);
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
    const bool Web = FRules == TLinkRules::Web;
    std::sort(Order.begin(), Order.end(), [&](std::uint32_t A, std::uint32_t B) {
        const int C = Web ? CompareWeb(Keys[A], Keys[B]) : CompareStr(Keys[A], Keys[B]);
        return Ascending ? C < 0 : C > 0;
    });
    // Where each key's rows begin in the sorted list.
    std::vector<std::uint32_t> Start(Keys.size(), 0);
    for (std::uint32_t K : KeyOf)
        ++Start[K];
    std::uint32_t Next = 0;
    for (std::uint32_t K : Order) {
        const std::uint32_t Count = Start[K];
        Start[K] = Next;
        Next += Count;
    }
    Keys = {};
    Order = {};
    // Source[I]: the row that goes to place I.
    std::vector<std::uint32_t> Source(N);
    for (std::size_t I = 0; I < N; ++I)
        Source[Start[KeyOf[I]]++] = static_cast<std::uint32_t>(I);
    KeyOf = {};
    Start = {};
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

const char* TSortState::ColumnName(int Column) noexcept
{
    static const char* const Names[3] = {"Host", "Dir", "File name"};
    return Column >= 0 && Column < 3 ? Names[Column] : "";
}

void TSortState::Mark(int Column)
{
    FCaptions[Column] = std::string(ColumnName(Column)) + (FSortAscending ? "+" : "-");
}

void TSortState::ColumnClick(int Column)
{
    if (Column < 0 || Column > 2)
        return;
    FCaptions[FSortColumn] = ColumnName(FSortColumn);
    if (Column == FSortColumn)
        FSortAscending = !FSortAscending;
    else
        FSortColumn = Column;
    Mark(Column);
}

void TSortState::Reset()
{
    FCaptions[FSortColumn] = ColumnName(FSortColumn);
    FSortColumn = 0;
    FSortAscending = true;
    Mark(0);
}

} // namespace lf
