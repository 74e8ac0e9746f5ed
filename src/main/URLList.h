// The URL list: the one store of the URLs the program holds, a row each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

// One row: host part, directory part and file name, kept as the full URL once with
// the lengths of its first two parts, so that the parts joined are the text itself.
class TURLRow {
public:
    TURLRow(std::string Text, std::uint32_t HostLen, std::uint32_t DirLen)
        : FText(std::move(Text))
        , FHostLen(HostLen)
        , FDirLen(DirLen)
    {
    }
    std::string_view Host() const noexcept { return std::string_view(FText).substr(0, FHostLen); }
    std::string_view Dir() const noexcept { return std::string_view(FText).substr(FHostLen, FDirLen); }
    std::string_view FileName() const noexcept { return std::string_view(FText).substr(FHostLen + FDirLen); }
    // Column 0 the host part, 1 the directory part, 2 the file name.
    std::string_view Cell(int Column) const noexcept
    {
        return Column == 0 ? Host() : Column == 1 ? Dir() : FileName();
    }
    // Host part, directory part and file name joined.
    const std::string& FullURL() const noexcept { return FText; }
    // 1 with a host part, 0 without.
    int ImageIndex() const noexcept { return FHostLen > 0 ? 1 : 0; }

private:
    std::string FText;
    std::uint32_t FHostLen;
    std::uint32_t FDirLen;
};

class TURLList {
public:
    enum TColumn { colHost = 0, colDir = 1, colFileName = 2 };

    // Folds URL to lower case (ASCII letters) and appends it as a row, unless it holds
    // "mailto:", "news:" or "#". A URL whose directory part and file name are both
    // empty gets the directory part "/". Returns the new row, or null when rejected.
    const TURLRow* AddURL(std::string_view URL);
    // AddURL for each URL in turn, the rows worked out on up to Threads threads; the
    // rows take over the texts of URLs.
    void AddURLs(std::vector<std::string>&& URLs, unsigned Threads);

    std::size_t Count() const noexcept { return FRows.size(); }
    const TURLRow& Row(std::size_t Index) const noexcept { return FRows[Index]; }
    const std::vector<TURLRow>& Rows() const noexcept { return FRows; }
    void Reserve(std::size_t N) { FRows.reserve(N); }

    // The keys of the given column compared byte by byte: -1, 0 or 1.
    static int Compare(const TURLRow& A, const TURLRow& B, int Column) noexcept;

    // Orders the rows by the column's key; rows with equal keys keep their order.
    void Sort(int Column, bool Ascending);

private:
    // The row AddURL would append for URL; false when it rejects the URL.
    static bool MakeRow(std::string Text, std::vector<TURLRow>& Rows);

    std::vector<TURLRow> FRows;
};

} // namespace lf
