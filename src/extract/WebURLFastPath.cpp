// The URL parser's shortcut for the common URLs of pages: their serialization written
// straight from the input, sixteen bytes at a time with SSE2. It must give what the state
// machine (TWebURLBuilder::Parse, URL Standard, 4.4 URL parsing) gives, byte for byte;
// WebURLTest, WebURLConformance and fuzz_weburl compare the two. It takes
// - an http, https or ftp URL already in its serialized form: lower-case scheme, "//", a
//   host of lower-case letters, digits, "-" and "." that cannot be an IPv4 address, no
//   credentials, a port only when it is not the default and has no leading zero;
// - a path, query or fragment against a special base that is not file, not starting
//   with "//", "/\" or "\";
// with a path, query and fragment that hold nothing to encode, and no blank, control, tab
// or newline (dot segments are resolved). It refuses everything else, which the state
// machine then parses.
#include "extract/WebURLBuilder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lf::detail {

namespace {

// The bytes that the shortcut for common URLs copies as they stand.
enum : std::uint8_t {
    kPlainPath = 1, // in a segment of a special URL's path: not encoded, not "/", "\\", "?", "#"
    kPlainQuery = 2, // in a special URL's query: not encoded, not "#"
    kPlainFragment = 4, // in a fragment: not encoded, no space
    kPlainHost = 8, // lower-case ASCII letters, digits, "-", "."
};

constexpr std::array<std::uint8_t, 256> MakePlainClasses()
{
    std::array<std::uint8_t, 256> T {};
    for (int C = 0x21; C < 0x7F; ++C) {
        if (!(kCodePointSets[C] & kPathSet) && C != '/' && C != '\\')
            T[C] |= kPlainPath;
        if (!(kCodePointSets[C] & kSpecialQuerySet))
            T[C] |= kPlainQuery;
        if (!(kCodePointSets[C] & kFragmentSet))
            T[C] |= kPlainFragment;
        if (IsAsciiLowerAlpha(static_cast<char>(C)) || IsAsciiDigit(static_cast<char>(C)) || C == '-'
            || C == '.')
            T[C] |= kPlainHost;
    }
    return T;
}
constexpr std::array<std::uint8_t, 256> kPlain = MakePlainClasses();

inline bool IsPlain(char C, std::uint8_t Bits) noexcept
{
    return kPlain[static_cast<unsigned char>(C)] & Bits;
}

#if defined(__SSE2__)
// The bytes of V that a run of kPlain bits Bits cannot hold, as a mask of 16 bits.
template <std::uint8_t Bits> inline unsigned NotPlain(__m128i V) noexcept
{
    auto Is = [&V](char C) { return _mm_cmpeq_epi8(V, _mm_set1_epi8(C)); };
    auto Between = [&V](char Lo, char Hi) {
        return _mm_and_si128(_mm_cmpgt_epi8(V, _mm_set1_epi8(static_cast<char>(Lo - 1))),
            _mm_cmplt_epi8(V, _mm_set1_epi8(static_cast<char>(Hi + 1))));
    };
    __m128i Good;
    if (Bits == kPlainHost) {
        Good = _mm_or_si128(
            _mm_or_si128(Between('a', 'z'), Between('0', '9')), _mm_or_si128(Is('-'), Is('.')));
    } else {
        const __m128i Printable = Between(0x21, 0x7E);
        const __m128i Common = _mm_or_si128(_mm_or_si128(Is('"'), Is('<')), Is('>'));
        __m128i Out;
        if (Bits == kPlainPath)
            Out = _mm_or_si128(_mm_or_si128(_mm_or_si128(Common, Is('`')), _mm_or_si128(Is('#'), Is('?'))),
                _mm_or_si128(
                    _mm_or_si128(Is('^'), Is('{')), _mm_or_si128(_mm_or_si128(Is('}'), Is('/')), Is('\\'))));
        else if (Bits == kPlainQuery)
            Out = _mm_or_si128(Common, _mm_or_si128(Is('#'), Is('\'')));
        else
            Out = _mm_or_si128(Common, Is('`'));
        Good = _mm_andnot_si128(Out, Printable);
    }
    return ~static_cast<unsigned>(_mm_movemask_epi8(Good)) & 0xFFFFu;
}
#endif

// The first byte from P on, up to E, that is not of the kPlain bits Bits, or E. Floor is the
// lowest address that may be read: the last bytes go in one load ending at E when that
// starts at Floor or later.
template <std::uint8_t Bits>
inline const char* PlainEnd(const char* P, const char* E, const char* Floor) noexcept
{
#if defined(__SSE2__)
    for (; E - P >= 16; P += 16)
        if (const unsigned M = NotPlain<Bits>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P))))
            return P + __builtin_ctz(M);
    if (P == E)
        return E;
    if (E - Floor >= 16) {
        const unsigned M
            = NotPlain<Bits>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(E - 16))) >> (16 - (E - P));
        return M ? P + __builtin_ctz(M) : E;
    }
#else
    (void)Floor;
#endif
    while (P < E && IsPlain(*P, Bits))
        ++P;
    return P;
}

// Copies N bytes from S to D in a few loads and stores of up to 16 bytes, which may
// overlap; neither side is touched outside its N bytes.
inline void CopyShort(char* D, const char* S, std::size_t N) noexcept
{
#if defined(__SSE2__)
    if (N >= 16) {
        for (std::size_t I = 0; I + 16 <= N; I += 16)
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(D + I), _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + I)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(D + N - 16),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + N - 16)));
        return;
    }
#endif
    if (N >= 8) {
        std::uint64_t A, B;
        std::memcpy(&A, S, 8);
        std::memcpy(&B, S + N - 8, 8);
        std::memcpy(D, &A, 8);
        std::memcpy(D + N - 8, &B, 8);
    } else if (N >= 4) {
        std::uint32_t A, B;
        std::memcpy(&A, S, 4);
        std::memcpy(&B, S + N - 4, 4);
        std::memcpy(D, &A, 4);
        std::memcpy(D + N - 4, &B, 4);
    } else {
        for (std::size_t I = 0; I < N; ++I)
            D[I] = S[I];
    }
}

// The end of a plain path from P (a segment's start) on: the first "?", "#" or end of
// input, when every byte before it is kPlainPath or "/" and no segment starts with "." or
// "%" (so none can be a dot segment); nullptr otherwise, with Dot the start of the first
// segment that does so when that comes before any byte that is not plain. Sixteen bytes a
// step; Floor as for PlainEnd.
const char* PlainPathEnd(const char* P, const char* E, const char* Floor, const char*& Dot) noexcept
{
    Dot = nullptr;
#if defined(__SSE2__)
    bool SegmentStart = true; // P starts a segment
    for (;;) {
        const std::size_t Left = static_cast<std::size_t>(E - P);
        __m128i V;
        unsigned Past = 0; // the bits of the bytes past the end
        unsigned Shift = 0; // the bytes before P in V
        if (Left >= 16) {
            V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        } else if (E - Floor >= 16) {
            V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(E - 16));
            Shift = static_cast<unsigned>(16 - Left);
            Past = 0xFFFFu & ~((1u << Left) - 1);
        } else {
            char Tail[16] = {};
            std::memcpy(Tail, P, Left);
            V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Tail));
            Past = 0xFFFFu & ~((1u << Left) - 1);
        }
        auto Is = [&V](char C) { return _mm_cmpeq_epi8(V, _mm_set1_epi8(C)); };
        // Two bytes that differ in one bit in one comparison: '"' and '#', '>' and '?', '\\'
        // and '^'.
        auto Either = [&V](char Mask, char C) {
            return _mm_cmpeq_epi8(_mm_and_si128(V, _mm_set1_epi8(Mask)), _mm_set1_epi8(C));
        };
        const __m128i Printable
            = _mm_and_si128(_mm_cmpgt_epi8(V, _mm_set1_epi8(0x20)), _mm_cmplt_epi8(V, _mm_set1_epi8(0x7F)));
        // What ends the run: the path percent-encode set (of printable bytes: '"', '<', '>',
        // '`', '{', '}', '^', '\\'), '?' and '#'.
        const __m128i Special = _mm_or_si128(
            _mm_or_si128(
                _mm_or_si128(Either(static_cast<char>(0xFE), '"'), Either(static_cast<char>(0xFE), '>')),
                _mm_or_si128(Either(static_cast<char>(0xFD), '\\'), Is('<'))),
            _mm_or_si128(Is('`'), _mm_or_si128(Is('{'), Is('}'))));
        const unsigned Ends
            = ((~static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(Special, Printable))) & 0xFFFFu)
                  >> Shift)
            | Past;
        const unsigned Slash = static_cast<unsigned>(_mm_movemask_epi8(Is('/'))) >> Shift;
        const unsigned Dotty
            = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(Is('.'), Is('%')))) >> Shift;
        const unsigned Starts = ((Slash << 1) | (SegmentStart ? 1u : 0u)) & 0xFFFFu;
        const unsigned Within = Ends ? (1u << __builtin_ctz(Ends)) - 1 : 0xFFFFu;
        if (const unsigned Dots = Starts & Dotty & Within) {
            Dot = P + __builtin_ctz(Dots);
            return nullptr;
        }
        if (Ends) {
            const unsigned N = static_cast<unsigned>(__builtin_ctz(Ends));
            if ((Past >> N) & 1)
                return P + N; // the end of the input
            return P[N] == '?' || P[N] == '#' ? P + N : nullptr;
        }
        SegmentStart = Slash >> 15;
        P += 16;
    }
#else
    (void)E;
    (void)Floor;
    Dot = P; // each segment on its own
    return nullptr;
#endif
}

// Where a common URL's serialization starts: the text before its path (the URL's own
// scheme and host, or the base's part), where the path starts in that text, and where the
// rest of the input starts.
struct TCommonURLStart {
    std::string_view Prefix;
    std::size_t PathOffset = 0;
    const char* Rest = nullptr;
    bool HasPath = true; // false for a query or fragment alone, which keep the base's path
};

// The start of an absolute URL whose scheme is SchemeLength bytes: only "http://",
// "https://" and "ftp://" with a plain host, and a port that is not the default.
bool AbsoluteURLStart(std::string_view Input, std::size_t SchemeLength, TCommonURLStart& Start) noexcept
{
    const char* const P = Input.data();
    const char* const E = P + Input.size();
    const char* const S = P + SchemeLength; // at ':'
    const TSchemeKind Kind = SchemeKindOf(Input.substr(0, SchemeLength));
    if ((Kind != kHttp && Kind != kHttps && Kind != kFtp) || E - S < 3 || S[1] != '/' || S[2] != '/')
        return false;
    const char* const Host = S + 3;
    const char* Q = PlainEnd<kPlainHost>(Host, E, Input.data());
    if (Q == Host)
        return false;
    // A host whose last label starts with a digit may be an IPv4 address.
    const char* LabelEnd = Q[-1] == '.' ? Q - 1 : Q;
    const char* Label = LabelEnd;
    while (Label > Host && Label[-1] != '.')
        --Label;
    if (Label < LabelEnd && IsAsciiDigit(*Label))
        return false;
    if (Q < E && *Q == ':') {
        const char* const Port = Q + 1;
        const char* D = Port;
        int Value = 0;
        while (D < E && IsAsciiDigit(*D) && D - Port < 5)
            Value = Value * 10 + (*D++ - '0');
        if (D == Port || *Port == '0' || Value > 65535 || Value == DefaultPortOf(Kind))
            return false;
        Q = D;
    }
    if (Q < E && *Q != '/' && *Q != '?' && *Q != '#')
        return false;
    Start.Prefix = std::string_view(P, static_cast<std::size_t>(Q - P));
    Start.PathOffset = Start.Prefix.size();
    Start.Rest = Q < E && *Q == '/' ? Q + 1 : Q;
    return true;
}

// Writes the path whose first segment starts at P to D, as the path state does: runs of
// segments without dot segments and with nothing to encode as they stand, each after a
// "/"; a segment that may be "." or ".." on its own, ".." not going above PathBegin. The
// end of the path ("?", "#" or E), or nullptr at a byte that the state machine encodes.
const char* AppendPlainPath(
    const char* P, const char* E, const char* Floor, char* PathBegin, char*& D) noexcept
{
    for (;;) {
        const char* Dot;
        if (const char* const Plain = PlainPathEnd(P, E, Floor, Dot)) {
            *D++ = '/';
            CopyShort(D, P, static_cast<std::size_t>(Plain - P));
            D += Plain - P;
            return Plain;
        }
        if (!Dot)
            return nullptr; // a byte that the full parser encodes
        if (Dot > P) {
            // The segments before Dot, without the "/" that ends them.
            *D++ = '/';
            CopyShort(D, P, static_cast<std::size_t>(Dot - 1 - P));
            D += Dot - 1 - P;
            P = Dot;
        }
        char* const Segment = D;
        *D++ = '/';
        const char* const Run = PlainEnd<kPlainPath>(P, E, Floor);
        CopyShort(D, P, static_cast<std::size_t>(Run - P));
        D += Run - P;
        P = Run;
        const bool Slash = P < E && *P == '/';
        if (P < E && !Slash && *P != '?' && *P != '#')
            return nullptr;
        const std::size_t Length = static_cast<std::size_t>(D - Segment - 1);
        if (Length && Length <= 6 && (Segment[1] == '.' || Segment[1] == '%')) {
            const std::string_view Text(Segment + 1, Length);
            if (IsDoubleDot(Text)) {
                D = Segment;
                for (char* X = D; X > PathBegin;) {
                    if (*--X == '/') {
                        D = X;
                        break;
                    }
                }
                if (!Slash)
                    *D++ = '/';
            } else if (IsSingleDot(Text)) {
                D = Segment;
                if (!Slash)
                    *D++ = '/';
            }
        }
        if (!Slash)
            return P;
        ++P;
    }
}

} // namespace

bool TWebURLBuilder::ParseCommonURL(std::string_view Input, const TWebURL* Base, bool WithFragment)
{
    const char* P = Input.data();
    const char* const E = P + Input.size();
    // White space and controls at the ends, tabs and newlines anywhere: the parser's.
    if (P == E || static_cast<unsigned char>(*P) <= 0x20
        || Input.size() + (Base ? Base->FHref.size() : 0) + 8 >= kNone)
        return false;

    TCommonURLStart Start;
    if (const std::size_t Length = SchemeLength(Input)) {
        if (!AbsoluteURLStart(Input, Length, Start))
            return false;
    } else {
        // Relative to a special base (a path of segments, with a host); not file, whose
        // drive letters change the path rules.
        if (!Base || Base->FSchemeKind == kNotSpecial || Base->FSchemeKind == kFile)
            return false;
        const std::string_view Href = Base->FHref;
        Start.Rest = P;
        if (*P == '/') {
            if (E - P >= 2 && (P[1] == '/' || P[1] == '\\'))
                return false;
            Start.Prefix = Href.substr(0, Base->FOffsets.PortEnd);
            Start.PathOffset = Start.Prefix.size();
            ++Start.Rest;
        } else if (*P == '\\') {
            return false;
        } else if (*P == '?' || *P == '#') {
            Start.Prefix
                = Href.substr(0, *P == '?' ? Base->FOffsets.PathEnd : Base->HrefWithoutFragment().size());
            Start.HasPath = false;
        } else {
            const auto Slash = Base->Path().rfind('/');
            if (Slash == std::string_view::npos)
                return false;
            Start.Prefix = Href.substr(0, Base->FOffsets.PathStart + Slash);
            Start.PathOffset = Base->FOffsets.PathStart;
        }
    }

    // Written in place: the result is at most the prefix, the rest of the input and the
    // "/" that the path state puts before the first segment.
    P = Start.Rest;
    FOut.resize(Start.Prefix.size() + static_cast<std::size_t>(E - P) + 1);
    char* D = FOut.data();
    CopyShort(D, Start.Prefix.data(), Start.Prefix.size());
    char* const PathBegin = D + Start.PathOffset;
    D += Start.Prefix.size();
    if (Start.HasPath && !(P = AppendPlainPath(P, E, Input.data(), PathBegin, D)))
        return false;
    if (P < E && *P == '?') {
        const char* const Run = PlainEnd<kPlainQuery>(P + 1, E, Input.data());
        CopyShort(D, P, static_cast<std::size_t>(Run - P));
        D += Run - P;
        P = Run;
        if (P < E && *P != '#')
            return false;
    }
    if (P < E && WithFragment) {
        if (PlainEnd<kPlainFragment>(P + 1, E, Input.data()) != E)
            return false;
        CopyShort(D, P, static_cast<std::size_t>(E - P));
        D += E - P;
    }
    FOut.resize(static_cast<std::size_t>(D - FOut.data()));
    return true;
}

} // namespace lf::detail
