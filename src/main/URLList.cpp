#include "URLList.h"

#include "extract/Linkfold.h"
#include "platform/SysUtils.h"
#include "platform/Threads.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace lf {

bool TURLList::MakeRow(std::string Text, std::vector<TURLRow>& Rows)
{
    // Longer texts cannot be told apart from the selection mark; no page names one.
    if (Text.size() > TURLRow::MaxPartLen)
        return false;
    LowerCaseInPlace(Text);
    const std::string_view Folded(Text);
    if (Folded.find('#') != std::string_view::npos || Folded.find("mailto:") != std::string_view::npos
        || Folded.find("news:") != std::string_view::npos)
        return false;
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
    if (!MakeRow(std::string(URL), FRows))
        return nullptr;
    ++FChanges;
    return &FRows.back();
}

void TURLList::AddURLs(std::vector<std::string>&& URLs, unsigned Threads)
{
    constexpr std::size_t Piece = 1 << 14;
    const std::size_t Pieces = (URLs.size() + Piece - 1) / Piece;
    std::vector<std::vector<TURLRow>> Made(Pieces);
    RunParallel(Pieces, Threads, [&](std::size_t P) {
        const std::size_t End = std::min(URLs.size(), (P + 1) * Piece);
        Made[P].reserve(End - P * Piece);
        for (std::size_t I = P * Piece; I < End; ++I)
            MakeRow(std::move(URLs[I]), Made[P]);
    });
    URLs = std::vector<std::string>();
    ++FChanges;
    std::size_t Total = FRows.size();
    for (const auto& M : Made)
        Total += M.size();
    FRows.reserve(Total);
    for (auto& M : Made) {
        for (TURLRow& Row : M)
            FRows.push_back(std::move(Row));
        M = std::vector<TURLRow>();
    }
}

void TURLList::Delete(std::size_t Index)
{
    if (Index >= FRows.size())
        return;
    if (FRows[Index].Selected())
        --FSelCount;
    ++FChanges;
    FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(Index));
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
    for (std::size_t I = 0; I < FRows.size(); ++I) {
        if (I == FFocused)
            Focused = Kept; // the focus goes to the row that takes the focused row's place
        if (FRows[I].Selected())
            continue;
        if (Kept != I)
            FRows[Kept] = std::move(FRows[I]);
        ++Kept;
    }
    const std::size_t Deleted = FRows.size() - Kept;
    ++FChanges;
    FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(Kept), FRows.end());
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
    std::sort(Order.begin(), Order.end(), [&](std::uint32_t A, std::uint32_t B) {
        const int C = CompareStr(Keys[A], Keys[B]);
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
