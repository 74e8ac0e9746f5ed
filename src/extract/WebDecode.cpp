#include "WebDecode.h"

#include "platform/Ascii.h"
#include "platform/FileBlock.h"
#include "platform/Threads.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lf {

namespace {

struct TLabel {
    const char* Label;
    const char* Name;
};
struct TSingleByteTable {
    const char* Name;
    unsigned char Utf8[128][4]; // length, then the bytes
};
#include "EncodingTables.inc"

using TByte = unsigned char;

constexpr std::string_view ReplacementChar = "\xEF\xBF\xBD";

const TByte* Bytes(std::string_view S)
{
    return reinterpret_cast<const TByte*>(S.data());
}

// Tells the caller how much of its bytes the decoder has done with (see DecodeHTML).
struct TReleaser {
    const std::function<void(std::size_t)>* Release = nullptr;
    const TByte* Origin = nullptr; // the first byte of the caller's bytes
    void operator()(const TByte* UpTo) const
    {
        if (Release && *Release)
            (*Release)(static_cast<std::size_t>(UpTo - Origin));
    }
};

// Copies are made in steps of this many input bytes, each step's bytes released after it.
constexpr std::size_t ReleaseStep = std::size_t(4) << 20;

// The end of the step that starts at P: never between a CR and what follows it.
const TByte* StepEnd(const TByte* P, const TByte* End)
{
    const TByte* E = static_cast<std::size_t>(End - P) > ReleaseStep ? P + ReleaseStep : End;
    while (E < End && E[-1] == '\r')
        ++E;
    return E;
}

// ---- UTF-8

// The first byte at or after P that is not ASCII, or End. Sets CR when it passes a CR.
// Pages are nearly all ASCII, so this is where the time goes: 64 bytes a step.
const TByte* SkipAscii(const TByte* P, const TByte* End, bool& CR)
{
#if defined(__SSE2__)
    const __m128i Cr = _mm_set1_epi8('\r');
    while (End - P >= 64) {
        const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 16));
        const __m128i C = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 32));
        const __m128i D = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 48));
        if (!CR) {
            const __m128i Any = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(A, Cr), _mm_cmpeq_epi8(B, Cr)),
                _mm_or_si128(_mm_cmpeq_epi8(C, Cr), _mm_cmpeq_epi8(D, Cr)));
            CR = _mm_movemask_epi8(Any) != 0;
        }
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(A, B), _mm_or_si128(C, D))) != 0)
            break;
        P += 64;
    }
#endif
    while (P < End && *P < 0x80) {
        CR |= *P == '\r';
        ++P;
    }
    return P;
}

// The length of the well-formed sequence at P, whose first byte is not ASCII, or 0 when
// there is none; then Bad is the length of its maximal subpart, the bytes that together
// become one U+FFFD.
std::size_t SequenceAt(const TByte* P, const TByte* End, std::size_t& Bad)
{
    const TByte Lead = *P;
    std::size_t Need = 0;
    TByte Lo = 0x80, Hi = 0xBF;
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Need = 1;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Need = 2;
        if (Lead == 0xE0)
            Lo = 0xA0;
        else if (Lead == 0xED)
            Hi = 0x9F;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Need = 3;
        if (Lead == 0xF0)
            Lo = 0x90;
        else if (Lead == 0xF4)
            Hi = 0x8F;
    } else {
        Bad = 1;
        return 0;
    }
    for (std::size_t I = 1; I <= Need; ++I) {
        if (P + I >= End || P[I] < Lo || P[I] > Hi) {
            Bad = I;
            return 0;
        }
        Lo = 0x80;
        Hi = 0xBF;
    }
    return Need + 1;
}

// The first byte at or after P where the UTF-8 is not well formed, or End.
const TByte* SkipValidUTF8(const TByte* P, const TByte* End, bool& CR)
{
    for (;;) {
        P = SkipAscii(P, End, CR);
        while (P < End && *P >= 0x80) {
            std::size_t Bad = 0;
            const std::size_t N = SequenceAt(P, End, Bad);
            if (N == 0)
                return P;
            P += N;
        }
        if (P == End)
            return P;
    }
}

// UTF-8 with every maximal subpart of an ill-formed sequence replaced by one U+FFFD. The
// output is appended within what is reserved, so it takes memory as it goes; the input is
// released step by step, each step ending before a byte that cannot continue a sequence,
// so that no sequence and no maximal subpart is cut.
void DecodeUTF8(std::string_view In, std::string& Out, const TReleaser& Released)
{
    Out.reserve(In.size() + In.size() / 8 + 16);
    const TByte* P = Bytes(In);
    const TByte* const End = P + In.size();
    bool CR = false;
    while (P < End) {
        const TByte* Step = static_cast<std::size_t>(End - P) > ReleaseStep ? P + ReleaseStep : End;
        while (Step < End && (*Step & 0xC0) == 0x80)
            ++Step;
        while (P < Step) {
            const TByte* Stop = SkipValidUTF8(P, Step, CR);
            Out.append(reinterpret_cast<const char*>(P), static_cast<std::size_t>(Stop - P));
            if (Stop == Step)
                break;
            std::size_t Bad = 1;
            SequenceAt(Stop, Step, Bad);
            Out += ReplacementChar;
            P = Stop + Bad;
        }
        P = Step;
        Released(P);
    }
}

char* PutCodePoint(char* D, std::uint32_t C)
{
    if (C < 0x80) {
        *D++ = static_cast<char>(C);
    } else if (C < 0x800) {
        *D++ = static_cast<char>(0xC0 | (C >> 6));
        *D++ = static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        *D++ = static_cast<char>(0xE0 | (C >> 12));
        *D++ = static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        *D++ = static_cast<char>(0x80 | (C & 0x3F));
    } else {
        *D++ = static_cast<char>(0xF0 | (C >> 18));
        *D++ = static_cast<char>(0x80 | ((C >> 12) & 0x3F));
        *D++ = static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        *D++ = static_cast<char>(0x80 | (C & 0x3F));
    }
    return D;
}

// ---- Single-byte encodings and UTF-16

// Room for up to Size bytes of output in Out, plus the slack that CopyNormalizing's 16-byte
// stores need, claimed but not yet touched: Grow makes it usable step by step, so that the
// output takes memory only as the input that it copies is released. A large block goes on
// huge pages: first-touch faults on 4 KiB pages cost more than the decoding does.
char* PrepareOutput(std::string& Out, std::size_t Size)
{
    Out.clear();
    Out.reserve(Size + 16);
    if (Size >= (std::size_t(4) << 20))
        AdviseHugePages(Out.data(), Out.capacity());
    return Out.data();
}

// Makes room for More bytes (and the slack) at D, within what PrepareOutput claimed.
char* Grow(std::string& Out, char* D, std::size_t More)
{
    const std::size_t Used = static_cast<std::size_t>(D - Out.data());
    if (Used + More + 16 > Out.size())
        Out.resize(std::min(Used + More + 16, Out.capacity()));
    return Out.data() + Used;
}

void FinishOutput(std::string& Out, const char* End)
{
    Out.resize(static_cast<std::size_t>(End - Out.data()));
}

// Copies bytes from P to D, turning CR LF and a lone CR into LF, up to End or, when
// StopAtHigh, up to the first byte that is not ASCII; returns where it stopped. D needs
// 16 bytes of slack beyond what it is given.
const TByte* CopyNormalizing(const TByte* P, const TByte* End, char*& D, bool StopAtHigh)
{
#if defined(__SSE2__)
    const __m128i Cr = _mm_set1_epi8('\r');
    const int HighMask = StopAtHigh ? 0xFFFF : 0;
    while (End - P >= 16) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(D), V);
        const int Special = _mm_movemask_epi8(_mm_cmpeq_epi8(V, Cr)) | (_mm_movemask_epi8(V) & HighMask);
        if (Special == 0) {
            P += 16;
            D += 16;
            continue;
        }
        const int K = __builtin_ctz(static_cast<unsigned>(Special));
        P += K;
        D += K;
        if (*P >= 0x80)
            return P;
        *D++ = '\n';
        ++P;
        if (P < End && *P == '\n')
            ++P;
    }
#endif
    while (P < End) {
        const TByte C = *P;
        if (C >= 0x80 && StopAtHigh)
            return P;
        ++P;
        if (C == '\r') {
            *D++ = '\n';
            if (P < End && *P == '\n')
                ++P;
        } else {
            *D++ = static_cast<char>(C);
        }
    }
    return P;
}

// The number of bytes that are not ASCII; sets CR when there is a CR.
std::size_t CountHigh(const TByte* P, const TByte* End, bool& CR)
{
    std::size_t High = 0;
#if defined(__SSE2__)
    const __m128i Cr = _mm_set1_epi8('\r');
    __m128i AnyCr = _mm_setzero_si128();
    while (End - P >= 16) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        if (const int Mask = _mm_movemask_epi8(V)) // rare: no popcount instruction is assumed
            High += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(Mask)));
        AnyCr = _mm_or_si128(AnyCr, _mm_cmpeq_epi8(V, Cr));
        P += 16;
    }
    CR |= _mm_movemask_epi8(AnyCr) != 0;
#endif
    for (; P < End; ++P) {
        High += *P >= 0x80;
        CR |= *P == '\r';
    }
    return High;
}

// A single-byte encoding whose lower half is ASCII; Upper writes the UTF-8 of a byte of the
// upper half (at most three bytes). Newlines are normalised on the way. False, with Out
// untouched, when the bytes are ASCII without a CR: they are their own text then.
template <typename TUpper>
bool DecodeSingleByte(std::string_view In, std::string& Out, const TReleaser& Released, TUpper Upper)
{
    const TByte* P = Bytes(In);
    const TByte* const End = P + In.size();
    bool CR = false;
    // The bytes of the upper half step by step, counted once: their sum sizes the output,
    // each step's count makes room for that step.
    std::vector<std::size_t> StepHigh;
    std::size_t High = 0;
    for (const TByte* Q = P; Q < End;) {
        const TByte* const Stop = StepEnd(Q, End);
        StepHigh.push_back(CountHigh(Q, Stop, CR));
        High += StepHigh.back();
        Q = Stop;
    }
    if (High == 0 && !CR)
        return false;
    char* D = PrepareOutput(Out, In.size() + 2 * High);
    for (std::size_t Step = 0; P < End; ++Step) {
        const TByte* const Stop = StepEnd(P, End);
        D = Grow(Out, D, static_cast<std::size_t>(Stop - P) + 2 * StepHigh[Step]);
        while (P < Stop) {
            P = CopyNormalizing(P, Stop, D, true);
            for (; P < Stop && *P >= 0x80; ++P)
                D = Upper(D, *P);
        }
        Released(P);
    }
    FinishOutput(Out, D);
    return true;
}

bool DecodeTable(
    const TSingleByteTable& Table, std::string_view In, std::string& Out, const TReleaser& Released)
{
    return DecodeSingleByte(In, Out, Released, [&Table](char* D, TByte B) {
        const unsigned char* Cell = Table.Utf8[B - 0x80];
        std::memcpy(D, Cell + 1, 3);
        return D + Cell[0];
    });
}

bool DecodeUserDefined(std::string_view In, std::string& Out, const TReleaser& Released)
{
    // 0x80 to 0xFF are U+F780 to U+F7FF.
    return DecodeSingleByte(In, Out, Released, [](char* D, TByte B) { return PutCodePoint(D, 0xF700u + B); });
}

void DecodeUTF16(std::string_view In, bool BigEndian, std::string& Out)
{
    const TByte* P = Bytes(In);
    const std::size_t N = In.size();
    Out.resize(N / 2 * 3 + 3);
    char* D = Out.data();
    std::uint32_t Lead = 0; // a lead surrogate waiting for its trail
    std::size_t I = 0;
    for (; I + 1 < N; I += 2) {
        const std::uint32_t U = BigEndian ? (P[I] << 8 | P[I + 1]) : (P[I] | P[I + 1] << 8);
        if (Lead != 0) {
            if (U >= 0xDC00 && U <= 0xDFFF) {
                D = PutCodePoint(D, 0x10000 + ((Lead - 0xD800) << 10) + (U - 0xDC00));
                Lead = 0;
                continue;
            }
            D = PutCodePoint(D, 0xFFFD); // and U is read anew
            Lead = 0;
        }
        if (U >= 0xD800 && U <= 0xDBFF)
            Lead = U;
        else if (U >= 0xDC00 && U <= 0xDFFF)
            D = PutCodePoint(D, 0xFFFD);
        else
            D = PutCodePoint(D, U);
    }
    if (Lead != 0 || I < N)
        D = PutCodePoint(D, 0xFFFD);
    Out.resize(static_cast<std::size_t>(D - Out.data()));
}

// ---- Encodings through ICU

// ICU's converter for an encoding of the table, where the names differ or ICU's own entry
// for the name is not the variant that browsers use.
const char* ICUName(std::string_view Encoding)
{
    static const std::pair<std::string_view, const char*> Names[] = {
        {"Big5", "ibm-1375_P100-2008"}, // Big5 with the HKSCS extension
        {"EUC-KR", "windows-949-2000"},
        {"GBK", "gb18030"}, // GBK is decoded as gb18030
        {"ISO-8859-8-I", "ISO-8859-8"},
        {"Shift_JIS", "windows-31j"},
        {"windows-874", "windows-874-2000"},
    };
    for (const auto& [Name, Icu] : Names)
        if (Name == Encoding)
            return Icu;
    return nullptr;
}

// Bytes that do not decode become U+FFFD (ICU's own substitute is U+001A for some converters).
void ToUnicodeReplacement(const void*, UConverterToUnicodeArgs* Args, const char*, int32_t,
    UConverterCallbackReason Reason, UErrorCode* Error)
{
    if (Reason > UCNV_IRREGULAR)
        return;
    *Error = U_ZERO_ERROR;
    const UChar Replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(Args, &Replacement, 1, 0, Error);
}

struct TConverterCloser {
    void operator()(UConverter* C) const { ucnv_close(C); }
};
using TConverter = std::unique_ptr<UConverter, TConverterCloser>;

// False when ICU has no converter for the encoding.
bool DecodeICU(std::string_view Encoding, std::string_view In, std::string& Out)
{
    const char* Name = ICUName(Encoding);
    const std::string Own(Encoding);
    UErrorCode Error = U_ZERO_ERROR;
    TConverter Source(ucnv_open(Name ? Name : Own.c_str(), &Error));
    if (U_FAILURE(Error) || !Source)
        return false;
    ucnv_setToUCallBack(Source.get(), ToUnicodeReplacement, nullptr, nullptr, nullptr, &Error);
    TConverter Target(ucnv_open("UTF-8", &Error));
    if (U_FAILURE(Error) || !Target)
        return false;

    Out.resize(std::max<std::size_t>(In.size() + In.size() / 2, 64));
    char* To = Out.data();
    const char* From = In.data();
    UChar Pivot[4096];
    UChar* PivotSource = Pivot;
    UChar* PivotTarget = Pivot;
    bool Reset = true;
    for (;;) {
        Error = U_ZERO_ERROR;
        ucnv_convertEx(Target.get(), Source.get(), &To, Out.data() + Out.size(), &From, In.data() + In.size(),
            Pivot, &PivotSource, &PivotTarget, Pivot + std::size(Pivot), Reset, true, &Error);
        Reset = false;
        if (Error != U_BUFFER_OVERFLOW_ERROR)
            break;
        const std::size_t Used = static_cast<std::size_t>(To - Out.data());
        Out.resize(Out.size() * 2);
        To = Out.data() + Used;
    }
    if (U_FAILURE(Error))
        return false;
    Out.resize(static_cast<std::size_t>(To - Out.data()));
    return true;
}

// ---- Newlines

// CR LF and a lone CR become LF. Dst may be Src (it never runs ahead of it).
std::size_t NormalizeNewlines(const char* Src, std::size_t N, char* Dst)
{
    const char* const End = Src + N;
    char* D = Dst;
    while (Src < End) {
        const void* Found = std::memchr(Src, '\r', static_cast<std::size_t>(End - Src));
        const char* Stop = Found ? static_cast<const char*>(Found) : End;
        const std::size_t Run = static_cast<std::size_t>(Stop - Src);
        if (D != Src)
            std::memmove(D, Src, Run);
        D += Run;
        if (Stop == End)
            break;
        *D++ = '\n';
        Src = Stop + 1;
        if (Src < End && *Src == '\n')
            ++Src;
    }
    return static_cast<std::size_t>(D - Dst);
}

// ---- The prescan

// "Extracting a character encoding from a meta element": the encoding a content attribute's
// value names after "charset=", empty for none.
std::string_view EncodingFromContent(std::string_view S)
{
    std::size_t P = 0;
    for (;;) {
        std::size_t Found = std::string_view::npos;
        for (std::size_t I = P; I + 7 <= S.size(); ++I) {
            std::size_t K = 0;
            while (K < 7 && AsciiLower(S[I + K]) == "charset"[K])
                ++K;
            if (K == 7) {
                Found = I;
                break;
            }
        }
        if (Found == std::string_view::npos)
            return {};
        P = Found + 7;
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

class TPrescan {
public:
    explicit TPrescan(std::string_view All)
        : B(All.substr(0, 1024))
    {
    }
    std::string_view Run();

private:
    struct TAbort { }; // ran out of bytes
    enum class TGot { None, Attribute };

    char At(std::size_t I) const
    {
        if (I >= B.size())
            throw TAbort {};
        return B[I];
    }
    bool Starts(std::size_t I, std::string_view S) const { return B.substr(I, S.size()) == S; }
    TGot GetAttribute();
    std::string_view Meta();

    std::string_view B;
    std::size_t P = 0;
    std::string Name, Value;
};

TPrescan::TGot TPrescan::GetAttribute()
{
    while (IsAsciiWhitespace(At(P)) || At(P) == '/')
        ++P;
    if (At(P) == '>')
        return TGot::None;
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
                return TGot::Attribute;
            ++P;
            break;
        }
        if (C == '/' || C == '>')
            return TGot::Attribute;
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
                return TGot::Attribute;
            }
            Value += AsciiLower(C);
        }
    }
    if (Q == '>')
        return TGot::Attribute;
    Value += AsciiLower(Q);
    ++P;
    for (;;) {
        const char C = At(P);
        if (IsAsciiWhitespace(C) || C == '>')
            return TGot::Attribute;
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
    while (GetAttribute() == TGot::Attribute) {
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
                    throw TAbort {};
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
                while (GetAttribute() == TGot::Attribute) { }
                continue;
            }
            if (Next == '!' || Next == '/' || Next == '?') {
                const std::size_t Close = B.find('>', P + 1);
                if (Close == std::string_view::npos)
                    throw TAbort {};
                P = Close;
            }
        }
    } catch (const TAbort&) {
    }
    return XMLEncoding(B);
}

// Whether Text lies in S (an empty Text at its end included).
bool Inside(const std::string& S, std::string_view Text)
{
    const std::less_equal<const char*> LE;
    return LE(S.data(), Text.data()) && LE(Text.data() + Text.size(), S.data() + S.size());
}

// Whether Text lies in the block.
bool InPages(const TPageBlock& P, std::string_view Text)
{
    const std::less_equal<const char*> LE;
    return P.Data() && !Text.empty() && LE(P.Data(), Text.data())
        && LE(Text.data() + Text.size(), P.Data() + P.Size());
}

} // namespace

TDecodedText::TDecodedText(const TDecodedText& Other)
    : Text(Other.Text)
    , Storage(Other.Storage)
    , Encoding(Other.Encoding)
{
    if (InPages(Other.Pages, Other.Text)) {
        Storage.assign(Other.Text); // a copy is rare: one block of pages is enough
        Text = Storage;
    } else if (Inside(Other.Storage, Other.Text)) {
        Text = {Storage.data() + (Other.Text.data() - Other.Storage.data()), Other.Text.size()};
    }
}

TDecodedText::TDecodedText(TDecodedText&& Other) noexcept
{
    *this = std::move(Other);
}

TDecodedText& TDecodedText::operator=(const TDecodedText& Other)
{
    if (this != &Other)
        *this = TDecodedText(Other);
    return *this;
}

TDecodedText& TDecodedText::operator=(TDecodedText&& Other) noexcept
{
    if (this != &Other) {
        const bool InStorage = !InPages(Other.Pages, Other.Text) && Inside(Other.Storage, Other.Text);
        const std::size_t Offset
            = InStorage ? static_cast<std::size_t>(Other.Text.data() - Other.Storage.data()) : 0;
        Encoding = std::move(Other.Encoding);
        // Through a temporary: a move assignment from a short string would keep this
        // object's old buffer, and a whole document's copy must go with it.
        std::string Taken(std::move(Other.Storage));
        Storage.swap(Taken);
        Pages = std::move(Other.Pages); // its pages stay where they are
        Text = InStorage ? std::string_view(Storage.data() + Offset, Other.Text.size()) : Other.Text;
        Other.Text = {};
    }
    return *this;
}

bool TDecodedText::OwnsText() const noexcept
{
    return !Text.empty() && (InPages(Pages, Text) || Inside(Storage, Text));
}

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
    const auto* It = std::lower_bound(std::begin(Labels), std::end(Labels), Key,
        [](const TLabel& L, std::string_view K) { return std::string_view(L.Label) < K; });
    if (It == std::end(Labels) || Key != It->Label)
        return {};
    return It->Name;
}

std::string_view PrescanEncoding(std::string_view Bytes)
{
    return TPrescan(Bytes).Run();
}

namespace {

// ---- Large documents on several threads

// How a decoding in parts runs: the threads, the size of a part, and what to call when the
// input bytes From to To (offsets into the caller's bytes, at Origin) are read no more.
struct TSplitRun {
    TDecodeSplit Split;
    const std::function<void(std::size_t, std::size_t)>* ReleaseRange = nullptr;
    const TByte* Origin = nullptr;
    // Called for each part before it is first read, on the thread that reads it.
    const std::function<void(std::size_t, std::size_t)>* Prepare = nullptr;
};

// What the parts are decoded as.
enum class TPartCode { CopyUTF8, RepairUTF8, Table };

// The number of CR LF pairs in [P, End); sets CR when there is a CR at all.
std::size_t CountCRLF(const TByte* P, const TByte* End, bool& CR)
{
    std::size_t Pairs = 0;
#if defined(__SSE2__)
    // Counted in byte lanes, summed every 255 steps before a lane can overflow: no branch on
    // the lines' ends, and no popcount, which is a library call without the instruction.
    const __m128i Cr = _mm_set1_epi8('\r');
    const __m128i Lf = _mm_set1_epi8('\n');
    const __m128i Zero = _mm_setzero_si128();
    __m128i AnyCr = Zero, Lanes = Zero;
    auto Sum = [&Zero](__m128i V) {
        const __m128i Halves = _mm_sad_epu8(V, Zero);
        return static_cast<std::size_t>(_mm_cvtsi128_si32(Halves))
            + static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(Halves, 8)));
    };
    for (unsigned Steps = 0; End - P >= 17; P += 16) {
        const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 1));
        const __m128i IsCr = _mm_cmpeq_epi8(A, Cr);
        AnyCr = _mm_or_si128(AnyCr, IsCr);
        Lanes = _mm_sub_epi8(Lanes, _mm_and_si128(IsCr, _mm_cmpeq_epi8(B, Lf)));
        if (++Steps == 255) {
            Pairs += Sum(Lanes);
            Lanes = Zero;
            Steps = 0;
        }
    }
    Pairs += Sum(Lanes);
    CR |= _mm_movemask_epi8(AnyCr) != 0;
#endif
    for (; P < End; ++P) {
        if (*P == '\r') {
            CR = true;
            Pairs += P + 1 < End && P[1] == '\n';
        }
    }
    return Pairs;
}

// The bytes that the upper half of a single-byte encoding adds in UTF-8 over [P, End).
std::size_t TableGrowth(const TSingleByteTable& Table, const TByte* P, const TByte* End)
{
    std::size_t Growth = 0;
#if defined(__SSE2__)
    while (End - P >= 16) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        for (unsigned Mask = static_cast<unsigned>(_mm_movemask_epi8(V)); Mask; Mask &= Mask - 1)
            Growth += Table.Utf8[P[__builtin_ctz(Mask)] - 0x80][0] - 1u;
        P += 16;
    }
#endif
    for (; P < End; ++P)
        if (*P >= 0x80)
            Growth += Table.Utf8[*P - 0x80][0] - 1u;
    return Growth;
}

// The bytes that replacing the ill-formed UTF-8 of [P, End) adds: each maximal subpart
// becomes the three bytes of U+FFFD.
std::size_t RepairGrowth(const TByte* P, const TByte* End)
{
    std::size_t Growth = 0;
    bool CR = false;
    while (P < End) {
        const TByte* Stop = SkipValidUTF8(P, End, CR);
        if (Stop == End)
            break;
        std::size_t Bad = 1;
        SequenceAt(Stop, End, Bad);
        Growth += 3 - Bad; // may take away: a maximal subpart is at most three bytes
        P = Stop + Bad;
    }
    return Growth;
}

// Decodes [P, End) to D, newlines normalised; D needs 16 bytes of slack beyond the output.
char* DecodePart(TPartCode Code, const TSingleByteTable* Table, const TByte* P, const TByte* End, char* D)
{
    if (Code == TPartCode::Table) {
        while (P < End) {
            P = CopyNormalizing(P, End, D, true);
            for (; P < End && *P >= 0x80; ++P) {
                const unsigned char* Cell = Table->Utf8[*P - 0x80];
                std::memcpy(D, Cell + 1, 3);
                D += Cell[0];
            }
        }
        return D;
    }
    if (Code == TPartCode::CopyUTF8) {
        CopyNormalizing(P, End, D, false);
        return D;
    }
    bool CR = false;
    while (P < End) {
        const TByte* Stop = SkipValidUTF8(P, End, CR);
        CopyNormalizing(P, Stop, D, false);
        if (Stop == End)
            break;
        std::size_t Bad = 1;
        SequenceAt(Stop, End, Bad);
        std::memcpy(D, ReplacementChar.data(), ReplacementChar.size());
        D += ReplacementChar.size();
        P = Stop + Bad;
    }
    return D;
}

// Whether the parts may be cut at At: never between a CR and what follows it, nor before a
// byte that may continue a UTF-8 sequence, so that no sequence, maximal subpart or CR LF is
// cut apart and each part decodes on its own as it would within the whole.
bool CutsCleanly(const TByte* At, const TByte* Begin, const TByte* End)
{
    return At == Begin || At == End || (At[-1] != '\r' && (*At & 0xC0) != 0x80);
}

// The size of the parts a large document of Size bytes is cut into for Threads threads: four
// a thread, so that they share the work evenly.
std::size_t PartSize(std::size_t Size, unsigned Threads)
{
    return std::max<std::size_t>(std::size_t(256) << 10, Size / (std::size_t(Threads) * 4) + 1);
}

// The parts' bounds, Begin first and End last: each cut at PieceSize bytes or a little after,
// where CutsCleanly allows.
std::vector<const TByte*> CutInParts(const TByte* Begin, const TByte* End, std::size_t PieceSize)
{
    std::vector<const TByte*> Cuts {Begin};
    while (static_cast<std::size_t>(End - Cuts.back()) > PieceSize) {
        const TByte* At = Cuts.back() + PieceSize;
        while (!CutsCleanly(At, Begin, End))
            ++At;
        if (At == End)
            break;
        Cuts.push_back(At);
    }
    Cuts.push_back(End);
    return Cuts;
}

// DecodeAs for a large document whose encoding decodes in parts (UTF-8 or none named,
// windows-1252, ISO-8859-16): the parts are checked, measured and then written at their
// places in one block on all threads, so that the block's fresh pages are taken on all
// cores too. False, with Result untouched, when the document is not worth cutting.
bool DecodeInParts(std::string_view Encoding, std::string_view In, const TSplitRun& Run, TDecodedText& Result)
{
    const unsigned Threads = Run.Split.Threads;
    const bool Unicode = Encoding.empty() || Encoding == "UTF-8";
    const TSingleByteTable* Table = Encoding == "windows-1252" ? &Windows1252
        : Encoding == "ISO-8859-16"                            ? &Iso885916
                                                               : nullptr;
    if (Threads <= 1 || (!Unicode && !Table))
        return false;
    const std::size_t PieceSize = Run.Split.PartSize ? Run.Split.PartSize : PartSize(In.size(), Threads);
    if (In.size() < 2 * PieceSize)
        return false;
    const TByte* const Begin = Bytes(In);
    const TByte* const End = Begin + In.size();
    std::vector<const TByte*> Cuts = CutInParts(Begin, End, PieceSize);
    const std::size_t N = Cuts.size() - 1;

    struct TPart {
        bool Valid = true; // well-formed UTF-8
        bool CR = false;
        std::size_t Size = 0; // of its text
    };
    std::vector<TPart> Parts(N);
    bool Valid = true, CR = false;
    auto Prepare = [&](std::size_t K) {
        if (Run.Prepare && *Run.Prepare)
            (*Run.Prepare)(static_cast<std::size_t>(Cuts[K] - Run.Origin),
                static_cast<std::size_t>(Cuts[K + 1] - Run.Origin));
    };
    if (Unicode) {
        RunParallel(N, Threads, [&](std::size_t K) {
            Prepare(K);
            // A local mark: the parts' share cache lines, and the scan sets it at every CR.
            bool PartCR = false;
            TPart& Part = Parts[K];
            Part.Valid = SkipValidUTF8(Cuts[K], Cuts[K + 1], PartCR) == Cuts[K + 1];
            Part.CR = PartCR;
        });
        for (const TPart& Part : Parts) {
            Valid = Valid && Part.Valid;
            CR = CR || Part.CR;
        }
        if (Valid) {
            Result.Encoding = "UTF-8";
            if (!CR) {
                Result.Text = In; // the common case: no copy
                return true;
            }
        } else if (Encoding.empty()) {
            Table = &Windows1252;
        }
    }
    // Table is none only for declared UTF-8 that is not well formed.
    const TPartCode Code = Unicode && Valid ? TPartCode::CopyUTF8
        : Table                             ? TPartCode::Table
                                            : TPartCode::RepairUTF8;
    Result.Encoding = Code == TPartCode::Table ? Table->Name : "UTF-8";
    bool Changes = false;
    RunParallel(N, Threads, [&](std::size_t K) {
        if (!Unicode)
            Prepare(K);
        TPart& Part = Parts[K];
        const TByte* const P = Cuts[K];
        const TByte* const Stop = Cuts[K + 1];
        bool PartCR = false; // local, as above
        Part.Size = static_cast<std::size_t>(Stop - P) - CountCRLF(P, Stop, PartCR);
        Part.CR = PartCR;
        if (Code == TPartCode::Table)
            Part.Size += TableGrowth(*Table, P, Stop);
        else if (Code == TPartCode::RepairUTF8 && !Part.Valid)
            Part.Size += RepairGrowth(P, Stop);
    });
    std::vector<std::size_t> At(N + 1, 0);
    for (std::size_t K = 0; K < N; ++K) {
        At[K + 1] = At[K] + Parts[K].Size;
        Changes = Changes || Parts[K].CR;
    }
    if (Code == TPartCode::Table && !Changes && At[N] == In.size()) {
        Result.Text = In; // ASCII without a CR reads the same in each of them
        return true;
    }
    constexpr std::size_t Slack = 64;
    Result.Pages = TPageBlock::Claim(At[N] + Slack);
    AdviseHugePages(Result.Pages.Data(), Result.Pages.Size());
    char* const Out = Result.Pages.Data();
    RunParallel(N, Threads, [&](std::size_t K) {
        const TByte* const P = Cuts[K];
        const TByte* const Stop = Cuts[K + 1];
        // The last bytes of a part go through a buffer of their own: the 16-byte stores would
        // otherwise run into the next part's place, which another thread may have written.
        const TByte* Tail = Stop - std::min<std::size_t>(static_cast<std::size_t>(Stop - P), Slack);
        while (!CutsCleanly(Tail, P, Stop))
            --Tail;
        const TPartCode PartCode
            = Code == TPartCode::RepairUTF8 && Parts[K].Valid ? TPartCode::CopyUTF8 : Code;
        char* D = DecodePart(PartCode, Table, P, Tail, Out + At[K]);
        std::string Last(static_cast<std::size_t>(Stop - Tail) * 3 + Slack, '\0');
        const char* const LastEnd = DecodePart(PartCode, Table, Tail, Stop, Last.data());
        const std::size_t LastSize = static_cast<std::size_t>(LastEnd - Last.data());
        if (static_cast<std::size_t>(D - Out) + LastSize != At[K + 1])
            throw std::logic_error("DecodeHTML: a part decoded to another size than measured");
        std::memcpy(D, Last.data(), LastSize);
        if (Run.ReleaseRange && *Run.ReleaseRange)
            (*Run.ReleaseRange)(
                static_cast<std::size_t>(P - Run.Origin), static_cast<std::size_t>(Stop - Run.Origin));
    });
    Result.Text = std::string_view(Out, At[N]);
    return true;
}

// Decodes In (without its BOM) as Encoding; an empty Encoding means none was named: UTF-8
// when In is valid UTF-8, else windows-1252. With Run, a large document is decoded in parts
// on several threads.
TDecodedText DecodeAs(
    std::string_view Encoding, std::string_view In, const TReleaser& Released, const TSplitRun* Run = nullptr)
{
    TDecodedText Result;
    if (Run && DecodeInParts(Encoding, In, *Run, Result))
        return Result;
    const TByte* const Begin = Bytes(In);
    const TByte* const End = Begin + In.size();
    bool CR = false;
    std::string& Out = Result.Storage;
    if (Encoding.empty() || Encoding == "UTF-8") {
        if (SkipValidUTF8(Begin, End, CR) == End) {
            Result.Encoding = "UTF-8";
            if (!CR) {
                Result.Text = In; // the common case: no copy
                return Result;
            }
            char* D = PrepareOutput(Out, In.size());
            for (const TByte* P = Begin; P < End;) {
                const TByte* const Stop = StepEnd(P, End);
                D = Grow(Out, D, static_cast<std::size_t>(Stop - P));
                P = CopyNormalizing(P, Stop, D, false);
                Released(P);
            }
            FinishOutput(Out, D);
            Result.Text = Out;
            return Result;
        }
        if (Encoding.empty())
            Encoding = "windows-1252";
    }
    if (Encoding == "windows-1252" || Encoding == "ISO-8859-16" || Encoding == "x-user-defined") {
        const bool Decoded = Encoding == "windows-1252" ? DecodeTable(Windows1252, In, Out, Released)
            : Encoding == "ISO-8859-16"                 ? DecodeTable(Iso885916, In, Out, Released)
                                                        : DecodeUserDefined(In, Out, Released);
        Result.Encoding = std::string(Encoding);
        Result.Text = Decoded ? std::string_view(Out) : In; // pure ASCII reads the same in each of them
        return Result;
    }
    if (Encoding == "UTF-8") {
        DecodeUTF8(In, Out, Released);
    } else if (Encoding == "UTF-16BE" || Encoding == "UTF-16LE") {
        DecodeUTF16(In, Encoding == "UTF-16BE", Out);
    } else if (Encoding == "replacement") {
        // Encodings that could smuggle markup past a reader that does not know them: the
        // whole document is one U+FFFD.
        if (!In.empty())
            Out = ReplacementChar;
    } else if (!DecodeICU(Encoding, In, Out)) {
        // No converter on this system: read it as if nothing had been declared.
        return DecodeAs({}, In, Released, Run);
    }
    Released(End);
    Result.Encoding = std::string(Encoding);
    if (std::memchr(Out.data(), '\r', Out.size()))
        Out.resize(NormalizeNewlines(Out.data(), Out.size(), Out.data()));
    Result.Text = Out;
    return Result;
}

} // namespace

namespace {

// The encoding by the BOM, the transport and the prescan; In loses its BOM.
std::string_view ChooseEncoding(std::string_view& In, std::string_view TransportLabel)
{
    std::string_view Encoding;
    if (In.substr(0, 3) == "\xEF\xBB\xBF") {
        Encoding = "UTF-8";
        In.remove_prefix(3);
    } else if (In.substr(0, 2) == "\xFE\xFF") {
        Encoding = "UTF-16BE";
        In.remove_prefix(2);
    } else if (In.substr(0, 2) == "\xFF\xFE") {
        Encoding = "UTF-16LE";
        In.remove_prefix(2);
    }
    if (Encoding.empty() && !TransportLabel.empty())
        Encoding = EncodingForLabel(TransportLabel);
    if (Encoding.empty())
        Encoding = PrescanEncoding(In);
    return Encoding;
}

// A file block is emptied when the text is a copy; else the text points into it.
void DropCopiedBlock(TFileBlock& Block, std::string_view File, const TDecodedText& Decoded)
{
    const std::string_view Text = Decoded.Text;
    if (Text.empty() || Text.data() < File.data() || Text.data() >= File.data() + File.size())
        Block = TFileBlock();
}

} // namespace

namespace {

// Whether In is well-formed UTF-8; a large one is looked at in parts on Threads threads, cut
// as a decoding in parts cuts it, so that no sequence is cut apart.
bool WellFormedUTF8(std::string_view In, unsigned Threads)
{
    const TByte* const Begin = Bytes(In);
    const TByte* const End = Begin + In.size();
    const std::size_t Size = PartSize(In.size(), Threads);
    bool CR = false;
    if (Threads <= 1 || In.size() < 2 * Size)
        return SkipValidUTF8(Begin, End, CR) == End;
    const std::vector<const TByte*> Cuts = CutInParts(Begin, End, Size);
    std::atomic<bool> Bad {false};
    RunParallel(Cuts.size() - 1, Threads, [&](std::size_t K) {
        bool PartCR = false;
        if (!Bad.load(std::memory_order_relaxed)
            && SkipValidUTF8(Cuts[K], Cuts[K + 1], PartCR) != Cuts[K + 1])
            Bad.store(true, std::memory_order_relaxed);
    });
    return !Bad.load();
}

} // namespace

bool ReadableAsBytes(
    std::string_view In, std::string_view TransportLabel, TByteDocument& Document, unsigned Threads)
{
    std::string_view Encoding = ChooseEncoding(In, TransportLabel);
    TByteDocument::TCode Code;
    if (Encoding.empty() || Encoding == "UTF-8") {
        if (WellFormedUTF8(In, Threads)) {
            Encoding = "UTF-8";
            Code = TByteDocument::TCode::UTF8;
        } else if (Encoding.empty()) {
            Encoding = "windows-1252";
            Code = TByteDocument::TCode::Windows1252;
        } else {
            Code = TByteDocument::TCode::RepairUTF8; // declared so: its bad sequences become U+FFFD
        }
    } else if (Encoding == "windows-1252") {
        Code = TByteDocument::TCode::Windows1252;
    } else if (Encoding == "ISO-8859-16") {
        Code = TByteDocument::TCode::Iso885916;
    } else {
        return false;
    }
    Document.Bytes = In;
    Document.Encoding = Encoding;
    Document.HighBytesNeedDecoding = Code != TByteDocument::TCode::UTF8;
    Document.BytesCompareAsText = Code != TByteDocument::TCode::RepairUTF8;
    Document.FCode = Code;
    return true;
}

void TByteDocument::AppendText(std::string_view Part, std::string& Out) const
{
    const TSingleByteTable* const Table = FCode == TCode::Windows1252 ? &Windows1252
        : FCode == TCode::Iso885916                                   ? &Iso885916
                                                                      : nullptr;
    const TPartCode Code = Table     ? TPartCode::Table
        : FCode == TCode::RepairUTF8 ? TPartCode::RepairUTF8
                                     : TPartCode::CopyUTF8;
    const std::size_t Old = Out.size();
    // The stores of 16 bytes need their slack; a byte of the upper half takes at most three,
    // as does a bad byte of UTF-8.
    Out.resize(Old + Part.size() * (Code == TPartCode::CopyUTF8 ? 1 : 3) + 16);
    char* const D = Out.data() + Old;
    const TByte* const P = reinterpret_cast<const TByte*>(Part.data());
    char* const End = DecodePart(Code, Table, P, P + Part.size(), D);
    Out.resize(static_cast<std::size_t>(End - Out.data()));
}

TDecodedText DecodeHTML(std::string_view In, std::string_view TransportLabel)
{
    return DecodeHTML(In, TransportLabel, std::function<void(std::size_t)>());
}

TDecodedText DecodeHTML(
    std::string_view In, std::string_view TransportLabel, const std::function<void(std::size_t)>& Release)
{
    const TReleaser Released {&Release, Bytes(In)};
    const std::string_view Encoding = ChooseEncoding(In, TransportLabel);
    return DecodeAs(Encoding, In, Released);
}

TDecodedText DecodeHTML(TFileBlock& Block, std::string_view TransportLabel)
{
    const std::string_view File = Block.View();
    TDecodedText Decoded = DecodeHTML(File, TransportLabel, [&Block](std::size_t N) { Block.Discard(N); });
    DropCopiedBlock(Block, File, Decoded);
    return Decoded;
}

TDecodedText DecodeHTML(std::string_view In, std::string_view TransportLabel, TDecodeSplit Split)
{
    const TSplitRun Run {Split, nullptr, Bytes(In)};
    const TReleaser Released {};
    const std::string_view Encoding = ChooseEncoding(In, TransportLabel);
    return DecodeAs(Encoding, In, Released, &Run);
}

TDecodedText DecodeHTML(TFileBlock& Block, std::string_view TransportLabel, TDecodeSplit Split)
{
    std::string_view In = Block.View();
    const std::string_view File = In;
    const std::function<void(std::size_t)> Release = [&Block](std::size_t N) { Block.Discard(N); };
    const std::function<void(std::size_t, std::size_t)> ReleaseRange
        = [&Block](std::size_t From, std::size_t To) { Block.DiscardRange(From, To); };
    const std::function<void(std::size_t, std::size_t)> Prepare
        = [&Block](std::size_t From, std::size_t To) { Block.Populate(From, To); };
    const TSplitRun Run {Split, &ReleaseRange, Bytes(In), &Prepare};
    const TReleaser Released {&Release, Bytes(In)};
    const std::string_view Encoding = ChooseEncoding(In, TransportLabel);
    TDecodedText Decoded = DecodeAs(Encoding, In, Released, &Run);
    DropCopiedBlock(Block, File, Decoded);
    return Decoded;
}

} // namespace lf
