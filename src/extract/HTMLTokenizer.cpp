#include "HTMLTokenizer.h"

#include "platform/Ascii.h"
#include "platform/ByteScan.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "NamedRefs.inc"

namespace lf::detail {

namespace {

// Byte classes of the tag states.
enum : std::uint8_t {
    cWs = 1, // TAB, LF, FF, SPACE, and CR in a text read as its bytes stand
    cTagNameEnd = 2, // white space, "/", ">"
    cAttrNameEnd = 4, // white space, "/", ">", "="
    cUnquotedEnd = 8, // white space, ">"
    cNeedsFolding = 16, // upper case or NUL: the name is not its own lower-case form
    cNeedsDecoding = 32, // "&", NUL or CR: the value needs decoding
    cNul = 64,
};

struct TClasses {
    std::uint8_t C[256] = {};
    constexpr TClasses()
    {
        // A decoded text holds no CR: it counts as LF in one read as its bytes stand.
        for (unsigned char W : {'\t', '\n', '\f', '\r', ' '})
            C[W] |= cWs | cTagNameEnd | cAttrNameEnd | cUnquotedEnd;
        C[static_cast<unsigned char>('\r')] |= cNeedsDecoding;
        C[static_cast<unsigned char>('/')] |= cTagNameEnd | cAttrNameEnd;
        C[static_cast<unsigned char>('>')] |= cTagNameEnd | cAttrNameEnd | cUnquotedEnd;
        C[static_cast<unsigned char>('=')] |= cAttrNameEnd;
        for (int U = 'A'; U <= 'Z'; ++U)
            C[U] |= cNeedsFolding;
        C[0] |= cNeedsFolding | cNeedsDecoding | cNul;
        C[static_cast<unsigned char>('&')] |= cNeedsDecoding;
    }
};
constexpr TClasses Classes;

inline std::uint8_t Class(char C) noexcept
{
    return Classes.C[static_cast<unsigned char>(C)];
}
constexpr std::string_view Replacement = "\xEF\xBF\xBD";

// The scans of a tag's names and values, sixteen bytes a step where the text has them:
// most names and values are short and of every length, and a loop over their bytes pays
// for a mispredicted branch at each end.
#if defined(__SSE2__)
struct TChunk {
    __m128i V;
    explicit TChunk(const char* P) noexcept
        : V(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P)))
    {
    }
    __m128i Is(char C) const noexcept { return _mm_cmpeq_epi8(V, _mm_set1_epi8(C)); }
    __m128i Ws() const noexcept
    {
        return _mm_or_si128(
            _mm_or_si128(_mm_or_si128(Is(' '), Is('\n')), _mm_or_si128(Is('\t'), Is('\f'))), Is('\r'));
    }
    // Upper-case letters and NUL: a name that is not its own folded form.
    __m128i NeedsFolding() const noexcept
    {
        const __m128i Upper = _mm_and_si128(
            _mm_cmpgt_epi8(V, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(V, _mm_set1_epi8('Z' + 1)));
        return _mm_or_si128(Upper, Is('\0'));
    }
    // "&", NUL and CR: a value that needs decoding.
    __m128i NeedsDecoding() const noexcept { return _mm_or_si128(_mm_or_si128(Is('&'), Is('\0')), Is('\r')); }
    // The bytes above 0x7F.
    unsigned High() const noexcept { return Bits(V); }
    // The bytes with ASCII upper case folded to lower case.
    __m128i Folded() const noexcept
    {
        const __m128i Upper = _mm_and_si128(
            _mm_cmpgt_epi8(V, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(V, _mm_set1_epi8('Z' + 1)));
        return _mm_or_si128(V, _mm_and_si128(Upper, _mm_set1_epi8(0x20)));
    }
    static unsigned Bits(__m128i M) noexcept { return static_cast<unsigned>(_mm_movemask_epi8(M)); }
};
#endif

// The first byte from P on that is not white space, or E.
inline const char* SkipWs(const char* P, const char* E) noexcept
{
    // Mostly none or one blank; a longer run (a line end and its indent) a chunk at a time.
    if (P == E || !(Class(*P) & cWs))
        return P;
    ++P;
    if (P == E || !(Class(*P) & cWs))
        return P;
#if defined(__SSE2__)
    while (E - P >= 16) {
        const unsigned NotWs = ~TChunk::Bits(TChunk(P).Ws()) & 0xFFFF;
        if (NotWs)
            return P + __builtin_ctz(NotWs);
        P += 16;
    }
#endif
    while (P < E && (Class(*P) & cWs))
        ++P;
    return P;
}

// The end of a tag name (Attribute false) or an attribute name from P on, up to E; Fix
// gathers the classes of its bytes (cNeedsFolding, cNul).
inline const char* NameEnd(const char* P, const char* E, bool Attribute, std::uint8_t& Fix) noexcept
{
#if defined(__SSE2__)
    if (E - P >= 16) {
        const TChunk C(P);
        __m128i End = _mm_or_si128(_mm_or_si128(C.Ws(), C.Is('/')), C.Is('>'));
        if (Attribute)
            End = _mm_or_si128(End, C.Is('='));
        const unsigned Ends = TChunk::Bits(End);
        if (Ends) {
            const unsigned N = static_cast<unsigned>(__builtin_ctz(Ends));
            const unsigned Within = (1u << N) - 1;
            if (TChunk::Bits(C.NeedsFolding()) & Within) {
                Fix |= cNeedsFolding;
                if (TChunk::Bits(C.Is('\0')) & Within)
                    Fix |= cNul;
            }
            return P + N;
        }
    }
#endif
    const std::uint8_t Stop = Attribute ? cAttrNameEnd : cTagNameEnd;
    while (P < E && !(Class(*P) & Stop)) {
        Fix |= Class(*P);
        ++P;
    }
    return P;
}

// The end of an unquoted attribute value from P on (white space or ">"), or E; Decode is
// set when the value holds "&", NUL or CR, or with High (0xFFFF, else 0) a byte above 0x7F.
inline const char* UnquotedEnd(const char* P, const char* E, bool& Decode, unsigned High) noexcept
{
    std::uint8_t Fix = 0;
#if defined(__SSE2__)
    for (; E - P >= 16; P += 16) {
        const TChunk C(P);
        const unsigned Ends = TChunk::Bits(_mm_or_si128(C.Ws(), C.Is('>')));
        const unsigned Fixes = TChunk::Bits(C.NeedsDecoding()) | (C.High() & High);
        if (Ends) {
            const unsigned N = static_cast<unsigned>(__builtin_ctz(Ends));
            Decode = (Fix & cNeedsDecoding) || (Fixes & ((1u << N) - 1));
            return P + N;
        }
        if (Fixes)
            Fix |= cNeedsDecoding;
    }
#endif
    while (P < E && !(Class(*P) & cUnquotedEnd)) {
        Fix |= Class(*P) | ((*P & 0x80) && High ? cNeedsDecoding : 0);
        ++P;
    }
    Decode = Fix & cNeedsDecoding;
    return P;
}

// The first "&" or NUL in [P, E), or E; eight bytes a step.
const char* FindAmpersandOrNul(const char* P, const char* E) noexcept
{
    constexpr std::uint64_t Ones = 0x0101010101010101u, Highs = 0x8080808080808080u;
    constexpr std::uint64_t Amps = Ones * static_cast<unsigned char>('&');
    for (; E - P >= 8; P += 8) {
        std::uint64_t W;
        std::memcpy(&W, P, 8);
        const std::uint64_t A = W ^ Amps;
        if ((((W - Ones) & ~W) | ((A - Ones) & ~A)) & Highs)
            break; // at or after the first such byte of these eight: they are looked at one by one
    }
    while (P < E && *P != '&' && *P != '\0')
        ++P;
    return P;
}

// Whether [P, E) holds "&" or NUL.
bool NeedsDecoding(const char* P, const char* E) noexcept
{
    return FindAmpersandOrNul(P, E) != E;
}

// Whether bytes [P, E) of a text read as its bytes stand are not their own text: a CR, or with
// High a byte above 0x7F.
bool ChangesWhenDecoded(const char* P, const char* E, bool High) noexcept
{
    for (; P < E; ++P)
        if (*P == '\r' || (High && (*P & 0x80)))
            return true;
    return false;
}

// The closing quote Q of a quoted value from P on, or nullptr; Decode and High as above, Raw
// for a text read as its bytes stand.
inline const char* QuotedEnd(
    const char* P, const char* E, char Q, bool& Decode, unsigned High, bool Raw) noexcept
{
    const char* const From = P;
#if defined(__SSE2__)
    // Values up to a few hundred bytes: both questions in one pass.
    bool Fixed = false;
    for (int Chunks = 0; E - P >= 16 && Chunks < 16; P += 16, ++Chunks) {
        const TChunk C(P);
        const unsigned Ends = TChunk::Bits(C.Is(Q));
        const unsigned Fixes = TChunk::Bits(C.NeedsDecoding()) | (C.High() & High);
        if (Ends) {
            const unsigned N = static_cast<unsigned>(__builtin_ctz(Ends));
            Decode = Fixed || (Fixes & ((1u << N) - 1));
            return P + N;
        }
        Fixed |= Fixes != 0;
    }
#endif
    const void* H = std::memchr(P, Q, static_cast<std::size_t>(E - P));
    if (!H)
        return nullptr;
    const char* End = static_cast<const char*>(H);
    Decode = NeedsDecoding(From, End) || (Raw && ChangesWhenDecoded(From, End, High != 0));
    return End;
}

// The end of a tag name from P on, up to E, when nothing about its bytes is asked.
inline const char* TagNameEnd(const char* P, const char* E) noexcept
{
#if defined(__SSE2__)
    if (E - P >= 16) {
        const TChunk C(P);
        const unsigned Ends = TChunk::Bits(_mm_or_si128(_mm_or_si128(C.Ws(), C.Is('/')), C.Is('>')));
        if (Ends)
            return P + __builtin_ctz(Ends);
    }
#endif
    while (P < E && !(Class(*P) & cTagNameEnd))
        ++P;
    return P;
}

// The end of an attribute name from P on, up to E, when nothing about its bytes is asked.
inline const char* AttributeNameEnd(const char* P, const char* E) noexcept
{
#if defined(__SSE2__)
    if (E - P >= 16) {
        const TChunk C(P);
        const unsigned Ends
            = TChunk::Bits(_mm_or_si128(_mm_or_si128(C.Ws(), C.Is('/')), _mm_or_si128(C.Is('>'), C.Is('='))));
        if (Ends)
            return P + __builtin_ctz(Ends);
    }
#endif
    while (P < E && !(Class(*P) & cAttrNameEnd))
        ++P;
    return P;
}

// The end of an unquoted attribute value from P on (white space or ">"), or E.
inline const char* UnquotedEndOnly(const char* P, const char* E) noexcept
{
#if defined(__SSE2__)
    for (; E - P >= 16; P += 16) {
        const TChunk C(P);
        if (const unsigned Ends = TChunk::Bits(_mm_or_si128(C.Ws(), C.Is('>'))))
            return P + __builtin_ctz(Ends);
    }
#endif
    while (P < E && !(Class(*P) & cUnquotedEnd))
        ++P;
    return P;
}

// Appends a tag or attribute name in its lower-case form, NUL as U+FFFD.
void AppendFoldedName(std::string& Out, const char* S, std::size_t N, bool Fix)
{
    if (!Fix) {
        Out.append(S, N);
        return;
    }
    for (std::size_t I = 0; I < N; ++I) {
        if (S[I] == '\0')
            Out.append(Replacement);
        else
            Out.push_back(AsciiLower(S[I]));
    }
}

// The numeric references of C1 controls that name the windows-1252 characters.
constexpr std::uint16_t C1Replacements[32] = {0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D, 0x017D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178};

bool IsVoidElement(std::string_view N) noexcept
{
    static constexpr std::string_view Void[] = {"area", "base", "basefont", "bgsound", "br", "col", "embed",
        "frame", "hr", "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr"};
    return std::find(std::begin(Void), std::end(Void), N) != std::end(Void);
}

// The start tags that end svg and math content.
bool EndsForeignContent(const THTMLTag& Tag) noexcept
{
    static constexpr std::string_view Names[] = {"b", "big", "blockquote", "body", "br", "center", "code",
        "dd", "div", "dl", "dt", "em", "embed", "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img",
        "li", "listing", "menu", "meta", "nobr", "ol", "p", "pre", "ruby", "s", "small", "span", "strong",
        "strike", "sub", "sup", "table", "tt", "u", "ul", "var"};
    const std::string_view N = Tag.Name();
    if (std::find(std::begin(Names), std::end(Names), N) != std::end(Names))
        return true;
    return N == "font"
        && (Tag.Find("color") < Tag.Count() || Tag.Find("face") < Tag.Count()
            || Tag.Find("size") < Tag.Count());
}

} // namespace

// ---- character references

void AppendUTF8(std::string& Out, std::uint32_t C)
{
    if (C < 0x80) {
        Out.push_back(static_cast<char>(C));
    } else if (C < 0x800) {
        Out.push_back(static_cast<char>(0xC0 | (C >> 6)));
        Out.push_back(static_cast<char>(0x80 | (C & 0x3F)));
    } else if (C < 0x10000) {
        Out.push_back(static_cast<char>(0xE0 | (C >> 12)));
        Out.push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | (C & 0x3F)));
    } else {
        Out.push_back(static_cast<char>(0xF0 | (C >> 18)));
        Out.push_back(static_cast<char>(0x80 | ((C >> 12) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | (C & 0x3F)));
    }
}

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

void DecodeAttributeValue(std::string_view Raw, std::string& Out)
{
    const char* P = Raw.data();
    const char* const E = P + Raw.size();
    while (P < E) {
        const char* const Q = FindAmpersandOrNul(P, E);
        Out.append(P, static_cast<std::size_t>(Q - P));
        P = Q;
        if (P == E)
            break;
        if (*P == '\0') {
            Out.append(Replacement);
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
                // In an attribute, "&amp=" and "&ampx" stay as they stand.
                if (R[M.Length - 1] != ';' && After < E && (*After == '=' || IsAsciiAlphanumeric(*After))) {
                    Out.append(P, static_cast<std::size_t>(After - P));
                } else {
                    Out.append(M.Value);
                }
                P = After;
                continue;
            }
            Out.push_back('&');
            P = R;
            continue;
        }
        if (R < E && *R == '#') {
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
            if (D == S) { // no digits: the text stands as it is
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

// ---- tags

std::string_view THTMLTag::DecodedValue(const TAttribute& A, std::string& Buffer) const
{
    Buffer.clear();
    std::string_view Raw(A.Value, A.ValueLength);
    if (FBytes && ChangesWhenDecoded(Raw.data(), Raw.data() + Raw.size(), FBytes->HighBytesNeedDecoding)) {
        // Its text first, then its references, as when the whole text was decoded first.
        FDecodedBytes.clear();
        FBytes->AppendText(Raw, FDecodedBytes);
        Raw = FDecodedBytes;
    }
    DecodeAttributeValue(Raw, Buffer);
    return Buffer;
}

bool THTMLTag::AttributeIsSlow(const TAttribute& A, std::size_t I, std::string_view LowerName) const noexcept
{
    if (A.Nul)
        return AttributeName(I) == LowerName;
    if (A.NameLength != LowerName.size())
        return false;
    if (!A.Upper)
        return std::memcmp(A.Name, LowerName.data(), LowerName.size()) == 0;
    for (std::size_t K = 0; K < LowerName.size(); ++K)
        if (AsciiLower(A.Name[K]) != LowerName[K])
            return false;
    return true;
}

std::string_view THTMLTag::AttributeName(std::size_t I) const
{
    const TAttribute& A = FAttributes[I];
    if (!A.Upper && !A.Nul)
        return std::string_view(A.Name, A.NameLength);
    if (A.Folded == NotFolded) {
        if (FFolded.capacity() < FNameBytes * 3) // so that earlier views stay valid
            FFolded.reserve(FNameBytes * 3);
        A.Folded = static_cast<std::uint32_t>(FFolded.size());
        AppendFoldedName(FFolded, A.Name, A.NameLength, true);
        A.FoldedLength = static_cast<std::uint32_t>(FFolded.size() - A.Folded);
    }
    return std::string_view(FFolded).substr(A.Folded, A.FoldedLength);
}

std::size_t THTMLTag::Find(std::string_view LowerName) const noexcept
{
    for (std::size_t I = 0; I < FAttributes.size(); ++I)
        if (AttributeIs(I, LowerName))
            return I;
    return FAttributes.size();
}

// ---- the tokenizer

class THTMLTokenizer {
public:
    THTMLTokenizer(std::string_view Text, THTMLTokenSink& Sink, const THTMLTokenizerOptions& Options)
        : FBegin(Text.data())
        , FP(Text.data())
        , FE(Text.data() + Text.size())
        , FSink(Sink)
        , FTreeBuilder(Options.TreeBuilder)
        , FState(Options.State)
        , FLastStartTag(Options.LastStartTag)
    {
        FTag.FAttributes.reserve(16);
        FTag.FBytes = Options.Bytes;
        FHighMask = Options.Bytes && Options.Bytes->HighBytesNeedDecoding ? 0xFFFF : 0;
        FDecodeTagNames = Options.Bytes && !Options.Bytes->DecodesOneToOne;
        if (!Options.Attributes.empty()) {
            FOnlyWanted = true;
            std::size_t Index = 0;
            auto Want = [this, &Index](std::string_view N, std::uint8_t Id) {
                if (N.size() < 16 && IsAsciiAlpha(N[0])) {
                    FWantedFirstLetters[N.size()] |= 1u << (AsciiLower(N[0]) - 'a');
                    TWantedName W {N, Id, static_cast<std::uint8_t>(Index < 64 ? Index : 64), {}};
                    for (std::size_t K = 0; K < N.size(); ++K)
                        W.Pattern[K] = AsciiLower(N[K]);
                    FWantedNames[N.size()].push_back(W);
                    ++Index;
                }
            };
            for (std::size_t I = 0; I < Options.Attributes.size(); ++I)
                Want(Options.Attributes[I],
                    I < THTMLTag::NoId ? static_cast<std::uint8_t>(I) : THTMLTag::NoId);
            for (std::string_view N : {"color", "face", "size", "encoding"})
                Want(N, THTMLTag::NoId);
        }
    }

    void Run() { RunTo(FE); }

    // See THTMLStoppingTokenizer.
    const char* RunTo(const char* Stop)
    {
        if (FEnded)
            return FE;
        FStop = Stop;
        FStopped = false;
        while (FP < FE) {
            if (FStopped)
                return FP;
            switch (FState) {
            case THTMLState::Data:
                DataState();
                break;
            case THTMLState::RCDATA:
            case THTMLState::RAWTEXT: {
                const char* S = FP;
                const char* End = FindAppropriateEndTag(FP);
                if (FState == THTMLState::RAWTEXT && FReportRawText)
                    FSink.RawText(FLastStartTag, DecodedPart(S, End));
                ReadAppropriateEndTag(End);
                break;
            }
            case THTMLState::ScriptData:
                ScriptDataStates();
                break;
            case THTMLState::PLAINTEXT:
                FP = FE;
                break;
            case THTMLState::CDATA: {
                const char* End = FindAhead("]]>");
                FP = End == FE ? FE : End + 3;
                FState = THTMLState::Data;
                break;
            }
            }
        }
        if (FStopped)
            return FP;
        FEnded = true;
        // A RAWTEXT element whose text is empty up to the end still has its (empty) text.
        if (FState == THTMLState::RAWTEXT && FReportRawText && !FRawTextSent)
            FSink.RawText(FLastStartTag, std::string_view());
        return FE;
    }

    const char* Begin() const noexcept { return FBegin; }
    const char* End() const noexcept { return FE; }

    bool AtDataStart() const noexcept { return FTreeBuilder && FState == THTMLState::Data && FOpen.empty(); }

private:
    enum class TKind : std::uint8_t {
        Foreign, // an svg or math element that takes the rules of foreign content
        HtmlIntegrationPoint, // foreignObject, desc, title in svg; annotation-xml holding HTML
        MathMLTextIntegrationPoint, // mi, mo, mn, ms, mtext
        Html, // an HTML element inside one of those
    };
    struct TOpen {
        std::string Name;
        TKind Kind;
        bool Svg; // else MathML (for all but Html)
        bool AnnotationXml;
    };

    // The text of [S, End): a view of it, or when it is read as its bytes stand and they are
    // not their own text, what they stand for.
    std::string_view DecodedPart(const char* S, const char* End)
    {
        if (FTag.FBytes && ChangesWhenDecoded(S, End, FHighMask != 0)) {
            FDecodedPart.clear();
            FTag.FBytes->AppendText(std::string_view(S, static_cast<std::size_t>(End - S)), FDecodedPart);
            return FDecodedPart;
        }
        return std::string_view(S, static_cast<std::size_t>(End - S));
    }

    const char* FindAhead(std::string_view S) const noexcept
    {
        const char* P = FP;
        while (P < FE) {
            const void* H = std::memchr(P, S[0], static_cast<std::size_t>(FE - P));
            if (!H)
                return FE;
            const char* Q = static_cast<const char*>(H);
            if (static_cast<std::size_t>(FE - Q) < S.size())
                return FE;
            if (std::memcmp(Q, S.data(), S.size()) == 0)
                return Q;
            P = Q + 1;
        }
        return FE;
    }

    void SkipPast(char C) noexcept
    {
        const void* H = std::memchr(FP, C, static_cast<std::size_t>(FE - FP));
        FP = H ? static_cast<const char*>(H) + 1 : FE;
    }

    // The tag name state from its first character; FP after the name.
    void ReadTagName()
    {
        const char* const S = FP;
        ScanTagName();
        if (FDecodeTagNames && ChangesWhenDecoded(S, FP, true)) {
            // Bytes that are not text as they stand, of a text where other bytes may be the
            // same text: the name as its text, so that names compare as their texts do.
            const std::string_view Text = DecodedPart(S, FP);
            FTag.FFoldedName.clear();
            AppendFoldedName(FTag.FFoldedName, Text.data(), Text.size(), true);
            FTag.FName = FTag.FFoldedName;
        }
    }

    void ScanTagName()
    {
        const char* S = FP;
#if defined(__SSE2__)
        // A name of fewer than sixteen bytes without NUL, as most are: folded in one step
        // whether or not it holds upper case.
        if (FE - S >= 16) {
            const TChunk C(S);
            const unsigned Ends = TChunk::Bits(_mm_or_si128(_mm_or_si128(C.Ws(), C.Is('/')), C.Is('>')));
            if (Ends) {
                const unsigned N = static_cast<unsigned>(__builtin_ctz(Ends));
                if (!(TChunk::Bits(C.Is('\0')) & ((1u << N) - 1))) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(FTag.FShortName), C.Folded());
                    FTag.FName = std::string_view(FTag.FShortName, N);
                    FP = S + N;
                    return;
                }
            }
        }
#endif
        std::uint8_t Fix = 0;
        FP = NameEnd(FP, FE, false, Fix);
        const std::size_t N = static_cast<std::size_t>(FP - S);
        if (!(Fix & cNeedsFolding)) {
            FTag.FName = std::string_view(S, N);
            return;
        }
#if defined(__SSE2__)
        if (!(Fix & cNul) && N <= 16 && FE - S >= 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(FTag.FShortName), TChunk(S).Folded());
            FTag.FName = std::string_view(FTag.FShortName, N);
            return;
        }
#endif
        if (!(Fix & cNul) && N <= sizeof FTag.FShortName) {
            for (std::size_t I = 0; I < N; ++I)
                FTag.FShortName[I] = AsciiLower(S[I]);
            FTag.FName = std::string_view(FTag.FShortName, N);
            return;
        }
        if (!(Fix & cNul)) {
            FTag.FFoldedName.assign(S, N);
            for (char& C : FTag.FFoldedName)
                C = AsciiLower(C);
        } else {
            FTag.FFoldedName.clear();
            AppendFoldedName(FTag.FFoldedName, S, N, true);
        }
        FTag.FName = FTag.FFoldedName;
    }

    static constexpr std::size_t ManyAttributes = 64;

    static std::string FoldedName(const THTMLTag::TAttribute& A)
    {
        std::string F;
        AppendFoldedName(F, A.Name, A.NameLength, true);
        return F;
    }

    // Whether two attribute names are the same once folded.
    static bool SameName(const THTMLTag::TAttribute& A, const THTMLTag::TAttribute& B)
    {
        if (A.Nul || B.Nul) {
            std::string FA, FB;
            AppendFoldedName(FA, A.Name, A.NameLength, true);
            AppendFoldedName(FB, B.Name, B.NameLength, true);
            return FA == FB;
        }
        if (A.NameLength != B.NameLength || AsciiLower(A.Name[0]) != AsciiLower(B.Name[0]))
            return false;
        if (!A.Upper && !B.Upper)
            return std::memcmp(A.Name, B.Name, A.NameLength) == 0;
        for (std::uint32_t K = 0; K < A.NameLength; ++K)
            if (AsciiLower(A.Name[K]) != AsciiLower(B.Name[K]))
                return false;
        return true;
    }

    struct TWantedName;

    // The wanted name that the attribute name N (a letter first, shorter than 16 bytes,
    // without NUL) is once folded, or nullptr.
    // Upper: whether the name holds upper case.
    const TWantedName* FindWantedName(const char* N, std::size_t NL, bool& Upper) const noexcept
    {
        const char First = AsciiLower(*N);
        for (const TWantedName& W : FWantedNames[NL]) {
            if (W.Pattern[0] != First)
                continue;
#if defined(__SSE2__)
            if (FE - N >= 16) {
                const TChunk C(N);
                const __m128i Pattern = TChunk(W.Pattern).V;
                const unsigned All = (1u << NL) - 1;
                if ((TChunk::Bits(_mm_cmpeq_epi8(C.Folded(), Pattern)) & All) != All)
                    continue;
                Upper = (TChunk::Bits(_mm_cmpeq_epi8(C.V, Pattern)) & All) != All;
                return &W;
            }
#endif
            std::size_t K = 0;
            bool Folded = false;
            while (K < NL && AsciiLower(N[K]) == W.Pattern[K]) {
                Folded |= N[K] != W.Pattern[K];
                ++K;
            }
            if (K == NL) {
                Upper = Folded;
                return &W;
            }
        }
        return nullptr;
    }

    // W: the wanted name it is, when the names are filtered.
    void AddAttribute(const char* N, std::size_t NL, std::uint8_t Fix, const char* V, std::size_t VL,
        bool Decode, const TWantedName* W)
    {
        THTMLTag::TAttribute A {N, V ? V : N, static_cast<std::uint32_t>(NL), static_cast<std::uint32_t>(VL),
            THTMLTag::NotFolded, 0, (Fix & cNeedsFolding) && !(Fix & cNul), false, Decode,
            W ? W->Id : THTMLTag::NoId};
        if (W && W->Index < 64) {
            // One of few names, each with its own bit: a repeat is its bit seen before.
            const std::uint64_t Bit = std::uint64_t(1) << W->Index;
            if (FSeenWanted & Bit)
                return;
            FSeenWanted |= Bit;
            FTag.FNameBytes += NL;
            FTag.FAttributes.push_back(A);
            return;
        }
        A.Nul = Fix & cNul;
        if (Fix & cNeedsFolding) {
            if (A.Nul) {
                for (std::size_t K = 0; K < NL; ++K)
                    A.Upper |= N[K] >= 'A' && N[K] <= 'Z';
            }
        }
        if (FTag.FAttributes.size() < ManyAttributes) {
            // Names of another length and first letter cannot repeat this one: a bit for
            // each such pair seen in the tag spares the comparisons mostly.
            const std::uint64_t Bit = A.Nul
                ? ~std::uint64_t(0)
                : std::uint64_t(1) << ((NL * 7 + static_cast<unsigned char>(AsciiLower(*N))) & 63);
            if (FSeenLengthsAndLetters & Bit)
                for (const THTMLTag::TAttribute& B : FTag.FAttributes)
                    if (SameName(A, B))
                        return; // a repeated name: the first one stands
            FSeenLengthsAndLetters |= Bit;
        } else {
            // A tag with very many attributes: their names in a set, so that a page cannot
            // make this quadratic.
            if (FSeenNames.empty())
                for (const THTMLTag::TAttribute& B : FTag.FAttributes)
                    FSeenNames.insert(FoldedName(B));
            if (!FSeenNames.insert(FoldedName(A)).second)
                return;
        }
        FTag.FNameBytes += NL;
        FTag.FAttributes.push_back(A);
    }

    // Which attributes a tag's reading keeps: all, those wanted (when the names are
    // filtered), or none (an end tag's, which nobody looks at).
    enum class TKeep : std::uint8_t { All, Wanted, None };

    bool ReadAttributes()
    {
        if (NoAttributes())
            return true;
        return FOnlyWanted ? ReadAttributesAs<TKeep::Wanted>() : ReadAttributesAs<TKeep::All>();
    }
    bool ReadEndTagAttributes()
    {
        if (NoAttributes())
            return true;
        return ReadAttributesAs<TKeep::None>();
    }
    // A tag that ends right after its name (most end tags, many start tags), read here.
    bool NoAttributes() noexcept
    {
        if (FP == FE || *FP != '>')
            return false;
        ++FP;
        FTag.FAttributes.clear();
        FTag.FSelfClosing = false;
        return true;
    }

    // The states after a tag's name up to its ">": false when the text ends first (the
    // tag is then dropped).
    template <TKeep Keeping> bool ReadAttributesAs()
    {
        FTag.FAttributes.clear();
        if (Keeping != TKeep::None) {
            FSeenLengthsAndLetters = 0;
            FSeenWanted = 0;
            if (!FSeenNames.empty())
                FSeenNames.clear();
            FTag.FFolded.clear();
            FTag.FNameBytes = 0;
        }
        FTag.FSelfClosing = false;
        const char* P = FP;
        const char* const E = FE;
        for (;;) {
            P = SkipWs(P, E);
            if (P == E)
                break;
            if (*P == '>') {
                FP = P + 1;
                return true;
            }
            if (*P == '/') {
                ++P;
                if (P == E)
                    break;
                if (*P == '>') {
                    FP = P + 1;
                    FTag.FSelfClosing = true;
                    return true;
                }
                continue;
            }
            // The attribute name; its first character may be "=".
            const char* N = P;
            std::uint8_t Fix = 0;
            bool Keep = Keeping == TKeep::All;
            const TWantedName* W = nullptr;
            if (Keeping == TKeep::All) {
                Fix = Class(*P);
                P = NameEnd(P + 1, E, true, Fix);
            } else {
                P = AttributeNameEnd(P + 1, E);
            }
            const std::size_t NL = static_cast<std::size_t>(P - N);
            // A name that is not one of those wanted: its value is read past. (A name with
            // NUL is none of them.)
            if (Keeping == TKeep::Wanted && NL < 16 && IsAsciiAlpha(*N)
                && (FWantedFirstLetters[NL] >> (AsciiLower(*N) - 'a') & 1)) {
                bool Upper = false;
                W = FindWantedName(N, NL, Upper);
                Keep = W != nullptr;
                Fix = Upper ? cNeedsFolding : 0;
            }
            P = SkipWs(P, E);
            if (P == E)
                break;
            if (*P != '=') {
                if (Keep)
                    AddAttribute(N, NL, Fix, nullptr, 0, false, W);
                continue;
            }
            P = SkipWs(P + 1, E);
            if (P == E)
                break;
            const char Q = *P;
            if (Q == '"' || Q == '\'') {
                const char* V = ++P;
                bool Decode = false;
                P = Keep ? QuotedEnd(P, E, Q, Decode, FHighMask, FTag.FBytes != nullptr) : FindByte(P, E, Q);
                if (!P)
                    break;
                if (Keep)
                    AddAttribute(N, NL, Fix, V, static_cast<std::size_t>(P - V), Decode, W);
                ++P;
            } else if (Q == '>') {
                if (Keep)
                    AddAttribute(N, NL, Fix, nullptr, 0, false, W);
                FP = P + 1;
                return true;
            } else {
                const char* V = P;
                bool Decode = false;
                P = Keep ? UnquotedEnd(P, E, Decode, FHighMask) : UnquotedEndOnly(P, E);
                if (P == E)
                    break;
                if (Keep)
                    AddAttribute(N, NL, Fix, V, static_cast<std::size_t>(P - V), Decode, W);
            }
        }
        FP = E;
        return false;
    }

    void DataState()
    {
        for (;;) {
            const char* const Lt = FindByte(FP, FE, '<');
            if (!Lt) {
                FP = FE;
                return;
            }
            if (Lt >= FStop) {
                FP = Lt;
                FStopped = true;
                return;
            }
            FP = Lt + 1;
            if (FP == FE)
                return;
            const char C = *FP;
            if (IsAsciiAlpha(C)) {
                ReadTagName();
                if (!ReadAttributes()) {
                    FP = FE;
                    return;
                }
                StartTag();
                if (FState != THTMLState::Data)
                    return;
            } else if (C == '/') {
                ++FP;
                if (FP == FE)
                    return;
                if (IsAsciiAlpha(*FP)) {
                    // Only svg and math content looks at an end tag's name.
                    if (FTreeBuilder && !FOpen.empty())
                        ReadTagName();
                    else
                        FP = TagNameEnd(FP, FE);
                    if (!ReadEndTagAttributes()) {
                        FP = FE;
                        return;
                    }
                    EndTag();
                } else if (*FP == '>') {
                    ++FP;
                } else {
                    SkipPast('>');
                }
            } else if (C == '!') {
                ++FP;
                MarkupDeclarationOpen();
                if (FState != THTMLState::Data)
                    return;
            } else if (C == '?') {
                SkipPast('>');
            }
        }
    }

    void MarkupDeclarationOpen()
    {
        const std::size_t Left = static_cast<std::size_t>(FE - FP);
        if (Left >= 2 && FP[0] == '-' && FP[1] == '-') {
            FP += 2;
            CommentStates();
        } else if (Left >= 7 && SameText(std::string_view(FP, 7), "doctype")) {
            SkipPast('>'); // every DOCTYPE state ends at ">"
        } else if (Left >= 7 && std::memcmp(FP, "[CDATA[", 7) == 0 && CDATAAllowed()) {
            FP += 7;
            FState = THTMLState::CDATA;
        } else {
            SkipPast('>');
        }
    }

    // After "<!--": the comment ends at "-->" or "--!>", or at once with ">" or "->".
    void CommentStates()
    {
        if (FP < FE && *FP == '>') {
            ++FP;
            return;
        }
        if (FE - FP >= 2 && FP[0] == '-' && FP[1] == '>') {
            FP += 2;
            return;
        }
        for (;;) {
            const void* H = std::memchr(FP, '-', static_cast<std::size_t>(FE - FP));
            if (!H) {
                FP = FE;
                return;
            }
            const char* D = static_cast<const char*>(H);
            const char* R = D;
            while (R < FE && *R == '-')
                ++R;
            if (R - D >= 2 && R < FE) {
                if (*R == '>') {
                    FP = R + 1;
                    return;
                }
                if (*R == '!' && R + 1 < FE && R[1] == '>') {
                    FP = R + 2;
                    return;
                }
            }
            FP = R;
            if (FP >= FE)
                return;
        }
    }

    // Whether the letters at P name the last start tag and are followed by what ends a
    // tag name: the appropriate end tag after "</".
    bool IsAppropriateEndTag(const char* P) const noexcept
    {
        const std::size_t N = FLastStartTag.size();
        if (N == 0 || static_cast<std::size_t>(FE - P) <= N)
            return false;
        for (std::size_t I = 0; I < N; ++I)
            if (!IsAsciiAlpha(P[I]) || AsciiLower(P[I]) != FLastStartTag[I])
                return false;
        return Class(P[N]) & cTagNameEnd;
    }

    // The "<" of the end tag of the RCDATA or RAWTEXT element, or the end of the text.
    const char* FindAppropriateEndTag(const char* P) const noexcept
    {
        for (;;) {
            const void* H = std::memchr(P, '<', static_cast<std::size_t>(FE - P));
            if (!H)
                return FE;
            const char* Lt = static_cast<const char*>(H);
            if (Lt + 1 < FE && Lt[1] == '/' && IsAppropriateEndTag(Lt + 2))
                return Lt;
            P = Lt + 1;
        }
    }

    // Reads the end tag that starts at Lt ("</name" known to be there), back to data.
    void ReadAppropriateEndTag(const char* Lt)
    {
        FRawTextSent = true;
        if (Lt == FE) {
            FP = FE;
            return;
        }
        FP = Lt + 2 + FLastStartTag.size();
        if (!ReadEndTagAttributes())
            FP = FE;
        FState = THTMLState::Data;
    }

    void ScriptDataStates()
    {
        enum {
            sData,
            sEscaped,
            sEscapedDash,
            sEscapedDashDash,
            sDouble,
            sDoubleDash,
            sDoubleDashDash
        } S
            = sData;
        auto Letters = [this](std::string_view Word, bool& Same) {
            const char* Q = FP;
            while (FP < FE && IsAsciiAlpha(*FP))
                ++FP;
            Same = SameText(std::string_view(Q, static_cast<std::size_t>(FP - Q)), Word);
        };
        while (FP < FE) {
            switch (S) {
            case sData: {
                const void* H = std::memchr(FP, '<', static_cast<std::size_t>(FE - FP));
                if (!H) {
                    FP = FE;
                    return;
                }
                FP = static_cast<const char*>(H) + 1;
                if (FP < FE && *FP == '/') {
                    if (IsAppropriateEndTag(FP + 1)) {
                        ReadAppropriateEndTag(FP - 1);
                        return;
                    }
                } else if (FP < FE && *FP == '!') {
                    ++FP;
                    if (FP < FE && *FP == '-') {
                        ++FP;
                        if (FP < FE && *FP == '-') {
                            ++FP;
                            S = sEscapedDashDash;
                        }
                    }
                }
                break;
            }
            case sEscaped:
            case sEscapedDash:
            case sEscapedDashDash: {
                const char C = *FP++;
                if (C == '-') {
                    S = S == sEscaped ? sEscapedDash : sEscapedDashDash;
                } else if (C == '>' && S == sEscapedDashDash) {
                    S = sData;
                } else if (C == '<') {
                    S = sEscaped;
                    if (FP < FE && *FP == '/') {
                        if (IsAppropriateEndTag(FP + 1)) {
                            ReadAppropriateEndTag(FP - 1);
                            return;
                        }
                    } else if (FP < FE && IsAsciiAlpha(*FP)) {
                        bool Same = false;
                        Letters("script", Same);
                        if (FP < FE && (Class(*FP) & cTagNameEnd)) {
                            ++FP;
                            if (Same)
                                S = sDouble;
                        }
                    }
                } else {
                    S = sEscaped;
                }
                break;
            }
            case sDouble:
            case sDoubleDash:
            case sDoubleDashDash: {
                const char C = *FP++;
                if (C == '-') {
                    S = S == sDouble ? sDoubleDash : sDoubleDashDash;
                } else if (C == '>' && S == sDoubleDashDash) {
                    S = sData;
                } else if (C == '<') {
                    S = sDouble;
                    if (FP < FE && *FP == '/') {
                        ++FP;
                        bool Same = false;
                        Letters("script", Same);
                        if (FP < FE && (Class(*FP) & cTagNameEnd)) {
                            ++FP;
                            if (Same)
                                S = sEscaped;
                        }
                    }
                } else {
                    S = sDouble;
                }
                break;
            }
            }
        }
    }

    // ---- what a browser's tree builder makes of the tags

    bool CDATAAllowed() const noexcept
    {
        return FTreeBuilder && !FOpen.empty() && FOpen.back().Kind != TKind::Html;
    }

    void StartTag()
    {
        if (!FTreeBuilder) {
            FSink.StartTag(FTag, true);
            FLastStartTag.assign(FTag.Name());
            return;
        }
        if (FOpen.empty()) {
            HtmlStartTag(true);
            return;
        }
        const std::string_view N = FTag.Name();
        const TOpen& Cur = FOpen.back();
        bool AsHtml = Cur.Kind == TKind::Html || Cur.Kind == TKind::HtmlIntegrationPoint
            || (Cur.Kind == TKind::MathMLTextIntegrationPoint && N != "mglyph" && N != "malignmark")
            || (Cur.AnnotationXml && N == "svg");
        if (!AsHtml && EndsForeignContent(FTag)) {
            while (!FOpen.empty() && FOpen.back().Kind == TKind::Foreign)
                FOpen.pop_back();
            AsHtml = true;
        }
        if (AsHtml) {
            HtmlStartTag(FOpen.empty());
            return;
        }
        FSink.StartTag(FTag, false);
        if (!FTag.SelfClosing())
            PushForeign(Cur.Svg);
    }

    void PushForeign(bool Svg)
    {
        const std::string_view N = FTag.Name();
        TOpen O {std::string(N), TKind::Foreign, Svg, false};
        if (Svg) {
            if (N == "foreignobject" || N == "desc" || N == "title")
                O.Kind = TKind::HtmlIntegrationPoint;
        } else if (N == "mi" || N == "mo" || N == "mn" || N == "ms" || N == "mtext") {
            O.Kind = TKind::MathMLTextIntegrationPoint;
        } else if (N == "annotation-xml") {
            O.AnnotationXml = true;
            const std::size_t E = FTag.Find("encoding");
            if (E < FTag.Count()) {
                std::string Buffer;
                const std::string_view V = FTag.Value(E, Buffer);
                if (SameText(V, "text/html") || SameText(V, "application/xhtml+xml"))
                    O.Kind = TKind::HtmlIntegrationPoint;
            }
        }
        FOpen.push_back(std::move(O));
    }

    void HtmlStartTag(bool Outside)
    {
        std::string_view N = FTag.Name();
        FSink.StartTag(FTag, Outside);
        if (N == "svg" || N == "math") {
            if (!FTag.SelfClosing())
                PushForeign(N == "svg");
            return;
        }
        THTMLState S = THTMLState::Data;
        // Only names of these first letters change the state: most tags stop here.
        switch (N[0]) {
        case 'i':
        case 'n':
        case 'p':
        case 's':
        case 't':
        case 'x':
            break;
        default:
            N = std::string_view();
        }
        if (N.empty()) {
        } else if (N == "title" || N == "textarea")
            S = THTMLState::RCDATA;
        else if (N == "style" || N == "xmp" || N == "iframe" || N == "noembed" || N == "noframes")
            S = THTMLState::RAWTEXT;
        else if (N == "script")
            S = THTMLState::ScriptData;
        else if (N == "plaintext")
            S = THTMLState::PLAINTEXT;
        if (S != THTMLState::Data) {
            FState = S;
            FLastStartTag.assign(N);
            FReportRawText = Outside;
            FRawTextSent = false;
            return;
        }
        if (!FOpen.empty() && !IsVoidElement(FTag.Name()))
            FOpen.push_back({std::string(FTag.Name()), TKind::Html, false, false});
    }

    void EndTag()
    {
        if (!FTreeBuilder || FOpen.empty())
            return;
        const std::string_view N = FTag.Name();
        if (FOpen.back().Kind != TKind::Html) {
            if (N == "br" || N == "p") {
                while (!FOpen.empty() && FOpen.back().Kind == TKind::Foreign)
                    FOpen.pop_back();
                return;
            }
            for (std::size_t I = FOpen.size(); I-- > 0;) {
                if (FOpen[I].Kind == TKind::Html)
                    break;
                if (FOpen[I].Name == N) {
                    FOpen.resize(I);
                    return;
                }
            }
            // An HTML element further down, or the page outside: the HTML rules, below.
        }
        // The HTML rules pass plain svg and math elements and stop at the points where
        // HTML starts again; the page outside is not kept, so an end tag of it that would
        // close an svg or math element is left alone.
        for (std::size_t I = FOpen.size(); I-- > 0;) {
            const TOpen& O = FOpen[I];
            if (O.Kind == TKind::Html) {
                if (O.Name == N) {
                    FOpen.resize(I);
                    return;
                }
            } else if (O.Kind != TKind::Foreign || O.AnnotationXml) {
                return;
            }
        }
    }

    const char* const FBegin;
    const char* FP;
    const char* const FE;
    const char* FStop = nullptr; // see RunTo
    bool FStopped = false;
    bool FEnded = false;
    THTMLTokenSink& FSink;
    const bool FTreeBuilder;
    THTMLState FState;
    std::string FLastStartTag;
    bool FReportRawText = false;
    bool FRawTextSent = false;
    THTMLTag FTag;
    unsigned FHighMask = 0; // 0xFFFF when the bytes above 0x7F are not text as they stand
    bool FDecodeTagNames = false; // whether tag names holding such bytes are made text
    std::string FDecodedPart; // a stretch's text made from its bytes (see TextOf)
    std::unordered_set<std::string> FSeenNames; // the names of a tag with many attributes
    std::uint64_t FSeenLengthsAndLetters = 0; // of the names' lengths and first letters, for repeats
    std::uint64_t FSeenWanted = 0; // of the wanted names seen in the tag, by TWantedName::Index
    bool FOnlyWanted = false;
    std::uint32_t FWantedFirstLetters[16] = {}; // by name length, the first letters of the names wanted
    struct TWantedName {
        std::string_view Name;
        std::uint8_t Id;
        std::uint8_t Index; // the name's place among all wanted (64 and on: no bit of its own)
        char Pattern[16]; // the name in lower case, zeros after it
    };
    std::vector<TWantedName> FWantedNames[16]; // by name length, the names wanted
    std::vector<TOpen> FOpen;
};

void TokenizeHTML(std::string_view Text, THTMLTokenSink& Sink, const THTMLTokenizerOptions& Options)
{
    THTMLTokenizer(Text, Sink, Options).Run();
}

THTMLStoppingTokenizer::THTMLStoppingTokenizer(
    std::string_view Text, THTMLTokenSink& Sink, const THTMLTokenizerOptions& Options)
    : FTokenizer(new THTMLTokenizer(Text, Sink, Options))
{
}

THTMLStoppingTokenizer::~THTMLStoppingTokenizer()
{
    delete FTokenizer;
}

std::size_t THTMLStoppingTokenizer::RunTo(std::size_t Stop)
{
    const char* const Begin = FTokenizer->Begin();
    const char* const End = FTokenizer->End();
    const char* const At
        = FTokenizer->RunTo(Stop >= static_cast<std::size_t>(End - Begin) ? End : Begin + Stop);
    return static_cast<std::size_t>(At - Begin);
}

bool THTMLStoppingTokenizer::AtDataStart() const noexcept
{
    return FTokenizer->AtDataStart();
}

} // namespace lf::detail
