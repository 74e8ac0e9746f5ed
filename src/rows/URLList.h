// The URL list: the one store of the URLs the program holds, a row each.
#pragma once

#include "platform/ListItems.h"
#include "rows/LinkCheckResult.h"
#include "rows/LinkRules.h"
#include "rows/URLRow.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lf {

class TFoundURLs;
class TLabelledURLs;

// The rows in display order, with their selection and the focused row.
class TURLList : public TListItems {
public:
    // The three parts of the URL, the link's text, and what checking the URL found.
    enum TColumn {
        colHost = 0,
        colDir = 1,
        colFileName = 2,
        colText = 3,
        colType = 4,
        colSize = 5,
        colStatus = 6,
        colCount = 7
    };

    explicit TURLList(TLinkRules Rules = TLinkRules::Classic) noexcept
        : FRules(Rules)
    {
    }

    // The rules of the rows added from now on and of the sorts; rows already in the
    // list stay as they were made.
    TLinkRules Rules() const noexcept { return FRules; }
    void SetRules(TLinkRules Value) noexcept { FRules = Value; }

    // Appends the row that MakeRow makes of URL under the list's rules and returns it, or
    // null when the rules reject the URL or, under the web rules, when a row of the same
    // text is in the list already. The row has no link text.
    const TURLRow* AddURL(std::string_view URL);
    // AddURL under the list's rules for each found URL in turn, the rows worked out on
    // up to Threads threads. Under the web rules each row keeps the first link text of its
    // URLs, and a row already in the list without one takes the first that comes.
    void AddURLs(TFoundURLs&& Found, unsigned Threads);
    // AddURL under the classic rules for URL(0) to URL(Count - 1) in turn, as one batch,
    // the rows worked out on up to Threads threads. The list's rules must be classic.
    // TextOwner(I), when given, is a URL before I whose text URL(I) is (or I): its rows
    // are made once, and rows of one text share it. ReadUpTo(End), when given, tells that
    // URL(I) and TextOwner(I) are asked for no I below End any more.
    void AddClassicURLs(std::size_t Count, const std::function<std::string_view(std::size_t)>& URL,
        unsigned Threads, const std::function<std::size_t(std::size_t)>& TextOwner = nullptr,
        const std::function<void(std::size_t)>& ReadUpTo = nullptr);
    // The same for the URLs of a classic reading, each repeat's row of its first text,
    // the reading's items given back as their rows are made.
    void AddClassicURLs(TLabelledURLs& Found, unsigned Threads);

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

    // The keys of one of the row's own columns (host part to text) in the order
    // CompareKeys gives under Rules: -1, 0 or 1.
    static int Compare(
        const TURLRow& A, const TURLRow& B, int Column, TLinkRules Rules = TLinkRules::Classic) noexcept
    {
        return CompareKeys(RowKey(A, Column), RowKey(B, Column), Rules);
    }
    // The order of rows A and B by any column, as Sort gives it: the texts as Compare
    // orders them, sizes as numbers, turned round when descending; a row checked
    // without a size comes after those with one, and an unchecked row after every
    // checked one in the columns of the check, in either direction. -1, 0 or 1.
    int CompareItems(std::size_t A, std::size_t B, int Column, bool Ascending = true) const;

    // Orders the rows by the column as CompareItems does under the list's rules; rows
    // that compare equal keep their order. Selection and focus stay with their rows.
    void Sort(int Column, bool Ascending);

    // The view's side: the cells of every column; a size as ByteSizeText gives it.
    // A cell of the check's columns is empty while the row is unchecked; the view of
    // the size is good until the next call.
    std::string_view Cell(std::size_t Item, int Column) const noexcept override;
    int ImageIndex(std::size_t Item) const noexcept override { return FRows[Item].ImageIndex(); }
    bool Selected(std::size_t Item) const noexcept override { return FRows[Item].Selected(); }
    void SetSelected(std::size_t Item, bool Value) noexcept override;
    std::size_t SelCount() const noexcept override { return FSelCount; }
    void SelectOnly(std::size_t First, std::size_t Last) noexcept override;
    // The first selected row in display order, or npos.
    std::size_t FirstSelected() const noexcept;
    std::size_t ItemFocused() const noexcept override { return FFocused; }
    void SetItemFocused(std::size_t Item) noexcept override { FFocused = Item < FRows.size() ? Item : npos; }

    // What checking the URL of row Item found, or null while it is unchecked.
    const TLinkCheckResult* CheckResult(std::size_t Item) const;
    // Keeps what checking URL found, for the rows of that text; the results last until
    // Clear, so that a row deleted and added again shows what was found before.
    void SetCheckResult(const std::string& URL, TLinkCheckResult Result);

    // Counts the changes of the rows themselves (added, deleted, reordered), not of the
    // selection, so that a holder can tell whether the rows differ from a saved state.
    std::uint64_t ChangeCount() const noexcept { return FChanges; }

private:
    static std::string_view RowKey(const TURLRow& Row, int Column) noexcept
    {
        return Column == colText ? Row.LinkText() : Row.Cell(Column);
    }
    // CheckResult of every row, looked up on all cores: a million lookups by the row's
    // text take most of a sort by a column of the check when made one by one.
    std::vector<const TLinkCheckResult*> CheckResults() const;
    // Source[I]: the row that goes to place I.
    std::vector<std::uint32_t> TextOrder(int Column, bool Ascending) const;
    std::vector<std::uint32_t> SizeOrder(bool Ascending) const;
    // Moves the rows to the places Source gives, with their index and focus.
    void Reorder(const std::vector<std::uint32_t>& Source);

    // The index of the rows by their text, for the web rules' test for repeats: an
    // open-addressing table of 32-bit hashes and row numbers, kept in step by Sort and
    // the deletions. It holds the rows before FIndexed; rows added under the classic
    // rules are indexed when the web rules next add one.
    //
    // Indexes the rows not indexed yet.
    void IndexUpToDate();
    // Room for Rows rows without growing.
    void IndexReserve(std::size_t Rows);
    void IndexResize(std::size_t Slots);
    // Indexes row FIndexed, whose text has the given hash.
    void IndexNext(std::uint32_t Hash);
    // The indexed row of the text with this hash, or npos.
    std::size_t IndexFind(std::uint32_t Hash, std::string_view Text) const noexcept;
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
    std::unordered_map<std::string, TLinkCheckResult> FChecked; // by the row's text
    mutable std::string FSizeText; // the last size cell
};

} // namespace lf
