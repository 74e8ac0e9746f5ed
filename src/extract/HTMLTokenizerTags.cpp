// The HTML tokenizer's tag states: the tag name state and the attribute states up to the
// tag's ">", and THTMLTag, the start tag they make. On entry FP is at the first letter of
// a tag name (after "<" or "</"), or just after the name for the attribute states. In a text
// tokenized without decoding first (FTag.FBytes), a CR counts as white space, and names and
// values are decoded only where their bytes change when decoded.
#include "HTMLTokenizerStates.h"

#include "platform/Ascii.h"
#include "platform/ByteScan.h"

namespace lf::detail {

using namespace tokenizer;

namespace {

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

// The end of a tag name (Attribute false) or an attribute name from P on, up to E;
// NameClasses gathers the classes of its bytes (cNeedsFolding, cNul).
template <bool Attribute>
inline const char* NameEnd(const char* P, const char* E, std::uint8_t& NameClasses) noexcept
{
#if defined(__SSE2__)
    if (E - P >= 16) {
        const TChunk C(P);
        const unsigned Ends = C.NameEnds<Attribute>();
        if (Ends) {
            const unsigned N = static_cast<unsigned>(__builtin_ctz(Ends));
            const unsigned Within = (1u << N) - 1;
            if (TChunk::Bits(C.NeedsFolding()) & Within) {
                NameClasses |= cNeedsFolding;
                if (TChunk::Bits(C.Is('\0')) & Within)
                    NameClasses |= cNul;
            }
            return P + N;
        }
    }
#endif
    const std::uint8_t Stop = Attribute ? cAttrNameEnd : cTagNameEnd;
    while (P < E && !(Class(*P) & Stop)) {
        NameClasses |= Class(*P);
        ++P;
    }
    return P;
}

// The end of an unquoted attribute value from P on (white space or ">"), or E; Decode is
// set when the value holds "&", NUL or CR, or with HighMask (0xFFFF, else 0) a byte above 0x7F.
inline const char* UnquotedEnd(const char* P, const char* E, bool& Decode, unsigned HighMask) noexcept
{
    std::uint8_t Seen = 0;
#if defined(__SSE2__)
    for (; E - P >= 16; P += 16) {
        const TChunk C(P);
        const unsigned Ends = TChunk::Bits(_mm_or_si128(C.Ws(), C.Is('>')));
        const unsigned ToDecode = TChunk::Bits(C.NeedsDecoding()) | (C.High() & HighMask);
        if (Ends) {
            const unsigned N = static_cast<unsigned>(__builtin_ctz(Ends));
            Decode = (Seen & cNeedsDecoding) || (ToDecode & ((1u << N) - 1));
            return P + N;
        }
        if (ToDecode)
            Seen |= cNeedsDecoding;
    }
#endif
    while (P < E && !(Class(*P) & cUnquotedEnd)) {
        Seen |= Class(*P) | ((*P & 0x80) && HighMask ? cNeedsDecoding : 0);
        ++P;
    }
    Decode = Seen & cNeedsDecoding;
    return P;
}

// The closing quote Q of a quoted value from P on, or nullptr; Decode and HighMask as above,
// Undecoded for a text tokenized without decoding first.
inline const char* QuotedEnd(
    const char* P, const char* E, char Q, bool& Decode, unsigned HighMask, bool Undecoded) noexcept
{
    const char* const From = P;
#if defined(__SSE2__)
    // Values up to a few hundred bytes: both questions in one pass.
    bool SeenToDecode = false;
    for (int Chunks = 0; E - P >= 16 && Chunks < 16; P += 16, ++Chunks) {
        const TChunk C(P);
        const unsigned Ends = TChunk::Bits(C.Is(Q));
        const unsigned ToDecode = TChunk::Bits(C.NeedsDecoding()) | (C.High() & HighMask);
        if (Ends) {
            const unsigned N = static_cast<unsigned>(__builtin_ctz(Ends));
            Decode = SeenToDecode || (ToDecode & ((1u << N) - 1));
            return P + N;
        }
        SeenToDecode |= ToDecode != 0;
    }
#endif
    const void* H = std::memchr(P, Q, static_cast<std::size_t>(E - P));
    if (!H)
        return nullptr;
    const char* End = static_cast<const char*>(H);
    Decode
        = FindAmpersandOrNul(From, End) != End || (Undecoded && ChangesWhenDecoded(From, End, HighMask != 0));
    return End;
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
void AppendFoldedName(std::string& Out, const char* S, std::size_t N)
{
    for (std::size_t I = 0; I < N; ++I) {
        if (S[I] == '\0')
            Out.append(ReplacementCharacter);
        else
            Out.push_back(AsciiLower(S[I]));
    }
}

} // namespace

// ---- the start tag

std::string_view THTMLTag::DecodedValue(const TAttribute& A, std::string& Buffer) const
{
    Buffer.clear();
    std::string_view Raw(A.Value, A.ValueLength);
    if (FBytes && ChangesWhenDecoded(Raw.data(), Raw.data() + Raw.size(), FBytes->HighBytesNeedDecoding)) {
        // The bytes decoded first, then the references, as when the whole text was decoded first.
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
        AppendFoldedName(FFolded, A.Name, A.NameLength);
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

// ---- the tag name state

// The attribute names a start tag hands over (THTMLTokenizerOptions::Attributes), with
// those the tree builder needs.
void THTMLTokenizer::WantAttributes(const std::vector<std::string_view>& Names)
{
    FOnlyWanted = true;
    std::size_t Index = 0;
    auto Want = [this, &Index](std::string_view N, std::uint8_t Id) {
        if (N.size() < 16 && IsAsciiAlpha(N[0])) {
            FWantedFirstLetters[N.size()] |= 1u << (AsciiLower(N[0]) - 'a');
            TWantedName W {Id, static_cast<std::uint8_t>(Index < 64 ? Index : 64), {}};
            for (std::size_t K = 0; K < N.size(); ++K)
                W.Pattern[K] = AsciiLower(N[K]);
            FWantedNames[N.size()].push_back(W);
            ++Index;
        }
    };
    for (std::size_t I = 0; I < Names.size(); ++I)
        Want(Names[I], I < THTMLTag::NoId ? static_cast<std::uint8_t>(I) : THTMLTag::NoId);
    for (std::string_view N : {"color", "face", "size", "encoding"})
        Want(N, THTMLTag::NoId);
}

// HTML Standard, 13.2.5.8 Tag name state, from the name's first letter: FTag's name, folded
// to lower case; FP after the name.
void THTMLTokenizer::ReadTagName()
{
    const char* const S = FP;
    ScanTagName();
    if (FDecodeTagNames && ChangesWhenDecoded(S, FP, true)) {
        // Bytes that change when decoded, in a text where different bytes may decode alike:
        // the decoded name, so that names compare as their decoded forms do.
        const std::string_view Text = DecodedPart(S, FP);
        FTag.FFoldedName.clear();
        AppendFoldedName(FTag.FFoldedName, Text.data(), Text.size());
        FTag.FName = FTag.FFoldedName;
    }
}

// The tag name from FP folded to lower case, its bytes not decoded.
void THTMLTokenizer::ScanTagName()
{
    const char* S = FP;
#if defined(__SSE2__)
    // A name of fewer than sixteen bytes without NUL, as most are: folded in one step
    // whether or not it holds upper case.
    if (FE - S >= 16) {
        const TChunk C(S);
        const unsigned Ends = C.NameEnds<false>();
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
    std::uint8_t NameClasses = 0;
    FP = NameEnd<false>(FP, FE, NameClasses);
    const std::size_t N = static_cast<std::size_t>(FP - S);
    if (!(NameClasses & cNeedsFolding)) {
        FTag.FName = std::string_view(S, N);
        return;
    }
#if defined(__SSE2__)
    if (!(NameClasses & cNul) && N <= 16 && FE - S >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(FTag.FShortName), TChunk(S).Folded());
        FTag.FName = std::string_view(FTag.FShortName, N);
        return;
    }
#endif
    if (!(NameClasses & cNul) && N <= sizeof FTag.FShortName) {
        for (std::size_t I = 0; I < N; ++I)
            FTag.FShortName[I] = AsciiLower(S[I]);
        FTag.FName = std::string_view(FTag.FShortName, N);
        return;
    }
    if (!(NameClasses & cNul)) {
        FTag.FFoldedName.assign(S, N);
        for (char& C : FTag.FFoldedName)
            C = AsciiLower(C);
    } else {
        FTag.FFoldedName.clear();
        AppendFoldedName(FTag.FFoldedName, S, N);
    }
    FTag.FName = FTag.FFoldedName;
}

// ---- the attribute states

std::string THTMLTokenizer::FoldedName(const THTMLTag::TAttribute& A)
{
    std::string F;
    AppendFoldedName(F, A.Name, A.NameLength);
    return F;
}

// Whether two attribute names are the same once folded.
bool THTMLTokenizer::SameName(const THTMLTag::TAttribute& A, const THTMLTag::TAttribute& B)
{
    if (A.Nul || B.Nul)
        return FoldedName(A) == FoldedName(B);
    if (A.NameLength != B.NameLength || AsciiLower(A.Name[0]) != AsciiLower(B.Name[0]))
        return false;
    if (!A.Upper && !B.Upper)
        return std::memcmp(A.Name, B.Name, A.NameLength) == 0;
    for (std::uint32_t K = 0; K < A.NameLength; ++K)
        if (AsciiLower(A.Name[K]) != AsciiLower(B.Name[K]))
            return false;
    return true;
}

// The wanted name that the attribute name N (a letter first, shorter than 16 bytes,
// without NUL) is once folded, or nullptr. Upper: whether the name holds upper case.
const THTMLTokenizer::TWantedName* THTMLTokenizer::FindWantedName(
    const char* N, std::size_t NL, bool& Upper) const noexcept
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

// Adds the attribute unless the tag has its name already (HTML Standard, 13.2.5.33
// Attribute name state: the first one is kept). W: the wanted name it is, when the names
// are filtered.
void THTMLTokenizer::AddAttribute(const char* N, std::size_t NL, std::uint8_t NameClasses, const char* V,
    std::size_t VL, bool Decode, const TWantedName* W)
{
    THTMLTag::TAttribute A {N, V ? V : N, static_cast<std::uint32_t>(NL), static_cast<std::uint32_t>(VL),
        THTMLTag::NotFolded, 0, (NameClasses & cNeedsFolding) && !(NameClasses & cNul), false, Decode,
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
    A.Nul = NameClasses & cNul;
    if (A.Nul && (NameClasses & cNeedsFolding)) {
        for (std::size_t K = 0; K < NL; ++K)
            A.Upper |= IsAsciiUpperAlpha(N[K]);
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
                    return;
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

// HTML Standard, 13.2.5.32 Before attribute name state to 13.2.5.40 Self-closing start tag
// state: the attributes after a tag's name up to its ">". False when the text ends first
// (the tag is then dropped).
template <THTMLTokenizer::TKeep Keeping> bool THTMLTokenizer::ReadAttributesAs()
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
        std::uint8_t NameClasses = 0;
        bool Keep = Keeping == TKeep::All;
        const TWantedName* W = nullptr;
        if (Keeping == TKeep::All) {
            NameClasses = Class(*P);
            P = NameEnd<true>(P + 1, E, NameClasses);
        } else {
            P = NameEndOnly<true>(P + 1, E);
        }
        const std::size_t NL = static_cast<std::size_t>(P - N);
        // A name that is not one of those wanted: its value is skipped. (A name with
        // NUL is none of them.)
        if (Keeping == TKeep::Wanted && NL < 16 && IsAsciiAlpha(*N)
            && (FWantedFirstLetters[NL] >> (AsciiLower(*N) - 'a') & 1)) {
            bool Upper = false;
            W = FindWantedName(N, NL, Upper);
            Keep = W != nullptr;
            NameClasses = Upper ? cNeedsFolding : 0;
        }
        P = SkipWs(P, E);
        if (P == E)
            break;
        if (*P != '=') {
            if (Keep)
                AddAttribute(N, NL, NameClasses, nullptr, 0, false, W);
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
                AddAttribute(N, NL, NameClasses, V, static_cast<std::size_t>(P - V), Decode, W);
            ++P;
        } else if (Q == '>') {
            if (Keep)
                AddAttribute(N, NL, NameClasses, nullptr, 0, false, W);
            FP = P + 1;
            return true;
        } else {
            const char* V = P;
            bool Decode = false;
            P = Keep ? UnquotedEnd(P, E, Decode, FHighMask) : UnquotedEndOnly(P, E);
            if (P == E)
                break;
            if (Keep)
                AddAttribute(N, NL, NameClasses, V, static_cast<std::size_t>(P - V), Decode, W);
        }
    }
    FP = E;
    return false;
}

template bool THTMLTokenizer::ReadAttributesAs<THTMLTokenizer::TKeep::All>();
template bool THTMLTokenizer::ReadAttributesAs<THTMLTokenizer::TKeep::Wanted>();
template bool THTMLTokenizer::ReadAttributesAs<THTMLTokenizer::TKeep::None>();

} // namespace lf::detail
