// The rows of a list as linkfold-extract --rows prints them, for tests that compare the two.
#pragma once

#include "rows/URLList.h"

#include <string>

namespace lf::test {

// Host, directory and file name of each row, tab-separated, a line each.
inline std::string RowLines(const TURLList& List)
{
    std::string Lines;
    for (const TURLRow& Row : List.Rows()) {
        Lines.append(Row.Host()).append("\t").append(Row.Dir()).append("\t").append(Row.FileName());
        Lines += '\n';
    }
    return Lines;
}

} // namespace lf::test
