#include "WebDecode.h"

#include <algorithm>
#include <cstring>

namespace lf {

namespace {

struct TLabel {
    const char* Label;
    const char* Name;
};
#include "EncodingTables.inc"

bool IsAsciiWhite(char C)
{
    return C == '\t' || C == '\n' || C == '\f' || C == '\r' || C == ' ';
}

} // namespace

std::string_view EncodingForLabel(std::string_view Label)
{
    while (!Label.empty() && IsAsciiWhite(Label.front()))
        Label.remove_prefix(1);
    while (!Label.empty() && IsAsciiWhite(Label.back()))
        Label.remove_suffix(1);
    std::string Lower(Label);
    for (char& C : Lower)
        if (C >= 'A' && C <= 'Z')
            C = static_cast<char>(C - 'A' + 'a');
    const auto* It = std::lower_bound(std::begin(Labels), std::end(Labels), Lower,
        [](const TLabel& L, const std::string& Key) { return std::strcmp(L.Label, Key.c_str()) < 0; });
    if (It == std::end(Labels) || Lower != It->Label)
        return {};
    return It->Name;
}

std::string_view PrescanEncoding(std::string_view)
{
    return {};
}

TDecodedText DecodeHTML(std::string_view Bytes, std::string_view)
{
    TDecodedText Result;
    Result.Encoding = "UTF-8";
    if (Bytes.size() >= 3 && Bytes.substr(0, 3) == "\xEF\xBB\xBF")
        Bytes.remove_prefix(3);
    if (Bytes.find('\r') == std::string_view::npos) {
        Result.Text = Bytes;
        return Result;
    }
    Result.Storage.reserve(Bytes.size());
    for (std::size_t I = 0; I < Bytes.size(); ++I) {
        if (Bytes[I] == '\r') {
            Result.Storage += '\n';
            if (I + 1 < Bytes.size() && Bytes[I + 1] == '\n')
                ++I;
        } else {
            Result.Storage += Bytes[I];
        }
    }
    Result.Text = Result.Storage;
    return Result;
}

} // namespace lf
