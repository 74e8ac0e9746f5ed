// One label's pass read by the scanner token by token: the plain reading that the
// faster ones are held to.
#pragma once

#include "HTMLPars.h"
#include "ImportPass.h"
#include "platform/SysUtils.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lf::detail {

// A token source for TPassLogic over a THTMLParser.
class TScannerSource {
public:
    TScannerSource(THTMLParser& P, const std::vector<std::string>& Words)
        : FP(P)
        , FWords(Words)
    {
    }
    void Next() { FP.NextToken(); }
    bool AtEnd() const noexcept { return FP.Token() == toEOF; }
    bool Is(char C) const noexcept { return FP.Token() == static_cast<unsigned char>(C); }
    bool IsBase() const { return SameText(FP.TokenString(), "BASE"); }
    bool IsHref() const { return SameText(FP.TokenString(), "HREF"); }
    bool IsWord(std::size_t K) const { return SameText(FP.TokenString(), FWords[K]); }
    std::string_view ReadValue()
    {
        FP.NextToken();
        if (FP.Token() != '"') {
            FValue = FP.TokenString();
            return FValue;
        }
        FValue.clear();
        for (;;) {
            FP.NextToken();
            if (FP.Token() == '"' || FP.Token() == '>' || FP.Token() == toEOF)
                break;
            FValue += FP.TokenString();
        }
        return FValue;
    }
    static bool ValueLasts() noexcept { return false; }

private:
    THTMLParser& FP;
    const std::vector<std::string>& FWords;
    std::string FValue;
};

// The pass of a label of these words over Text, as the scanner reads it; fails with
// the scanner's EParserError.
inline void ScanPass(const std::string& Text, const std::vector<std::string>& Words, TPassReport& Report)
{
    TStringStream Stream(Text);
    THTMLParser Parser(Stream);
    TScannerSource Source(Parser, Words);
    TPassLogic<TScannerSource>(Source, Words.size(), Report).Run();
}

} // namespace lf::detail
