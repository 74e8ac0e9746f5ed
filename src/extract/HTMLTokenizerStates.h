// What the files of the HTML tokenizer share: the tokenizer's state (THTMLTokenizer), the
// byte classes of the tag states, and the tests on a text tokenized without decoding first.
// Each family of states has a file of its own:
//   HTMLTokenizer.cpp            the driver; the data, RCDATA, RAWTEXT, PLAINTEXT and script
//                                data states with their end tags
//   HTMLTokenizerTags.cpp        the tag name and attribute states; THTMLTag
//   HTMLTokenizerMarkup.cpp      markup declarations: comments, DOCTYPE, CDATA sections
//   HTMLCharacterReferences.cpp  character references in attribute values
//   HTMLTreeBuilderRules.cpp     the state changes a browser's tree builder makes on a tag
#pragma once

#include "HTMLTokenizer.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lf::detail {

namespace tokenizer {

// Byte classes of the tag states.
enum : std::uint8_t {
    cWs = 1, // TAB, LF, FF, SPACE, and CR in a text tokenized without decoding first
    cTagNameEnd = 2, // white space, "/", ">"
    cAttrNameEnd = 4, // white space, "/", ">", "="
    cUnquotedEnd = 8, // white space, ">"
    cNeedsFolding = 16, // upper case or NUL: the name is not its own lower-case form
    cNeedsDecoding = 32, // "&", NUL or CR: the value needs decoding
    cNul = 64,
};

struct TByteClasses {
    std::uint8_t C[256] = {};
    constexpr TByteClasses()
    {
        // A decoded text holds no CR: it counts as LF in one tokenized without decoding first.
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
inline constexpr TByteClasses ByteClasses;

inline std::uint8_t Class(char C) noexcept
{
    return ByteClasses.C[static_cast<unsigned char>(C)];
}

inline constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

// The first "&" or NUL in [P, E), or E; eight bytes a step.
inline const char* FindAmpersandOrNul(const char* P, const char* E) noexcept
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

// Whether bytes [P, E) of a text tokenized without decoding first change when decoded: they
// hold a CR, or a byte above 0x7F when such bytes need decoding.
inline bool ChangesWhenDecoded(const char* P, const char* E, bool HighBytesNeedDecoding) noexcept
{
    for (; P < E; ++P)
        if (*P == '\r' || (HighBytesNeedDecoding && (*P & 0x80)))
            return true;
    return false;
}

// Sixteen bytes of the text at a time, for the scans of tag names and values: most are short
// and of every length, and a loop over their bytes pays for a mispredicted branch at each end.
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
    // The bytes that end a tag name (Attribute false) or an attribute name.
    template <bool Attribute> unsigned NameEnds() const noexcept
    {
        __m128i End = _mm_or_si128(_mm_or_si128(Ws(), Is('/')), Is('>'));
        if (Attribute)
            End = _mm_or_si128(End, Is('='));
        return Bits(End);
    }
    static unsigned Bits(__m128i M) noexcept { return static_cast<unsigned>(_mm_movemask_epi8(M)); }
};
#endif

// The end of a tag name (Attribute false) or an attribute name from P on, up to E, when
// nothing about its bytes is asked.
template <bool Attribute> inline const char* NameEndOnly(const char* P, const char* E) noexcept
{
#if defined(__SSE2__)
    if (E - P >= 16)
        if (const unsigned Ends = TChunk(P).NameEnds<Attribute>())
            return P + __builtin_ctz(Ends);
#endif
    const std::uint8_t Stop = Attribute ? cAttrNameEnd : cTagNameEnd;
    while (P < E && !(Class(*P) & Stop))
        ++P;
    return P;
}

} // namespace tokenizer

// Appends Raw, text of foreign content (an SVG style element's), with its character
// references decoded and NUL as U+FFFD.
void DecodeTextReferences(std::string_view Raw, std::string& Out);

class THTMLTokenizer {
public:
    THTMLTokenizer(std::string_view Text, THTMLTokenSink& Sink, const THTMLTokenizerOptions& Options);

    void Run() { RunTo(FE); }
    // See THTMLStoppingTokenizer.
    const char* RunTo(const char* Stop);

    const char* Begin() const noexcept { return FBegin; }
    const char* End() const noexcept { return FE; }
    bool AtDataStart() const noexcept { return FTreeBuilder && FState == THTMLState::Data && FOpen.empty(); }

private:
    // The members of each family are defined in the file its heading names; those declared
    // inline are used only there, where the compiler may build them into their callers.

    // ---- HTMLTokenizer.cpp
    template <bool InSvgStyle> inline void DataState();
    inline bool IsAppropriateEndTag(const char* P) const noexcept;
    inline const char* FindAppropriateEndTag(const char* P) const noexcept;
    void ReadAppropriateEndTag(const char* Lt);
    void ScriptDataStates();
    std::string_view DecodedPart(const char* S, const char* End);
    // Hands the text of [S, End) to the sink, as THTMLTokenSink::Text says.
    void HandText(const char* S, const char* End);
    void SkipPast(char C) noexcept
    {
        const void* H = std::memchr(FP, C, static_cast<std::size_t>(FE - FP));
        FP = H ? static_cast<const char*>(H) + 1 : FE;
    }

    // ---- HTMLTokenizerTags.cpp
    struct TWantedName {
        std::uint8_t Id;
        std::uint8_t Index; // the name's place among all wanted (64 and on: no bit of its own)
        char Pattern[16]; // the name in lower case, zeros after it
    };
    // Which attributes a tag's reading keeps: all, those wanted (when the names are
    // filtered), or none (an end tag's, which nobody looks at).
    enum class TKeep : std::uint8_t { All, Wanted, None };

    void WantAttributes(const std::vector<std::string_view>& Names);
    void ReadTagName();
    inline void ScanTagName();
    inline const TWantedName* FindWantedName(const char* N, std::size_t NL, bool& Upper) const noexcept;
    inline void AddAttribute(const char* N, std::size_t NL, std::uint8_t NameClasses, const char* V,
        std::size_t VL, bool Decode, const TWantedName* W);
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
    template <TKeep Keeping> bool ReadAttributesAs();
    static inline std::string FoldedName(const THTMLTag::TAttribute& A);
    static inline bool SameName(const THTMLTag::TAttribute& A, const THTMLTag::TAttribute& B);
    static constexpr std::size_t ManyAttributes = 64; // beyond this many, repeats are found in a set

    // ---- HTMLTokenizerMarkup.cpp
    void MarkupDeclarationOpen();
    inline void CommentStates();
    void CDATASection();

    // ---- HTMLTreeBuilderRules.cpp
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
    bool CDATAAllowed() const noexcept
    {
        return FTreeBuilder && !FOpen.empty() && FOpen.back().Kind != TKind::Html;
    }
    // What the tree builder makes of the start tag in FTag: most are outside svg and math.
    void StartTag()
    {
        if (!FTreeBuilder) {
            FSink.StartTag(FTag, TNamespace::HTML);
            FLastStartTag.assign(FTag.Name());
        } else if (FOpen.empty()) {
            HtmlStartTag(true);
        } else {
            StartTagWithinSvgOrMath();
        }
    }
    void EndTag()
    {
        if (FTreeBuilder && !FOpen.empty())
            EndTagWithinSvgOrMath();
    }
    void StartTagWithinSvgOrMath();
    void EndTagWithinSvgOrMath();
    void HtmlStartTag(bool Outside);
    void PushForeign(bool Svg);
    // Closes the elements of FOpen from Size on.
    void CloseTo(std::size_t Size);
    void CloseForeignOnTop();
    void StackChanged();
    static constexpr std::size_t NoStyle = static_cast<std::size_t>(-1);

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
    bool FReportRawText = false; // whether the RAWTEXT element's text goes to the sink
    bool FRawTextSent = false;
    THTMLTag FTag;
    unsigned FHighMask = 0; // 0xFFFF when the bytes above 0x7F need decoding, else 0
    bool FDecodeTagNames = false; // whether tag names that change when decoded are decoded
    std::string FDecodedPart; // see DecodedPart
    std::string FDecodedText; // see HandText
    std::unordered_set<std::string> FSeenNames; // the names of a tag with many attributes
    std::uint64_t FSeenLengthsAndLetters = 0; // of the names' lengths and first letters, for repeats
    std::uint64_t FSeenWanted = 0; // of the wanted names seen in the tag, by TWantedName::Index
    bool FOnlyWanted = false;
    std::uint32_t FWantedFirstLetters[16] = {}; // by name length, the first letters of the names wanted
    std::vector<TWantedName> FWantedNames[16]; // by name length, the names wanted
    std::vector<TOpen> FOpen;
    std::size_t FSvgStyle = NoStyle; // the place in FOpen of the SVG style element open
    bool FInSvgStyle = false; // whether it is the current node, so that text is its own
    std::string FStyleText; // its character data so far
};

} // namespace lf::detail
