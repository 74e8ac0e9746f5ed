// The decoders, by the Encoding Standard's names: UTF-8, UTF-16BE and UTF-16LE, the single-byte
// encodings, x-user-defined, replacement, and the multi-byte ones through DecodeMultiByte; and
// DecodeHTML, which picks one and turns CR LF and CR into LF.
#include "WebDecodeDetail.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace lf {

namespace detail {
namespace {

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

// The UTF-8 decoder: every maximal subpart of an ill-formed sequence becomes one U+FFFD. The
// output is appended within what is reserved, so it takes memory as it goes; the input is
// released step by step, each step ending before a byte that cannot continue a sequence,
// so that no sequence and no maximal subpart is cut.
void DecodeUTF8(std::string_view In, std::string& Out, const TReleaser& Released)
{
    Out.reserve(In.size() + In.size() / 8 + 16);
    const TByte* P = BytesOf(In);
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
    const TByte* P = BytesOf(In);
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
    Out.resize(static_cast<std::size_t>(D - Out.data()));
    return true;
}

// The shared UTF-16 decoder: a lone surrogate and an odd last byte become U+FFFD.
void DecodeUTF16(std::string_view In, bool BigEndian, std::string& Out)
{
    const TByte* P = BytesOf(In);
    const std::size_t N = In.size();
    Out.resize(N / 2 * 3 + 3);
    char* D = Out.data();
    std::uint32_t Lead = 0; // a lead surrogate waiting for its trail
    std::size_t I = 0;
    for (; I + 1 < N; I += 2) {
        const std::uint32_t U = BigEndian ? (P[I] << 8 | P[I + 1]) : (P[I] | P[I + 1] << 8);
        if (Lead != 0) {
            if (U >= 0xDC00 && U <= 0xDFFF) {
                D = PutUTF8(D, 0x10000 + ((Lead - 0xD800) << 10) + (U - 0xDC00));
                Lead = 0;
                continue;
            }
            D = PutUTF8(D, 0xFFFD); // and U is read anew
            Lead = 0;
        }
        if (U >= 0xD800 && U <= 0xDBFF)
            Lead = U;
        else if (U >= 0xDC00 && U <= 0xDFFF)
            D = PutUTF8(D, 0xFFFD);
        else
            D = PutUTF8(D, U);
    }
    if (Lead != 0 || I < N)
        D = PutUTF8(D, 0xFFFD);
    Out.resize(static_cast<std::size_t>(D - Out.data()));
}

// HTML Standard, 13.2.3.5 Preprocessing the input stream: CR LF and a lone CR become LF.
// Dst may be Src (it never runs ahead of it).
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

// Decodes In (without its BOM) as Encoding; an empty Encoding means none was named: UTF-8
// when In is valid UTF-8, else windows-1252. With Run, a large document is decoded in parts
// on several threads.
TDecodedText DecodeAs(
    std::string_view Encoding, std::string_view In, const TReleaser& Released, const TSplitRun* Run = nullptr)
{
    TDecodedText Result;
    if (Run && DecodeInParts(Encoding, In, *Run, Result))
        return Result;
    const TByte* const Begin = BytesOf(In);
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
            Out.resize(static_cast<std::size_t>(D - Out.data()));
            Result.Text = Out;
            return Result;
        }
        if (Encoding.empty())
            Encoding = "windows-1252";
    }
    // The single-byte decoder with its table, or x-user-defined's: U+F780 to U+F7FF.
    const TSingleByteTable* Table = DecoderTable(Encoding);
    if (Table || Encoding == "x-user-defined") {
        const auto FromTable = [Table](char* D, TByte B) { return PutFromTable(*Table, D, B); };
        const auto UserDefined = [](char* D, TByte B) { return PutUTF8(D, 0xF700u + B); };
        const bool Decoded = Table ? DecodeSingleByte(In, Out, Released, FromTable)
                                   : DecodeSingleByte(In, Out, Released, UserDefined);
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
    } else {
        DecodeMultiByte(Encoding, In, Out);
    }
    Released(End);
    Result.Encoding = std::string(Encoding);
    if (std::memchr(Out.data(), '\r', Out.size())) // NOLINT(bugprone-not-null-terminated-result): a search
        Out.resize(NormalizeNewlines(Out.data(), Out.size(), Out.data()));
    Result.Text = Out;
    return Result;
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

} // namespace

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

} // namespace detail

TDecodedText::TDecodedText(const TDecodedText& Other)
    : Text(Other.Text)
    , Storage(Other.Storage)
    , Encoding(Other.Encoding)
{
    if (detail::InPages(Other.Pages, Other.Text)) {
        Storage.assign(Other.Text); // a copy is rare: one block of pages is enough
        Text = Storage;
    } else if (detail::Inside(Other.Storage, Other.Text)) {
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
        const bool InStorage
            = !detail::InPages(Other.Pages, Other.Text) && detail::Inside(Other.Storage, Other.Text);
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
    return !Text.empty() && (detail::InPages(Pages, Text) || detail::Inside(Storage, Text));
}

TDecodedText DecodeHTML(
    std::string_view In, std::string_view TransportLabel, const std::function<void(std::size_t)>& Release)
{
    const detail::TReleaser Released {&Release, detail::BytesOf(In)};
    const std::string_view Encoding = detail::SniffEncoding(In, TransportLabel);
    return detail::DecodeAs(Encoding, In, Released);
}

TDecodedText DecodeHTML(std::string_view In, std::string_view TransportLabel, TDecodeSplit Split)
{
    const detail::TSplitRun Run {Split, nullptr, detail::BytesOf(In)};
    const std::string_view Encoding = detail::SniffEncoding(In, TransportLabel);
    return detail::DecodeAs(Encoding, In, {}, &Run);
}

TDecodedText DecodeHTML(TFileBlock& Block, std::string_view TransportLabel, TDecodeSplit Split)
{
    std::string_view In = Block.View();
    const std::string_view File = In;
    const std::function<void(std::size_t)> Release = [&Block](std::size_t N) { Block.Discard(N); };
    const detail::TSplitRun Run {Split, &Block, detail::BytesOf(In)};
    const detail::TReleaser Released {&Release, detail::BytesOf(In)};
    const std::string_view Encoding = detail::SniffEncoding(In, TransportLabel);
    TDecodedText Decoded = detail::DecodeAs(Encoding, In, Released, &Run);
    // The block is emptied when the text is a copy; else the text points into it.
    const std::string_view Text = Decoded.Text;
    if (Text.empty() || Text.data() < File.data() || Text.data() >= File.data() + File.size())
        Block = TFileBlock();
    return Decoded;
}

} // namespace lf
