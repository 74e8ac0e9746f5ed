// The steps of one import pass, written once for every token source.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lf::detail {

// The words of a label: the texts of its tokens, in order.
std::vector<std::string> LabelWords(const std::string& Lab);

// The report of a pass: the value of attribute word WordIndex (0 for a one-word label).
// Value lasts until the pass reads on, or, when Lasting, as long as the document.
struct TPassReport {
    virtual void Found(
        const std::string& BaseHref, std::size_t WordIndex, std::string_view Value, bool Lasting)
        = 0;

protected:
    ~TPassReport() = default;
};

// Source: Next() reads a token; AtEnd(), Is(char), IsBase(), IsHref() and IsWord(K)
// test the current one; ReadValue() reads the value after the current "=" and
// ValueLasts() says whether that value stands in the document as it is.
template <class Source> class TPassLogic {
public:
    TPassLogic(Source& S, std::size_t WordCount, TPassReport& Report)
        : FS(S)
        , FN(WordCount)
        , FReport(Report)
    {
    }

    // The whole pass: tag after tag until the end of the text.
    void Run()
    {
        while (!FS.AtEnd()) {
            while (!FS.Is('<') && !FS.AtEnd())
                FS.Next();
            if (FS.AtEnd())
                return;
            for (;;) {
                FS.Next();
                if (FS.Is('>') || FS.AtEnd())
                    break;
                Checks();
            }
            FS.Next();
        }
    }

    // The body of the tag loop, on the token the tag loop has just read.
    void Checks()
    {
        BaseCheck();
        LabelCheck();
    }

private:
    void BaseCheck()
    {
        if (!FS.IsBase())
            return;
        FS.Next();
        if (!FS.IsHref())
            return;
        FS.Next();
        if (!FS.Is('='))
            return;
        FBaseHref = std::string(FS.ReadValue());
    }

    void LabelCheck()
    {
        if (FN == 0 || !FS.IsWord(0))
            return;
        if (FN == 1) {
            FS.Next();
            if (FS.Is('='))
                Report(0);
            return;
        }
        for (;;) {
            FS.Next();
            if (FS.Is('>') || FS.AtEnd())
                return;
            for (std::size_t I = 1; I < FN; ++I) {
                if (!FS.IsWord(I))
                    continue;
                FS.Next();
                if (FS.Is('=')) {
                    Report(I);
                    break;
                }
            }
        }
    }

    void Report(std::size_t WordIndex)
    {
        const std::string_view Value = FS.ReadValue();
        FReport.Found(FBaseHref, WordIndex, Value, FS.ValueLasts());
    }

    Source& FS;
    std::size_t FN;
    TPassReport& FReport;
    std::string FBaseHref;
};

} // namespace lf::detail
