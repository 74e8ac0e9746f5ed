// Rows of text fields as a spreadsheet program reads them: comma-separated values
// (RFC 4180) or tab-separated values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lf {

enum class TTableFormat {
    // RFC 4180: a field holding '"', ',', CR or LF is quoted, with '"' doubled; each
    // record ends in CR LF. Fields are kept exact, also one beginning with '=', '+',
    // '-' or '@' that a spreadsheet would take for a formula.
    CSV,
    // Fields separated by TAB, each record ended by LF; as the format has no quoting, a
    // TAB or a line break (CR LF, CR or LF) inside a field becomes one space.
    TSV,
};

// The format a file name's extension names, ".csv", or ".tsv" or ".tab" for TSV, in any
// case; false for another extension or none, Format unchanged.
bool TableFormatOfName(std::string_view FileName, TTableFormat& Format);

// Appends one record of Fields, with its line end, to Out.
void AppendTableRecord(std::string& Out, TTableFormat Format, const std::vector<std::string_view>& Fields);

} // namespace lf
