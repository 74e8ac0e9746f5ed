// The HTML tokenizer's character references, in an attribute value, in the text of the
// data state or in the text of foreign content (an SVG style element): named ones from NamedRefs.inc, numeric
// ones with the windows-1252 names of C1 controls. They are decoded on demand, when a value or a text is
// asked for (THTMLTag::Value, THTMLTokenSink::Text), from UTF-8: as it is in the text, or decoded first when
// the text is tokenized without decoding.
#include "HTMLTokenizerStates.h"

#include "platform/Ascii.h"
#include "platform/Utf8.h"

#include <algorithm>

#include "NamedRefs.inc"

namespace lf::detail {

using namespace tokenizer;

namespace {

// The numeric references of C1 controls that name the windows-1252 characters.
constexpr std::uint16_t C1Replacements[32] = {0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D, 0x017D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178};

} // namespace

// HTML Standard, 13.2.5.73 Named character reference state: the longest name that the text
// starts with.
TNamedRefMatch MatchNamedRef(std::string_view Text) noexcept
{
    // The names that begin with the characters read so far form one run of the sorted
    // table; each further character narrows it, and a name that ends there is its first.
    // The run of each first character, found once.
    struct TFirstRuns {
        std::uint16_t Lo[256] = {}, Hi[256] = {};
        TFirstRuns()
        {
            for (std::size_t K = NamedRefCount; K-- > 0;) {
                const unsigned char C = static_cast<unsigned char>(NamedRefNames[NamedRefs[K].Name]);
                if (!Hi[C])
                    Hi[C] = static_cast<std::uint16_t>(K + 1);
                Lo[C] = static_cast<std::uint16_t>(K);
            }
        }
    };
    static const TFirstRuns Runs;
    TNamedRefMatch Best;
    if (Text.empty())
        return Best;
    const unsigned char First = static_cast<unsigned char>(Text[0]);
    std::size_t Lo = Runs.Lo[First], Hi = Runs.Hi[First];
    if (Lo < Hi && NamedRefs[Lo].NameLength == 1) {
        Best.Length = 1;
        Best.Value = std::string_view(NamedRefValues + NamedRefs[Lo].Value, NamedRefs[Lo].ValueLength);
    }
    const std::size_t Limit = std::min(Text.size(), NamedRefLongest);
    for (std::size_t I = 1; I < Limit && Lo < Hi; ++I) {
        const unsigned char C = static_cast<unsigned char>(Text[I]);
        // Key of an entry at position I: -1 when the name is no longer.
        auto Key = [I](const TNamedRef& R) {
            return R.NameLength > I ? static_cast<int>(static_cast<unsigned char>(NamedRefNames[R.Name + I]))
                                    : -1;
        };
        const TNamedRef* B = NamedRefs + Lo;
        const TNamedRef* F = NamedRefs + Hi;
        const TNamedRef* L = std::lower_bound(
            B, F, static_cast<int>(C), [&](const TNamedRef& R, int V) { return Key(R) < V; });
        const TNamedRef* U = std::upper_bound(
            L, F, static_cast<int>(C), [&](int V, const TNamedRef& R) { return V < Key(R); });
        Lo = static_cast<std::size_t>(L - NamedRefs);
        Hi = static_cast<std::size_t>(U - NamedRefs);
        if (Lo < Hi && NamedRefs[Lo].NameLength == I + 1) {
            Best.Length = I + 1;
            Best.Value = std::string_view(NamedRefValues + NamedRefs[Lo].Value, NamedRefs[Lo].ValueLength);
        }
    }
    return Best;
}

namespace {

// Where references stand: NUL becomes U+FFFD in an attribute value and in foreign content
// (13.2.6.5), and is left out of an HTML element's text ("in body" ignores it).
enum class TReferencesIn { Attribute, DataText, ForeignText };

// HTML Standard, 13.2.5.72 Character reference state.
template <TReferencesIn Where> void DecodeReferences(std::string_view Raw, std::string& Out)
{
    constexpr bool InAttribute = Where == TReferencesIn::Attribute;
    const char* P = Raw.data();
    const char* const E = P + Raw.size();
    while (P < E) {
        const char* const Q = FindAmpersandOrNul(P, E);
        Out.append(P, static_cast<std::size_t>(Q - P));
        P = Q;
        if (P == E)
            break;
        if (*P == '\0') {
            if (Where != TReferencesIn::DataText)
                Out.append(ReplacementCharacter);
            ++P;
            continue;
        }
        // "&"
        const char* R = P + 1;
        if (E - R >= 4 && std::memcmp(R, "amp;", 4) == 0) {
            // The most common reference by far; no longer name starts with "amp;".
            Out.push_back('&');
            P = R + 4;
            continue;
        }
        if (R < E && IsAsciiAlphanumeric(*R)) {
            const TNamedRefMatch M = MatchNamedRef(std::string_view(R, static_cast<std::size_t>(E - R)));
            if (M.Length) {
                const char* After = R + M.Length;
                // HTML Standard, 13.2.5.73 Named character reference state: in an attribute,
                // "&amp=" and "&ampx" stay as written.
                if (InAttribute && R[M.Length - 1] != ';' && After < E
                    && (*After == '=' || IsAsciiAlphanumeric(*After))) {
                    Out.append(P, static_cast<std::size_t>(After - P));
                } else {
                    Out.append(M.Value);
                }
                P = After;
                continue;
            }
            // HTML Standard, 13.2.5.74 Ambiguous ampersand state: kept as written.
            Out.push_back('&');
            P = R;
            continue;
        }
        if (R < E && *R == '#') {
            // HTML Standard, 13.2.5.75 Numeric character reference state to 13.2.5.80
            // Numeric character reference end state.
            const char* D = R + 1;
            const bool Hex = D < E && (*D == 'x' || *D == 'X');
            if (Hex)
                ++D;
            const char* S = D;
            std::uint32_t Code = 0;
            while (D < E && (Hex ? IsAsciiHexDigit(*D) : IsAsciiDigit(*D))) {
                const std::uint32_t V = static_cast<std::uint32_t>(HexDigitValue(*D));
                Code = Code > 0x10FFFF ? Code : Code * (Hex ? 16 : 10) + V;
                ++D;
            }
            if (D == S) { // no digits: the text is kept as written
                Out.append(P, static_cast<std::size_t>(D - P));
                P = D;
                continue;
            }
            if (D < E && *D == ';')
                ++D;
            if (Code == 0 || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
                Code = 0xFFFD;
            else if (Code >= 0x80 && Code <= 0x9F)
                Code = C1Replacements[Code - 0x80];
            AppendUTF8(Out, Code);
            P = D;
            continue;
        }
        Out.push_back('&');
        P = R;
    }
}

} // namespace

void DecodeAttributeValue(std::string_view Raw, std::string& Out)
{
    DecodeReferences<TReferencesIn::Attribute>(Raw, Out);
}

void DecodeDataText(std::string_view Raw, std::string& Out)
{
    DecodeReferences<TReferencesIn::DataText>(Raw, Out);
}

void DecodeTextReferences(std::string_view Raw, std::string& Out)
{
    DecodeReferences<TReferencesIn::ForeignText>(Raw, Out);
}

} // namespace lf::detail
