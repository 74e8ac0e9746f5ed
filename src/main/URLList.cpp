#include "URLList.h"

#include "extract/Linkfold.h"
#include "platform/SysUtils.h"

#include <algorithm>

namespace lf {

const TURLRow* TURLList::AddURL(std::string_view URL)
{
    std::string Text = LowerCase(URL);
    for (const char* Rejected : {"mailto:", "news:", "#"})
        if (Text.find(Rejected) != std::string::npos)
            return nullptr;
    TURLSplit S = SplitURLLengths(Text);
    if (S.DirLen == 0 && S.HostLen == Text.size()) {
        Text.push_back('/');
        S.DirLen = 1;
    }
    FRows.emplace_back(std::move(Text), static_cast<std::uint32_t>(S.HostLen), static_cast<std::uint32_t>(S.DirLen));
    return &FRows.back();
}

int TURLList::Compare(const TURLRow& A, const TURLRow& B, int Column) noexcept
{
    return CompareStr(A.Cell(Column), B.Cell(Column));
}

void TURLList::Sort(int Column, bool Ascending)
{
    if (Ascending)
        std::stable_sort(FRows.begin(), FRows.end(),
                         [Column](const TURLRow& A, const TURLRow& B) { return Compare(A, B, Column) < 0; });
    else
        std::stable_sort(FRows.begin(), FRows.end(),
                         [Column](const TURLRow& A, const TURLRow& B) { return Compare(A, B, Column) > 0; });
}

} // namespace lf
