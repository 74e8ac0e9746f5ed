// The sort state of the list and its column headers. Before the first sort no
// header carries a marker; afterwards the sort column's header ends in "+" (ascending)
// or "-" (descending).
#pragma once

#include <array>
#include <string>

namespace lf {

class TSortState {
public:
    // The columns of TURLList::TColumn.
    static constexpr int Columns = 7;

    static const char* ColumnName(int Column) noexcept
    {
        static const char* const Names[Columns]
            = {"Host", "Dir", "File name", "Text", "Type", "Size", "Status"};
        return Column >= 0 && Column < Columns ? Names[Column] : "";
    }

    int SortColumn() const noexcept { return FSortColumn; }
    bool SortAscending() const noexcept { return FSortAscending; }
    void SetSortAscending(bool Value) noexcept { FSortAscending = Value; }
    const std::string& Caption(int Column) const noexcept { return FCaptions[Column]; }

    // A click on a column's header: the same column turns the direction round,
    // another one becomes the sort column with the direction kept.
    void ColumnClick(int Column)
    {
        if (Column < 0 || Column >= Columns)
            return;
        FCaptions[FSortColumn] = ColumnName(FSortColumn);
        if (Column == FSortColumn)
            FSortAscending = !FSortAscending;
        else
            FSortColumn = Column;
        Mark(Column);
    }
    // Sorted by host part, ascending, with only the first header marked.
    void Reset()
    {
        FCaptions[FSortColumn] = ColumnName(FSortColumn);
        FSortColumn = 0;
        FSortAscending = true;
        Mark(0);
    }

private:
    void Mark(int Column)
    {
        FCaptions[Column] = std::string(ColumnName(Column)) + (FSortAscending ? "+" : "-");
    }

    int FSortColumn = 0;
    bool FSortAscending = true;
    std::array<std::string, Columns> FCaptions {ColumnName(0), ColumnName(1), ColumnName(2), ColumnName(3),
        ColumnName(4), ColumnName(5), ColumnName(6)};
};

} // namespace lf
