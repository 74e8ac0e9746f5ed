// The URL list: the one store of the URLs the program holds, a row each.
#pragma once

#include "rows/LinkRules.h"
#include "extract/FoundURLs.h"
#include "platform/FileBlock.h"
#include "platform/ListItems.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lf {

// One row: host part, directory part and file name, kept as the full URL once with
// the lengths of its first two parts, so that the parts joined are the text itself.
// The top bit of the host length marks the row as selected, which keeps a row at
// 40 bytes besides its text.
class TURLRow {
public:
    static constexpr std::uint32_t MaxPartLen = 0x7FFFFFFF;

    TURLRow(std::string Text, std::uint32_t HostLen, std::uint32_t DirLen)
        : FText(std::move(Text))
        , FHostLen(HostLen)
        , FDirLen(DirLen)
    {
    }
    std::string_view Host() const noexcept { return std::string_view(FText).substr(0, HostLen()); }
    std::string_view Dir() const noexcept { return std::string_view(FText).substr(HostLen(), FDirLen); }
    std::string_view FileName() const noexcept { return std::string_view(FText).substr(HostLen() + FDirLen); }
    // Column 0 the host part, 1 the directory part, 2 the file name.
    std::string_view Cell(int Column) const noexcept
    {
        return Column == 0 ? Host() : Column == 1 ? Dir() : FileName();
    }
    // Host part, directory part and file name joined.
    const std::string& FullURL() const noexcept { return FText; }
    // 1 with a host part, 0 without.
    int ImageIndex() const noexcept { return HostLen() > 0 ? 1 : 0; }
    bool Selected() const noexcept { return (FHostLen & SelectedBit) != 0; }

private:
    friend class TURLList;
    static constexpr std::uint32_t SelectedBit = 0x80000000;

    std::uint32_t HostLen() const noexcept { return FHostLen & MaxPartLen; }
    void SetSelected(bool Value) noexcept
    {
        FHostLen = Value ? FHostLen | SelectedBit : FHostLen & MaxPartLen;
    }

    std::string FText;
    std::uint32_t FHostLen;
    std::uint32_t FDirLen;
};

// The rows in display order, with their selection and the focused row.
class TURLList : public TListItems {
public:
    enum TColumn { colHost = 0, colDir = 1, colFileName = 2 };

    explicit TURLList(TLinkRules Rules = TLinkRules::Classic) noexcept
        : FRules(Rules)
    {
    }

    // The rules of the rows added from now on and of the sorts; rows already in the
    // list stay as they were made.
    TLinkRules Rules() const noexcept { return FRules; }
    void SetRules(TLinkRules Value) noexcept { FRules = Value; }

    // Appends URL as a row and returns it, or null when the rules reject it. A URL whose
    // directory part and file name are both empty gets the directory part "/".
    // Classic: the URL is folded to lower case (ASCII letters); one holding "mailto:",
    // "news:" or "#" is rejected. Web: the URL keeps its case; it is rejected when it is
    // empty, when its scheme is other than http, https, ftp or file (one without a
    // scheme is a relative row), or when a row of the same text is in the list already.
    const TURLRow* AddURL(std::string_view URL);
    // AddURL for each URL in turn, the rows worked out on up to Threads threads; the
    // rows take over the texts of URLs.
    void AddURLs(std::vector<std::string>&& URLs, unsigned Threads);
    // AddURL under the list's rules for each found URL in turn, the rows worked out on
    // up to Threads threads.
    void AddURLs(TFoundURLs&& Found, unsigned Threads);
    // The rows that AddURLs of Found would give an empty list under the web rules,
    // sorted by host part ascending as Sort would, as lines of host part, directory part
    // and file name separated by TABs, handed to Write in blocks, without making a list:
    // for printing them. The lines are made on up to Threads threads.
    static void WriteSortedWebRows(
        TFoundURLs&& Found, unsigned Threads, const std::function<void(std::string_view Lines)>& Write);
    // The rows that AddURL of URL(0) to URL(Count - 1) in turn would give an empty list
    // under the classic rules, sorted by host part ascending as Sort would when Sorted
    // (else in the order added), as lines of host part, directory part and file name
    // separated by TABs, handed to Write in blocks, without making a list: for printing
    // them. URL is called from up to Threads threads at once.
    // With FoldInPlace, the rows are folded in the URLs' own memory, which they are
    // then no more: FoldInPlace(I) is where URL(I) stands, with a byte to spare after it.
    static void WriteClassicRows(std::size_t Count, const std::function<std::string_view(std::size_t)>& URL,
        bool Sorted, unsigned Threads, const std::function<void(std::string_view Lines)>& Write,
        const std::function<char*(std::size_t)>& FoldInPlace = nullptr);
    // AddURL under the classic rules for URL(0) to URL(Count - 1) in turn, as one batch,
    // the rows worked out on up to Threads threads. The list's rules must be classic.
    void AddClassicURLs(
        std::size_t Count, const std::function<std::string_view(std::size_t)>& URL, unsigned Threads);
    // Whether the web rules take a URL of this scheme: http, https, ftp, file, or none.
    static bool WebSchemeAccepted(std::string_view URL) noexcept;

    std::size_t Count() const noexcept override { return FRows.size(); }
    const TURLRow& Row(std::size_t Index) const noexcept { return FRows[Index]; }
    const std::vector<TURLRow>& Rows() const noexcept { return FRows; }
    void Reserve(std::size_t N) { FRows.reserve(N); }

    // Removes one row; the rows after it move up.
    void Delete(std::size_t Index);
    // Removes every selected row, as a walk from the last row to the first that
    // deletes each selected row would; returns how many went.
    std::size_t DeleteSelected();
    // Removes all rows.
    void Clear() noexcept;

    // The keys of the given column compared byte by byte: -1, 0 or 1.
    static int Compare(const TURLRow& A, const TURLRow& B, int Column) noexcept;
    // The same under the given rules: the web rules compare without regard to the case
    // of ASCII letters first, and byte by byte only between keys that are equal so.
    static int Compare(const TURLRow& A, const TURLRow& B, int Column, TLinkRules Rules) noexcept;

    // Orders the rows by the column's key as Compare does under the list's rules; rows
    // with equal keys keep their order. Selection and focus stay with their rows.
    void Sort(int Column, bool Ascending);

    // The view's side.
    std::string_view Cell(std::size_t Item, int Column) const noexcept override
    {
        return FRows[Item].Cell(Column);
    }
    int ImageIndex(std::size_t Item) const noexcept override { return FRows[Item].ImageIndex(); }
    bool Selected(std::size_t Item) const noexcept override { return FRows[Item].Selected(); }
    void SetSelected(std::size_t Item, bool Value) noexcept override;
    std::size_t SelCount() const noexcept override { return FSelCount; }
    void SelectOnly(std::size_t First, std::size_t Last) noexcept override;
    // The first selected row in display order, or npos.
    std::size_t FirstSelected() const noexcept;
    std::size_t ItemFocused() const noexcept override { return FFocused; }
    void SetItemFocused(std::size_t Item) noexcept override { FFocused = Item < FRows.size() ? Item : npos; }

    // Counts the changes of the rows themselves (added, deleted, reordered), not of the
    // selection, so that a holder can tell whether the rows differ from a saved state.
    std::uint64_t ChangeCount() const noexcept { return FChanges; }

private:
    // The row AddURL would append for URL, before the test for repeats; false when the
    // rules reject the URL.
    static bool MakeRow(std::string Text, TLinkRules Rules, std::vector<TURLRow>& Rows);
    // Found worked out for the web rules: each URL's shape and whether it becomes a row,
    // repeats within Found left out.
    struct TShape;
    class TShapes;
    // With Hosts, each piece's distinct host parts too.
    static TShapes WebShapes(TFoundURLs& Found, unsigned Threads, bool Hosts);
    // The classic rows of URL(0) to URL(Count - 1), made in pieces on threads: each
    // piece's folded texts in one block.
    struct TClassicRow {
        const char* Data;
        std::uint32_t Length;
        std::uint32_t HostLen;
        std::uint32_t DirLen;
        std::uint32_t HostHash;
    };
    // A row for each URL, null Data for those the rules reject; Kept counts the rows
    // of each piece of ClassicPiece URLs.
    static constexpr std::size_t ClassicPiece = 1 << 12;
    struct TClassicRows {
        std::vector<std::unique_ptr<char[]>> Blocks;
        std::unique_ptr<TClassicRow[]> Rows; // not cleared first: the threads that fill it touch its pages
        std::vector<std::size_t> Kept;
    };
    static TClassicRows ClassicRows(std::size_t Count,
        const std::function<std::string_view(std::size_t)>& URL, unsigned Threads,
        const std::function<char*(std::size_t)>& FoldInPlace = nullptr);

    // The index of the rows by their text, for the web rules' test for repeats: an
    // open-addressing table of 32-bit hashes and row numbers, kept in step by Sort and
    // the deletions. It holds the rows before FIndexed; rows added under the classic
    // rules are indexed when the web rules next add one.
    static std::uint32_t HashOf(std::string_view Text) noexcept;
    static std::uint32_t HashOf(std::string_view Text, bool Slash) noexcept;
    // Indexes the rows not indexed yet.
    void IndexUpToDate();
    // Room for Rows rows without growing.
    void IndexReserve(std::size_t Rows);
    void IndexResize(std::size_t Slots);
    // Indexes row FIndexed, whose text has the given hash.
    void IndexNext(std::uint32_t Hash);
    bool IndexHas(std::uint32_t Hash, std::string_view Text) const noexcept;
    // Renumbers the indexed rows after they moved: NewPlace[old row] is the new row, or
    // UINT32_MAX when it was deleted; Rows rows are left.
    void IndexRenumber(const std::vector<std::uint32_t>& NewPlace, std::size_t Rows);
    void IndexDrop() noexcept;

    std::vector<TURLRow> FRows;
    std::size_t FSelCount = 0;
    std::size_t FFocused = npos;
    std::uint64_t FChanges = 0;
    TLinkRules FRules;
    std::vector<std::uint64_t> FIndex; // 0 free, else hash << 32 | (row + 1)
    std::size_t FIndexed = 0; // rows 0 to FIndexed - 1 are in the index
};

// The sort state of the list and its three column headers. Before the first sort
// no header carries a marker; afterwards the sort column's header ends in "+"
// (ascending) or "-" (descending).
class TSortState {
public:
    static const char* ColumnName(int Column) noexcept;

    int SortColumn() const noexcept { return FSortColumn; }
    bool SortAscending() const noexcept { return FSortAscending; }
    void SetSortAscending(bool Value) noexcept { FSortAscending = Value; }
    const std::string& Caption(int Column) const noexcept { return FCaptions[Column]; }

    // A click on a column's header: the same column turns the direction round,
    // another one becomes the sort column with the direction kept.
    void ColumnClick(int Column);
    // Sorted by host part, ascending, with only the first header marked.
    void Reset();

private:
    void Mark(int Column);

    int FSortColumn = 0;
    bool FSortAscending = true;
    std::array<std::string, 3> FCaptions {ColumnName(0), ColumnName(1), ColumnName(2)};
};

} // namespace lf
