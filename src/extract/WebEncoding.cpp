// Which encoding a page is in: the Encoding Standard's labels, and the first steps of the HTML
// Standard's 13.2.3.2 Determining the character encoding: the byte-order mark, the transport's
// label and the prescan of the document's first 1024 bytes.
#include "WebDecodeDetail.h"

#include "platform/Ascii.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace lf {

namespace detail {
namespace {

struct TLabel {
    const char* Label;
    const char* Name;
};
#include "EncodingTables.inc"

// HTML Standard, the algorithm for extracting a character encoding from a meta element: the
// encoding a content attribute's value names after "charset=", empty for none.
std::string_view EncodingFromContent(std::string_view S)
{
    std::size_t P = 0;
    for (;;) {
        while (P + 7 <= S.size() && !SameText(S.substr(P, 7), "charset"))
            ++P;
        if (P + 7 > S.size())
            return {};
        P += 7;
        while (P < S.size() && IsAsciiWhitespace(S[P]))
            ++P;
        if (P >= S.size() || S[P] != '=')
            continue;
        ++P;
        while (P < S.size() && IsAsciiWhitespace(S[P]))
            ++P;
        if (P >= S.size())
            return {};
        const char Q = S[P];
        if (Q == '"' || Q == '\'') {
            const std::size_t Close = S.find(Q, P + 1);
            if (Close == std::string_view::npos)
                return {};
            return EncodingForLabel(S.substr(P + 1, Close - P - 1));
        }
        std::size_t E = P;
        while (E < S.size() && !IsAsciiWhitespace(S[E]) && S[E] != ';')
            ++E;
        return EncodingForLabel(S.substr(P, E - P));
    }
}

// "Get an XML encoding": the encoding named in a leading <?xml ... encoding="..."?>.
std::string_view XMLEncoding(std::string_view B)
{
    if (B.substr(0, 5) != "<?xml")
        return {};
    const std::size_t DeclEnd = B.find('>');
    if (DeclEnd == std::string_view::npos)
        return {};
    std::size_t P = B.substr(0, DeclEnd).find("encoding");
    if (P == std::string_view::npos)
        return {};
    P += 8;
    const auto SkipControls = [&] {
        while (P < B.size() && static_cast<TByte>(B[P]) <= 0x20)
            ++P;
    };
    SkipControls();
    if (P >= B.size() || B[P] != '=')
        return {};
    ++P;
    SkipControls();
    if (P >= B.size() || (B[P] != '"' && B[P] != '\''))
        return {};
    const char Q = B[P++];
    const std::size_t Close = B.find(Q, P);
    if (Close == std::string_view::npos)
        return {};
    const std::string_view Label = B.substr(P, Close - P);
    if (std::any_of(Label.begin(), Label.end(), [](char C) { return static_cast<TByte>(C) <= 0x20; }))
        return {};
    const std::string_view Found = EncodingForLabel(Label);
    if (Found == "UTF-16BE" || Found == "UTF-16LE")
        return "UTF-8";
    return Found;
}

// "Prescan a byte stream to determine its encoding", over the first 1024 bytes.
class TPrescan {
public:
    explicit TPrescan(std::string_view All)
        : B(All.substr(0, 1024))
    {
    }
    std::string_view Run();

private:
    struct TOutOfBytes { };

    char At(std::size_t I) const
    {
        if (I >= B.size())
            throw TOutOfBytes {};
        return B[I];
    }
    bool Starts(std::size_t I, std::string_view S) const { return B.substr(I, S.size()) == S; }
    bool GetAttribute();
    std::string_view Meta();

    std::string_view B;
    std::size_t P = 0;
    std::string Name, Value;
};

// "Get an attribute": true with Name and Value (lower case) set, false at the tag's '>'.
bool TPrescan::GetAttribute()
{
    while (IsAsciiWhitespace(At(P)) || At(P) == '/')
        ++P;
    if (At(P) == '>')
        return false;
    Name.clear();
    Value.clear();
    for (;;) {
        const char C = At(P);
        if (C == '=' && !Name.empty()) {
            ++P;
            break;
        }
        if (IsAsciiWhitespace(C)) {
            while (IsAsciiWhitespace(At(P)))
                ++P;
            if (At(P) != '=')
                return true;
            ++P;
            break;
        }
        if (C == '/' || C == '>')
            return true;
        Name += AsciiLower(C);
        ++P;
    }
    while (IsAsciiWhitespace(At(P)))
        ++P;
    const char Q = At(P);
    if (Q == '"' || Q == '\'') {
        for (;;) {
            ++P;
            const char C = At(P);
            if (C == Q) {
                ++P;
                return true;
            }
            Value += AsciiLower(C);
        }
    }
    if (Q == '>')
        return true;
    Value += AsciiLower(Q);
    ++P;
    for (;;) {
        const char C = At(P);
        if (IsAsciiWhitespace(C) || C == '>')
            return true;
        Value += AsciiLower(C);
        ++P;
    }
}

// A <meta> tag, P just after "<meta": its encoding, or empty to go on with the next byte.
std::string_view TPrescan::Meta()
{
    bool GotPragma = false;
    enum { Null, True, False } NeedPragma = Null;
    bool HaveCharset = false; // charset is not null (it may still be failure, an empty name)
    std::string_view Charset;
    std::vector<std::string> Names;
    while (GetAttribute()) {
        if (std::find(Names.begin(), Names.end(), Name) != Names.end())
            continue;
        Names.push_back(Name);
        if (Name == "http-equiv") {
            if (Value == "content-type")
                GotPragma = true;
        } else if (Name == "content") {
            const std::string_view Found = EncodingFromContent(Value);
            if (!Found.empty() && !HaveCharset) {
                Charset = Found;
                HaveCharset = true;
                NeedPragma = True;
            }
        } else if (Name == "charset") {
            Charset = EncodingForLabel(Value);
            HaveCharset = true;
            NeedPragma = False;
        }
    }
    if (NeedPragma == Null || (NeedPragma == True && !GotPragma) || Charset.empty())
        return {};
    if (Charset == "UTF-16BE" || Charset == "UTF-16LE")
        return "UTF-8";
    if (Charset == "x-user-defined")
        return "windows-1252";
    return Charset;
}

std::string_view TPrescan::Run()
{
    if (Starts(0, std::string_view("<\0?\0x\0", 6)))
        return "UTF-16LE";
    if (Starts(0, std::string_view("\0<\0?\0x", 6)))
        return "UTF-16BE";
    try {
        for (P = 0; P < B.size(); ++P) {
            if (B[P] != '<')
                continue;
            if (Starts(P, "<!--")) {
                const std::size_t Close = B.find("-->", P + 2);
                if (Close == std::string_view::npos)
                    throw TOutOfBytes {};
                P = Close + 2;
                continue;
            }
            const char Next = P + 1 < B.size() ? B[P + 1] : '\0';
            if (P + 5 < B.size() && SameText(B.substr(P + 1, 4), "meta")
                && (IsAsciiWhitespace(B[P + 5]) || B[P + 5] == '/')) {
                P += 5;
                const std::string_view Found = Meta();
                if (!Found.empty())
                    return Found;
                continue;
            }
            if (IsAsciiAlpha(Next) || (Next == '/' && P + 2 < B.size() && IsAsciiAlpha(B[P + 2]))) {
                while (!IsAsciiWhitespace(At(P)) && At(P) != '>')
                    ++P;
                while (GetAttribute()) { }
                continue;
            }
            if (Next == '!' || Next == '/' || Next == '?') {
                const std::size_t Close = B.find('>', P + 1);
                if (Close == std::string_view::npos)
                    throw TOutOfBytes {};
                P = Close;
            }
        }
    } catch (const TOutOfBytes&) {
    }
    return XMLEncoding(B);
}

} // namespace

const TSingleByteTable* SingleByteTable(std::string_view Encoding)
{
    return Encoding == "windows-1252" ? &Windows1252 : Encoding == "ISO-8859-16" ? &Iso885916 : nullptr;
}

const TSingleByteTable* DecoderTable(std::string_view Encoding)
{
    if (Encoding == "ISO-8859-8-I")
        Encoding = "ISO-8859-8"; // the same decoder: the two differ in the direction of the text
    for (const TSingleByteTable* Table : SingleByteTables)
        if (Encoding == Table->Name)
            return Table;
    return nullptr;
}

// The encoding sniffing algorithm up to the prescan; what it does when nothing is named
// (UTF-8 when the bytes are well formed, else windows-1252) is the decoder's.
std::string_view SniffEncoding(std::string_view& In, std::string_view TransportLabel)
{
    // Encoding Standard, BOM sniff.
    static constexpr std::pair<std::string_view, std::string_view> Marks[]
        = {{"\xEF\xBB\xBF", "UTF-8"}, {"\xFE\xFF", "UTF-16BE"}, {"\xFF\xFE", "UTF-16LE"}};
    for (const auto& [Mark, Encoding] : Marks)
        if (In.substr(0, Mark.size()) == Mark) {
            In.remove_prefix(Mark.size());
            return Encoding;
        }
    const std::string_view Transport = EncodingForLabel(TransportLabel);
    return Transport.empty() ? PrescanEncoding(In) : Transport;
}

} // namespace detail

// Encoding Standard, 4.2 Names and labels: "get an encoding".
std::string_view EncodingForLabel(std::string_view Label)
{
    while (!Label.empty() && IsAsciiWhitespace(Label.front()))
        Label.remove_prefix(1);
    while (!Label.empty() && IsAsciiWhitespace(Label.back()))
        Label.remove_suffix(1);
    char Lower[32];
    if (Label.empty() || Label.size() >= sizeof Lower)
        return {};
    for (std::size_t I = 0; I < Label.size(); ++I)
        Lower[I] = AsciiLower(Label[I]);
    const std::string_view Key(Lower, Label.size());
    const auto* It = std::lower_bound(std::begin(detail::Labels), std::end(detail::Labels), Key,
        [](const detail::TLabel& L, std::string_view K) { return std::string_view(L.Label) < K; });
    if (It == std::end(detail::Labels) || Key != It->Label)
        return {};
    return It->Name;
}

std::string_view PrescanEncoding(std::string_view Bytes)
{
    return detail::TPrescan(Bytes).Run();
}

} // namespace lf
