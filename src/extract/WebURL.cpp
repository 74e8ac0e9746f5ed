#include "extract/WebURL.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lf {

namespace {

enum TSchemeKind : std::uint8_t { kNotSpecial = 0, kHttp, kHttps, kWs, kWss, kFtp, kFile };

TSchemeKind SchemeKindOf(std::string_view Scheme) noexcept
{
    switch (Scheme.size()) {
    case 2:
        return Scheme == "ws" ? kWs : kNotSpecial;
    case 3:
        return Scheme == "wss" ? kWss : Scheme == "ftp" ? kFtp : kNotSpecial;
    case 4:
        return Scheme == "http" ? kHttp : Scheme == "file" ? kFile : kNotSpecial;
    case 5:
        return Scheme == "https" ? kHttps : kNotSpecial;
    default:
        return kNotSpecial;
    }
}

int DefaultPortOf(std::uint8_t Kind) noexcept
{
    switch (Kind) {
    case kHttp:
    case kWs:
        return 80;
    case kHttps:
    case kWss:
        return 443;
    case kFtp:
        return 21;
    default:
        return -1;
    }
}

// The percent-encode sets and the host code point classes, one bit each, for the ASCII
// bytes; every byte from 0x80 up is in every encode set (it is part of a code point
// above U+007E).
enum : std::uint8_t {
    kC0Set = 1,
    kFragmentSet = 2,
    kQuerySet = 4,
    kSpecialQuerySet = 8,
    kPathSet = 16,
    kUserinfoSet = 32,
    kForbiddenHost = 64,
    kForbiddenDomain = 128,
};

constexpr std::array<std::uint8_t, 256> MakeClasses()
{
    std::array<std::uint8_t, 256> T {};
    auto Add = [&T](const char* Chars, std::uint8_t Bits) {
        for (const char* C = Chars; *C; ++C)
            T[static_cast<unsigned char>(*C)] |= Bits;
    };
    const std::uint8_t AllSets
        = kC0Set | kFragmentSet | kQuerySet | kSpecialQuerySet | kPathSet | kUserinfoSet;
    for (int C = 0; C < 0x20; ++C)
        T[C] |= AllSets | kForbiddenDomain;
    for (int C = 0x7F; C < 0x100; ++C)
        T[C] |= AllSets;
    T[0x7F] |= kForbiddenDomain;
    const std::uint8_t FromFragment = kFragmentSet | kUserinfoSet | kPathSet;
    Add(" \"<>", FromFragment | kQuerySet | kSpecialQuerySet);
    Add("`", FromFragment);
    Add("#", kQuerySet | kSpecialQuerySet | kPathSet | kUserinfoSet);
    Add("'", kSpecialQuerySet);
    Add("?^{}", kPathSet | kUserinfoSet);
    Add("/:;=@[\\]|", kUserinfoSet);
    // NUL, TAB, LF and CR are C0 controls and already carry kForbiddenDomain.
    T[0] |= kForbiddenHost;
    T['\t'] |= kForbiddenHost;
    T['\n'] |= kForbiddenHost;
    T['\r'] |= kForbiddenHost;
    Add(" #/:<>?@[\\]^|", kForbiddenHost | kForbiddenDomain);
    Add("%", kForbiddenDomain);
    return T;
}
constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

inline bool InSet(unsigned char C, std::uint8_t Set) noexcept
{
    return kClasses[C] & Set;
}

// The bytes that end a run in the parser's scans.
enum : std::uint8_t {
    kTabOrNewline = 1,
    kSchemeCode = 2, // ASCII alphanumeric, "+", "-", "."
    kEndsSegment = 4, // "/", "?", "#"
    kEndsSpecialSegment = 8, // the same and "\"
    kEncodedInPath = 16, // the path percent-encode set
    kAtSign = 32,
    kHostMark = 64, // ":", "[", "]"
};

constexpr std::array<std::uint8_t, 256> MakeScanClasses()
{
    std::array<std::uint8_t, 256> T {};
    T['\t'] = T['\n'] = T['\r'] = kTabOrNewline;
    for (int C = 0; C < 256; ++C)
        if ((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '+' || C == '-'
            || C == '.')
            T[C] |= kSchemeCode;
    T['/'] |= kEndsSegment | kEndsSpecialSegment;
    T['?'] |= kEndsSegment | kEndsSpecialSegment;
    T['#'] |= kEndsSegment | kEndsSpecialSegment;
    T['\\'] |= kEndsSpecialSegment;
    T['@'] |= kAtSign;
    T[':'] |= kHostMark;
    T['['] |= kHostMark;
    T[']'] |= kHostMark;
    for (int C = 0; C < 256; ++C)
        if (kClasses[C] & kPathSet)
            T[C] |= kEncodedInPath;
    return T;
}
constexpr std::array<std::uint8_t, 256> kScan = MakeScanClasses();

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
        if (!(kClasses[C] & kPathSet) && C != '/' && C != '\\')
            T[C] |= kPlainPath;
        if (!(kClasses[C] & kSpecialQuerySet))
            T[C] |= kPlainQuery;
        if (!(kClasses[C] & kFragmentSet))
            T[C] |= kPlainFragment;
        if ((C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' || C == '.')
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

// The first byte from P on that cannot stand in a scheme (ASCII alphanumerics, "+", "-",
// "."), or E.
inline const char* SchemeEnd(const char* P, const char* E) noexcept
{
#if defined(__SSE2__)
    if (E - P >= 16) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        auto Between = [&V](char Lo, char Hi) {
            return _mm_and_si128(_mm_cmpgt_epi8(V, _mm_set1_epi8(static_cast<char>(Lo - 1))),
                _mm_cmplt_epi8(V, _mm_set1_epi8(static_cast<char>(Hi + 1))));
        };
        // "+" is 2B, "-" 2D, "." 2E: with the digits, 2B to 39 but for 2C and 2F.
        const __m128i Lower = _mm_or_si128(V, _mm_set1_epi8(0x20));
        const __m128i Alpha = _mm_and_si128(
            _mm_cmpgt_epi8(Lower, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(Lower, _mm_set1_epi8('z' + 1)));
        const __m128i Other = _mm_andnot_si128(
            _mm_or_si128(_mm_cmpeq_epi8(V, _mm_set1_epi8(',')), _mm_cmpeq_epi8(V, _mm_set1_epi8('/'))),
            Between('+', '9'));
        const unsigned Not = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(Alpha, Other))) & 0xFFFFu;
        if (Not)
            return P + __builtin_ctz(Not);
        P += 16;
    }
#endif
    while (P < E && (kScan[static_cast<unsigned char>(*P)] & kSchemeCode))
        ++P;
    return P;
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

// Whether S holds a tab, LF or CR: eight bytes at a time, as every URL is looked at.
bool HasTabOrNewline(std::string_view S) noexcept
{
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    auto HasZeroByte = [](std::uint64_t X) { return (X - kOnes) & ~X & kHighs; };
    std::size_t I = 0;
    for (; I + 8 <= S.size(); I += 8) {
        std::uint64_t X;
        std::memcpy(&X, S.data() + I, 8);
        if (HasZeroByte(X ^ (kOnes * '\t')) | HasZeroByte(X ^ (kOnes * '\n'))
            | HasZeroByte(X ^ (kOnes * '\r')))
            return true;
    }
    for (; I < S.size(); ++I)
        if (kScan[static_cast<unsigned char>(S[I])] & kTabOrNewline)
            return true;
    return false;
}

// The offset of the first byte from Begin on whose scan class has a bit of Bits, or the end.
inline std::ptrdiff_t ScanTo(std::string_view S, std::ptrdiff_t Begin, std::uint8_t Bits) noexcept
{
    const char* P = S.data() + Begin;
    const char* End = S.data() + S.size();
    while (P < End && !(kScan[static_cast<unsigned char>(*P)] & Bits))
        ++P;
    return P - S.data();
}

constexpr char kUpperHex[] = "0123456789ABCDEF";

// The parser's output: the few operations of std::string that it uses, inline, as it
// appends many short pieces to each URL. Reused from URL to URL, so it seldom grows.
class TBuffer {
public:
    std::size_t size() const noexcept { return FSize; }
    char* data() noexcept { return FData.get(); }
    const char* data() const noexcept { return FData.get(); }
    char& operator[](std::size_t I) noexcept { return FData[I]; }
    char operator[](std::size_t I) const noexcept { return FData[I]; }
    operator std::string_view() const noexcept { return std::string_view(FData.get(), FSize); }

    void clear() noexcept { FSize = 0; }
    std::size_t capacity() const noexcept { return FCapacity; }
    void reserve(std::size_t N)
    {
        if (N > FCapacity)
            Grow(N, nullptr, 0);
    }
    void release() noexcept
    {
        FData.reset();
        FSize = FCapacity = 0;
    }
    // Growing leaves the new bytes for the caller to write.
    void resize(std::size_t N)
    {
        if (N > FCapacity)
            Grow(N, nullptr, 0);
        FSize = N;
    }
    void pop_back() noexcept { --FSize; }
    void push_back(char C)
    {
        if (FSize == FCapacity)
            Grow(FSize + 1, nullptr, 0);
        FData[FSize++] = C;
    }
    void append(const char* P, std::size_t N)
    {
        if (FSize + N > FCapacity) {
            Grow(FSize + N, P, N);
            return;
        }
        if (N)
            std::memcpy(FData.get() + FSize, P, N);
        FSize += N;
    }
    void append(std::string_view S) { append(S.data(), S.size()); }
    void assign(std::string_view S)
    {
        FSize = 0;
        append(S);
    }
    void insert(std::size_t Pos, std::string_view S)
    {
        const std::size_t Tail = FSize - Pos;
        resize(FSize + S.size());
        std::memmove(FData.get() + Pos + S.size(), FData.get() + Pos, Tail);
        std::memcpy(FData.get() + Pos, S.data(), S.size());
    }

private:
    // A larger block, with the N bytes at P (which may lie in the old one) appended.
    void Grow(std::size_t Needed, const char* P, std::size_t N)
    {
        const std::size_t Capacity = std::max<std::size_t>({Needed, FCapacity * 2, 256});
        std::unique_ptr<char[]> Block(new char[Capacity]);
        if (FSize)
            std::memcpy(Block.get(), FData.get(), FSize);
        if (N) {
            std::memcpy(Block.get() + FSize, P, N);
            FSize += N;
        }
        FData = std::move(Block);
        FCapacity = Capacity;
    }

    std::unique_ptr<char[]> FData;
    std::size_t FSize = 0, FCapacity = 0;
};

inline void AppendPercentEncoded(TBuffer& Out, unsigned char B)
{
    const char Enc[3] = {'%', kUpperHex[B >> 4], kUpperHex[B & 15]};
    Out.append(Enc, 3);
}

// Appends Text, each byte of Set percent-encoded; runs of bytes that stay go in one piece.
void AppendEncoded(TBuffer& Out, std::string_view Text, std::uint8_t Set)
{
    const char* P = Text.data();
    const char* End = P + Text.size();
    while (P < End) {
        const char* Run = P;
        while (P < End && !InSet(static_cast<unsigned char>(*P), Set))
            ++P;
        Out.append(Run, P - Run);
        if (P == End)
            break;
        AppendPercentEncoded(Out, static_cast<unsigned char>(*P++));
    }
}

inline bool IsAsciiAlpha(int C) noexcept
{
    return (C | 0x20) >= 'a' && (C | 0x20) <= 'z';
}
inline bool IsAsciiDigit(int C) noexcept
{
    return C >= '0' && C <= '9';
}
inline bool IsAsciiHex(int C) noexcept
{
    return IsAsciiDigit(C) || ((C | 0x20) >= 'a' && (C | 0x20) <= 'f');
}
inline int HexValue(int C) noexcept
{
    return IsAsciiDigit(C) ? C - '0' : (C | 0x20) - 'a' + 10;
}
inline char LowerAscii(char C) noexcept
{
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C;
}

bool IsWindowsDriveLetter(std::string_view S) noexcept
{
    return S.size() == 2 && IsAsciiAlpha(S[0]) && (S[1] == ':' || S[1] == '|');
}

bool IsNormalizedWindowsDriveLetter(std::string_view S) noexcept
{
    return S.size() == 2 && IsAsciiAlpha(S[0]) && S[1] == ':';
}

bool StartsWithWindowsDriveLetter(std::string_view S) noexcept
{
    if (S.size() < 2 || !IsWindowsDriveLetter(S.substr(0, 2)))
        return false;
    if (S.size() == 2)
        return true;
    const char C = S[2];
    return C == '/' || C == '\\' || C == '?' || C == '#';
}

bool EqualsNoCase(std::string_view A, std::string_view LowerB) noexcept
{
    if (A.size() != LowerB.size())
        return false;
    for (std::size_t I = 0; I < A.size(); ++I)
        if (LowerAscii(A[I]) != LowerB[I])
            return false;
    return true;
}

bool IsSingleDot(std::string_view S) noexcept
{
    return S == "." || EqualsNoCase(S, "%2e");
}

bool IsDoubleDot(std::string_view S) noexcept
{
    switch (S.size()) {
    case 2:
        return S == "..";
    case 4:
        return EqualsNoCase(S, ".%2e") || EqualsNoCase(S, "%2e.");
    case 6:
        return EqualsNoCase(S, "%2e%2e");
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// Hosts

// The IPv4 number parser: false on failure; Value saturates above 2^32.
bool ParseIPv4Number(std::string_view S, std::uint64_t& Value) noexcept
{
    if (S.empty())
        return false;
    int Radix = 10;
    if (S.size() >= 2 && S[0] == '0' && (S[1] == 'x' || S[1] == 'X')) {
        S.remove_prefix(2);
        Radix = 16;
    } else if (S.size() >= 2 && S[0] == '0') {
        S.remove_prefix(1);
        Radix = 8;
    }
    Value = 0;
    for (char C : S) {
        int D;
        if (Radix == 16) {
            if (!IsAsciiHex(C))
                return false;
            D = HexValue(C);
        } else {
            if (!IsAsciiDigit(C) || C - '0' >= Radix)
                return false;
            D = C - '0';
        }
        if (Value <= 0xFFFFFFFFu)
            Value = Value * Radix + D;
    }
    return true;
}

bool EndsInANumber(std::string_view S) noexcept
{
    if (!S.empty() && S.back() == '.')
        S.remove_suffix(1);
    const auto Dot = S.rfind('.');
    const std::string_view Last = Dot == std::string_view::npos ? S : S.substr(Dot + 1);
    if (Last.empty())
        return false;
    bool AllDigits = true;
    for (char C : Last)
        AllDigits = AllDigits && IsAsciiDigit(C);
    if (AllDigits)
        return true;
    std::uint64_t Ignored;
    return ParseIPv4Number(Last, Ignored);
}

void AppendDecimal(TBuffer& Out, std::uint32_t N)
{
    char Digits[10];
    int Len = 0;
    do {
        Digits[Len++] = static_cast<char>('0' + N % 10);
        N /= 10;
    } while (N);
    while (Len)
        Out.push_back(Digits[--Len]);
}

bool ParseIPv4(std::string_view S, TBuffer& Out)
{
    std::uint64_t Numbers[4];
    int Count = 0;
    if (!S.empty() && S.back() == '.')
        S.remove_suffix(1); // an empty last part is dropped ("1.2.3.4.")
    for (;;) {
        const auto Dot = S.find('.');
        const std::string_view Part = S.substr(0, Dot);
        if (Count == 4 || !ParseIPv4Number(Part, Numbers[Count]))
            return false;
        ++Count;
        if (Dot == std::string_view::npos)
            break;
        S.remove_prefix(Dot + 1);
    }
    for (int I = 0; I + 1 < Count; ++I)
        if (Numbers[I] > 255)
            return false;
    const std::uint64_t Limit = std::uint64_t(1) << (8 * (5 - Count));
    if (Numbers[Count - 1] >= Limit)
        return false;
    std::uint64_t Address = Numbers[Count - 1];
    for (int I = 0; I + 1 < Count; ++I)
        Address += Numbers[I] << (8 * (3 - I));
    for (int Shift = 24; Shift >= 0; Shift -= 8) {
        AppendDecimal(Out, static_cast<std::uint32_t>((Address >> Shift) & 0xFF));
        if (Shift)
            Out.push_back('.');
    }
    return true;
}

bool ParseIPv6(std::string_view S, TBuffer& Out)
{
    std::uint16_t Address[8] = {};
    int PieceIndex = 0;
    int Compress = -1;
    std::size_t P = 0;
    const std::size_t N = S.size();
    auto At = [&](std::size_t I) -> int { return I < N ? static_cast<unsigned char>(S[I]) : -1; };
    if (At(P) == ':') {
        if (At(P + 1) != ':')
            return false;
        P += 2;
        Compress = ++PieceIndex;
    }
    while (At(P) != -1) {
        if (PieceIndex == 8)
            return false;
        if (At(P) == ':') {
            if (Compress != -1)
                return false;
            ++P;
            Compress = ++PieceIndex;
            continue;
        }
        unsigned Value = 0;
        int Length = 0;
        while (Length < 4 && IsAsciiHex(At(P))) {
            Value = Value * 16 + HexValue(At(P));
            ++P;
            ++Length;
        }
        if (At(P) == '.') {
            if (Length == 0)
                return false;
            P -= Length;
            if (PieceIndex > 6)
                return false;
            int NumbersSeen = 0;
            while (At(P) != -1) {
                int IPv4Piece = -1;
                if (NumbersSeen > 0) {
                    if (At(P) == '.' && NumbersSeen < 4)
                        ++P;
                    else
                        return false;
                }
                if (!IsAsciiDigit(At(P)))
                    return false;
                while (IsAsciiDigit(At(P))) {
                    const int Number = At(P) - '0';
                    if (IPv4Piece == -1)
                        IPv4Piece = Number;
                    else if (IPv4Piece == 0)
                        return false;
                    else
                        IPv4Piece = IPv4Piece * 10 + Number;
                    if (IPv4Piece > 255)
                        return false;
                    ++P;
                }
                Address[PieceIndex] = static_cast<std::uint16_t>(Address[PieceIndex] * 0x100 + IPv4Piece);
                ++NumbersSeen;
                if (NumbersSeen == 2 || NumbersSeen == 4)
                    ++PieceIndex;
            }
            if (NumbersSeen != 4)
                return false;
            break;
        } else if (At(P) == ':') {
            ++P;
            if (At(P) == -1)
                return false;
        } else if (At(P) != -1) {
            return false;
        }
        Address[PieceIndex++] = static_cast<std::uint16_t>(Value);
    }
    if (Compress != -1) {
        int Swaps = PieceIndex - Compress;
        PieceIndex = 7;
        while (PieceIndex != 0 && Swaps > 0) {
            std::swap(Address[PieceIndex], Address[Compress + Swaps - 1]);
            --PieceIndex;
            --Swaps;
        }
    } else if (PieceIndex != 8) {
        return false;
    }

    // The longest run of two or more zero pieces, the first of equal ones, is compressed.
    int Longest = -1, LongestSize = 1, Found = -1, FoundSize = 0;
    for (int I = 0; I < 8; ++I) {
        if (Address[I] != 0) {
            if (FoundSize > LongestSize) {
                Longest = Found;
                LongestSize = FoundSize;
            }
            Found = -1;
            FoundSize = 0;
        } else {
            if (Found == -1)
                Found = I;
            ++FoundSize;
        }
    }
    if (FoundSize > LongestSize)
        Longest = Found;

    Out.push_back('[');
    bool Ignore0 = false;
    for (int I = 0; I < 8; ++I) {
        if (Ignore0 && Address[I] == 0)
            continue;
        Ignore0 = false;
        if (Longest == I) {
            Out.append(I == 0 ? "::" : ":");
            Ignore0 = true;
            continue;
        }
        static constexpr char kLowerHex[] = "0123456789abcdef";
        bool Started = false;
        for (int Shift = 12; Shift >= 0; Shift -= 4) {
            const int D = (Address[I] >> Shift) & 15;
            if (D || Started || Shift == 0) {
                Out.push_back(kLowerHex[D]);
                Started = true;
            }
        }
        if (I != 7)
            Out.push_back(':');
    }
    Out.push_back(']');
    return true;
}

bool IsValidUTF8(std::string_view S) noexcept
{
    const auto* P = reinterpret_cast<const unsigned char*>(S.data());
    const auto* End = P + S.size();
    while (P < End) {
        const unsigned C = *P;
        if (C < 0x80) {
            ++P;
            continue;
        }
        int Len;
        unsigned Min;
        if (C >= 0xC2 && C <= 0xDF) {
            Len = 1;
            Min = 0x80;
        } else if (C >= 0xE0 && C <= 0xEF) {
            Len = 2;
            Min = 0x800;
        } else if (C >= 0xF0 && C <= 0xF4) {
            Len = 3;
            Min = 0x10000;
        } else {
            return false;
        }
        if (End - P <= Len)
            return false;
        unsigned CP = C & (0x3F >> Len);
        for (int I = 1; I <= Len; ++I) {
            if ((P[I] & 0xC0) != 0x80)
                return false;
            CP = (CP << 6) | (P[I] & 0x3F);
        }
        if (CP < Min || CP > 0x10FFFF || (CP >= 0xD800 && CP <= 0xDFFF))
            return false;
        P += Len + 1;
    }
    return true;
}

const UIDNA* IDNA()
{
    // UTS #46 as the URL Standard asks for it: nontransitional, bidi and joiner checks,
    // no STD3 rules. Hyphen and length checks are off there; ICU cannot switch them off,
    // so their errors are ignored below.
    static const UIDNA* const Instance = [] {
        UErrorCode Error = U_ZERO_ERROR;
        UIDNA* Made = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII
                | UIDNA_NONTRANSITIONAL_TO_UNICODE,
            &Error);
        return U_FAILURE(Error) ? nullptr : Made;
    }();
    return Instance;
}

constexpr std::uint32_t kIgnoredIDNAErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG
    | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN
    | UIDNA_ERROR_HYPHEN_3_4;

// Domain to ASCII of a domain that is not all ASCII, appended to Out. ICU refuses a
// Punycode label of more than about a thousand code points, so such a host fails.
bool DomainToASCII(std::string_view Domain, TBuffer& Out)
{
    const UIDNA* Idna = IDNA();
    if (!Idna || Domain.size() > 0x7FFFFFFF)
        return false;
    const std::size_t Start = Out.size();
    std::size_t Capacity = Domain.size() * 4 + 64;
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
        Out.resize(Start + Capacity);
        UErrorCode Error = U_ZERO_ERROR;
        UIDNAInfo Info = UIDNA_INFO_INITIALIZER;
        const int32_t Len = uidna_nameToASCII_UTF8(Idna, Domain.data(), static_cast<int32_t>(Domain.size()),
            Out.data() + Start, static_cast<int32_t>(Capacity), &Info, &Error);
        if (Error == U_BUFFER_OVERFLOW_ERROR) {
            Capacity = static_cast<std::size_t>(Len) + 1;
            continue;
        }
        if (U_FAILURE(Error) || (Info.errors & ~kIgnoredIDNAErrors) != 0) {
            Out.resize(Start);
            return false;
        }
        Out.resize(Start + static_cast<std::size_t>(Len));
        return true;
    }
    Out.resize(Start);
    return false;
}

// The host parser: the serialized host appended to Out.
bool ParseHost(std::string_view Input, bool IsOpaque, TBuffer& Out, std::string& Scratch)
{
    if (!Input.empty() && Input[0] == '[') {
        if (Input.size() < 2 || Input.back() != ']')
            return false;
        return ParseIPv6(Input.substr(1, Input.size() - 2), Out);
    }
    if (IsOpaque) {
        for (char C : Input)
            if (InSet(static_cast<unsigned char>(C), kForbiddenHost))
                return false;
        AppendEncoded(Out, Input, kC0Set);
        return true;
    }

    std::string_view Domain = Input;
    if (Input.find('%') != std::string_view::npos) {
        Scratch.clear();
        const char* P = Input.data();
        const char* End = P + Input.size();
        while (P < End) {
            if (*P == '%' && End - P >= 3 && IsAsciiHex(P[1]) && IsAsciiHex(P[2])) {
                Scratch.push_back(static_cast<char>(HexValue(P[1]) * 16 + HexValue(P[2])));
                P += 3;
            } else {
                Scratch.push_back(*P++);
            }
        }
        Domain = Scratch;
    }
    // An ASCII domain is lowered in one pass that also looks for forbidden code points.
    const std::size_t Start = Out.size();
    Out.resize(Start + Domain.size());
    char* Lowered = Out.data() + Start;
    unsigned Bytes = 0;
    bool Forbidden = false;
    for (std::size_t I = 0; I < Domain.size(); ++I) {
        const auto C = static_cast<unsigned char>(Domain[I]);
        Bytes |= C;
        Forbidden |= InSet(C, kForbiddenDomain);
        Lowered[I] = LowerAscii(static_cast<char>(C));
    }
    if (Bytes & 0x80) {
        Out.resize(Start);
        // A byte sequence that is not UTF-8 would decode to U+FFFD, which IDNA refuses.
        if (!IsValidUTF8(Domain) || !DomainToASCII(Domain, Out))
            return false;
        Forbidden = false;
        for (std::size_t I = Start; I < Out.size(); ++I)
            Forbidden |= InSet(static_cast<unsigned char>(Out[I]), kForbiddenDomain);
    }
    const std::string_view Result = std::string_view(Out).substr(Start);
    if (Result.empty() || Forbidden)
        return false;
    if (EndsInANumber(Result)) {
        // Scratch may hold Domain, which is no longer needed.
        Scratch.assign(Result);
        Out.resize(Start);
        return ParseIPv4(Scratch, Out);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The parser

// A URL while it is parsed: its serialization so far, in a buffer that one thread reuses
// from URL to URL, and the offsets of its parts. The parts arrive in the order in which
// they stand in the serialization, so each state appends to the end or cuts back; a part
// taken from the base is one copy out of the base's serialization.
class TWebURLBuilder {
public:
    // Parses Input into the buffer; false on failure.
    bool Run(std::string_view Input, const TWebURL* Base);
    // The URL of the last run that succeeded.
    TWebURL Record() const;
    // Gives back what an unusually long URL made the buffers grow to, so that a thread does
    // not keep the largest URL it ever saw.
    void ReleaseLargeBuffers() noexcept
    {
        constexpr std::size_t kLarge = 1 << 20;
        if (FOut.capacity() > kLarge)
            FOut.release();
        if (FInput.capacity() > kLarge)
            std::string().swap(FInput);
        if (FScratch.capacity() > kLarge)
            std::string().swap(FScratch);
    }
    // The common URLs of pages, serialized into the buffer without the state machine (the
    // parts' offsets are not kept): a path, query or fragment against a special base, and
    // an http, https or ftp URL that is already in its serialized form (lower case, no
    // default port, nothing to encode). The result is the parser's, byte for byte; false
    // for anything else.
    bool RunCommon(std::string_view Input, const TWebURL* Base, bool WithFragment);
    std::string_view Output() const noexcept { return FOut; }
    std::string_view Href(bool WithFragment) const noexcept
    {
        return std::string_view(FOut).substr(
            0, WithFragment || FFragmentStart == kNone ? FOut.size() : FFragmentStart - 1);
    }

private:
    enum class TState {
        SchemeStart,
        Scheme,
        NoScheme,
        SpecialRelativeOrAuthority,
        PathOrAuthority,
        Relative,
        RelativeSlash,
        SpecialAuthoritySlashes,
        SpecialAuthorityIgnoreSlashes,
        Authority,
        Host,
        Port,
        File,
        FileSlash,
        FileHost,
        PathStart,
        Path,
        OpaquePath,
        Query,
        Fragment,
    };
    static constexpr std::uint32_t kNone = TWebURL::kNone;

    std::uint32_t Size() const noexcept { return static_cast<std::uint32_t>(FOut.size()); }
    bool Special() const noexcept { return FKind != kNotSpecial; }

    // Everything after the scheme's ':' is empty, with a null host.
    void EmptyAfterScheme() noexcept
    {
        FUsernameStart = FUsernameEnd = FPasswordStart = FPasswordEnd = FHostStart = FHostEnd = FPortStart
            = FPortEnd = FPathStart = Size();
        FHasHost = false;
    }
    void SetScheme(std::string_view Scheme, TSchemeKind Kind)
    {
        FOut.assign(Scheme);
        FSchemeEnd = Size();
        FOut.push_back(':');
        FKind = Kind;
        EmptyAfterScheme();
    }
    // The "//" of a host that is still empty, with empty credentials.
    void StartAuthority()
    {
        FOut.append("//");
        EmptyAfterScheme();
        FHasHost = true;
    }
    void EndHost() noexcept { FHostEnd = FPortStart = FPortEnd = FPathStart = Size(); }

    // The base's scheme and authority (credentials, host and port), and with Rest its path
    // and query too.
    void CopyBase(const TWebURL& Base, bool Rest)
    {
        FOut.assign(std::string_view(Base.FHref).substr(0, Base.FPortEnd));
        FSchemeEnd = Base.FSchemeEnd;
        FUsernameStart = Base.FUsernameStart;
        FUsernameEnd = Base.FUsernameEnd;
        FPasswordStart = Base.FPasswordStart;
        FPasswordEnd = Base.FPasswordEnd;
        FHostStart = Base.FHostStart;
        FHostEnd = Base.FHostEnd;
        FPortStart = Base.FPortStart;
        FPortEnd = Base.FPortEnd;
        FPathStart = Size();
        FHasHost = Base.HasHost();
        FKind = static_cast<TSchemeKind>(Base.FSchemeKind);
        if (!Rest)
            return;
        // The path without the "/." that may stand before it, then the query with its '?'.
        const std::uint32_t QueryEnd = static_cast<std::uint32_t>(Base.HrefWithoutFragment().size());
        FOut.append(std::string_view(Base.FHref).substr(Base.FPathStart, QueryEnd - Base.FPathStart));
        if (Base.HasQuery())
            FQueryStart = FPathStart + (Base.FQueryStart - Base.FPathStart);
    }
    void ShortenPath()
    {
        const std::string_view Path = std::string_view(FOut).substr(FPathStart);
        if (FKind == kFile && Path.size() == 3 && IsNormalizedWindowsDriveLetter(Path.substr(1)))
            return;
        const auto Slash = Path.rfind('/');
        if (Slash != std::string_view::npos)
            FOut.resize(FPathStart + Slash);
    }
    void StartQuery()
    {
        if (FQueryStart != kNone)
            FOut.resize(FQueryStart - 1);
        FOut.push_back('?');
        FQueryStart = Size();
    }
    void DropQuery()
    {
        if (FQueryStart != kNone) {
            FOut.resize(FQueryStart - 1);
            FQueryStart = kNone;
        }
    }
    void StartFragment()
    {
        FOut.push_back('#');
        FFragmentStart = Size();
    }

    TBuffer FOut;
    std::string FInput, FScratch;
    std::uint32_t FSchemeEnd = 0;
    std::uint32_t FUsernameStart = 0, FUsernameEnd = 0;
    std::uint32_t FPasswordStart = 0, FPasswordEnd = 0;
    std::uint32_t FHostStart = 0, FHostEnd = 0;
    std::uint32_t FPortStart = 0, FPortEnd = 0;
    std::uint32_t FPathStart = 0;
    std::uint32_t FQueryStart = kNone, FFragmentStart = kNone;
    bool FHasHost = false, FOpaquePath = false;
    TSchemeKind FKind = kNotSpecial;
};

bool TWebURLBuilder::Run(std::string_view Input, const TWebURL* Base)
{
    FOut.clear();
    FSchemeEnd = 0;
    EmptyAfterScheme();
    FQueryStart = FFragmentStart = kNone;
    FOpaquePath = false;
    FKind = kNotSpecial;

    // Leading and trailing C0 controls and spaces go, and so do tabs and newlines anywhere.
    while (!Input.empty() && static_cast<unsigned char>(Input.front()) <= 0x20)
        Input.remove_prefix(1);
    while (!Input.empty() && static_cast<unsigned char>(Input.back()) <= 0x20)
        Input.remove_suffix(1);
    if (HasTabOrNewline(Input)) {
        FInput.clear();
        for (char D : Input)
            if (!(kScan[static_cast<unsigned char>(D)] & kTabOrNewline))
                FInput.push_back(D);
        Input = FInput;
    }

    // Most URLs come out about as long as the input and the base; room for that at once.
    FOut.reserve(Input.size() + (Base ? Base->Href().size() : 0) + 16);

    const std::string_view In = Input;
    const std::ptrdiff_t N = static_cast<std::ptrdiff_t>(In.size());
    auto At = [&](std::ptrdiff_t I) -> int {
        return I >= 0 && I < N ? static_cast<unsigned char>(In[static_cast<std::size_t>(I)]) : -1;
    };
    auto Rest = [&](std::ptrdiff_t I) {
        return I < N ? In.substr(static_cast<std::size_t>(I)) : std::string_view();
    };
    auto Slice = [&](std::ptrdiff_t Begin, std::ptrdiff_t End) {
        return In.substr(static_cast<std::size_t>(Begin), static_cast<std::size_t>(End - Begin));
    };

    TState State = TState::SchemeStart;
    std::ptrdiff_t P = 0;
    for (;; ++P) {
        const int C = At(P);
        switch (State) {
        case TState::SchemeStart:
            State = IsAsciiAlpha(C) ? TState::Scheme : TState::NoScheme;
            --P; // the next state starts at this code point
            break;

        case TState::Scheme: {
            std::ptrdiff_t E = P;
            while (E < N && (kScan[static_cast<unsigned char>(In[E])] & kSchemeCode))
                ++E;
            if (At(E) != ':') {
                State = TState::NoScheme;
                P = -1; // start over from the first code point
                break;
            }
            FOut.clear();
            for (std::ptrdiff_t I = P; I < E; ++I)
                FOut.push_back(LowerAscii(In[static_cast<std::size_t>(I)]));
            FSchemeEnd = Size();
            FOut.push_back(':');
            FKind = SchemeKindOf(std::string_view(FOut).substr(0, FSchemeEnd));
            EmptyAfterScheme();
            P = E; // at ':'
            if (FKind == kFile) {
                State = TState::File;
            } else if (Special() && Base && Base->Scheme() == std::string_view(FOut).substr(0, FSchemeEnd)) {
                State = TState::SpecialRelativeOrAuthority;
            } else if (Special()) {
                State = TState::SpecialAuthoritySlashes;
            } else if (At(P + 1) == '/') {
                State = TState::PathOrAuthority;
                ++P;
            } else {
                FOpaquePath = true;
                State = TState::OpaquePath;
            }
            break;
        }

        case TState::NoScheme:
            if (!Base || (Base->HasOpaquePath() && C != '#'))
                return false;
            if (Base->HasOpaquePath() && C == '#') {
                CopyBase(*Base, true);
                FOpaquePath = true;
                StartFragment();
                State = TState::Fragment;
            } else if (Base->FSchemeKind != kFile) {
                State = TState::Relative;
                --P;
            } else {
                State = TState::File;
                --P;
            }
            break;

        case TState::SpecialRelativeOrAuthority:
            if (C == '/' && At(P + 1) == '/') {
                State = TState::SpecialAuthorityIgnoreSlashes;
                ++P;
            } else {
                State = TState::Relative;
                --P;
            }
            break;

        case TState::PathOrAuthority:
            if (C == '/') {
                State = TState::Authority;
            } else {
                State = TState::Path;
                --P;
            }
            break;

        case TState::Relative:
            FKind = static_cast<TSchemeKind>(Base->FSchemeKind);
            if (C == '/' || (Special() && C == '\\')) {
                SetScheme(Base->Scheme(), FKind);
                State = TState::RelativeSlash;
            } else {
                CopyBase(*Base, true);
                if (C == '?') {
                    StartQuery();
                    State = TState::Query;
                } else if (C == '#') {
                    StartFragment();
                    State = TState::Fragment;
                } else if (C != -1) {
                    DropQuery();
                    ShortenPath();
                    State = TState::Path;
                    --P;
                }
            }
            break;

        case TState::RelativeSlash:
            if (Special() && (C == '/' || C == '\\')) {
                State = TState::SpecialAuthorityIgnoreSlashes;
            } else if (C == '/') {
                State = TState::Authority;
            } else {
                CopyBase(*Base, false);
                State = TState::Path;
                --P;
            }
            break;

        case TState::SpecialAuthoritySlashes:
            State = TState::SpecialAuthorityIgnoreSlashes;
            if (C == '/' && At(P + 1) == '/')
                ++P;
            else
                --P;
            break;

        case TState::SpecialAuthorityIgnoreSlashes:
            if (C != '/' && C != '\\') {
                State = TState::Authority;
                --P;
            }
            break;

        case TState::Authority: {
            // The authority runs to the first of "/?#" (and "\" when special); its
            // userinfo is everything before its last "@", the first ":" of that starting
            // the password, and the other "@" encoded.
            StartAuthority();
            const std::uint8_t Ends = Special() ? kEndsSpecialSegment : kEndsSegment;
            std::ptrdiff_t E = P;
            std::ptrdiff_t LastAt = -1;
            while ((E = ScanTo(In, E, Ends | kAtSign)) < N && In[E] == '@')
                LastAt = E++;
            if (LastAt >= 0) {
                if (LastAt + 1 == E)
                    return false; // credentials without a host
                const std::string_view UserInfo = Slice(P, LastAt);
                const auto Colon = UserInfo.find(':');
                AppendEncoded(FOut, UserInfo.substr(0, Colon), kUserinfoSet);
                FUsernameEnd = FPasswordStart = FPasswordEnd = Size();
                if (Colon != std::string_view::npos && Colon + 1 < UserInfo.size()) {
                    FOut.push_back(':');
                    FPasswordStart = Size();
                    AppendEncoded(FOut, UserInfo.substr(Colon + 1), kUserinfoSet);
                    FPasswordEnd = Size();
                }
                if (Size() != FUsernameStart)
                    FOut.push_back('@');
                P = LastAt;
            } else {
                --P;
            }
            FHostStart = Size();
            State = TState::Host;
            break;
        }

        case TState::Host: {
            const std::uint8_t Ends = Special() ? kEndsSpecialSegment : kEndsSegment;
            std::ptrdiff_t E = P;
            bool InsideBrackets = false;
            while ((E = ScanTo(In, E, Ends | kHostMark)) < N) {
                const char D = In[E];
                if (D == '[')
                    InsideBrackets = true;
                else if (D == ']')
                    InsideBrackets = false;
                else if (D != ':' || !InsideBrackets)
                    break; // the end of the host, or the ':' before the port
                ++E;
            }
            const std::string_view Buffer = Slice(P, E);
            if (At(E) == ':') {
                if (Buffer.empty())
                    return false;
                State = TState::Port;
                P = E;
            } else {
                if (Special() && Buffer.empty())
                    return false;
                State = TState::PathStart;
                P = E - 1;
            }
            if (!ParseHost(Buffer, !Special(), FOut, FScratch))
                return false;
            EndHost();
            break;
        }

        case TState::Port: {
            std::ptrdiff_t E = P;
            std::uint32_t Port = 0;
            while (IsAsciiDigit(At(E))) {
                Port = Port * 10 + static_cast<std::uint32_t>(At(E) - '0');
                if (Port > 65535)
                    return false;
                ++E;
            }
            const int D = At(E);
            if (!(D == -1 || D == '/' || D == '?' || D == '#' || (D == '\\' && Special())))
                return false;
            if (E > P && static_cast<int>(Port) != DefaultPortOf(FKind)) {
                FOut.push_back(':');
                FPortStart = Size();
                AppendDecimal(FOut, Port);
                FPortEnd = FPathStart = Size();
            }
            State = TState::PathStart;
            P = E - 1;
            break;
        }

        case TState::File:
            SetScheme("file", kFile);
            StartAuthority();
            if (C == '/' || C == '\\') {
                State = TState::FileSlash;
            } else if (Base && Base->FSchemeKind == kFile) {
                CopyBase(*Base, true);
                if (C == '?') {
                    StartQuery();
                    State = TState::Query;
                } else if (C == '#') {
                    StartFragment();
                    State = TState::Fragment;
                } else if (C != -1) {
                    DropQuery();
                    if (!StartsWithWindowsDriveLetter(Rest(P)))
                        ShortenPath();
                    else
                        FOut.resize(FPathStart);
                    State = TState::Path;
                    --P;
                }
            } else {
                State = TState::Path;
                --P;
            }
            break;

        case TState::FileSlash:
            if (C == '/' || C == '\\') {
                State = TState::FileHost;
            } else {
                if (Base && Base->FSchemeKind == kFile) {
                    FOut.append(Base->Host());
                    EndHost();
                    const std::string_view BasePath = Base->Path();
                    if (!StartsWithWindowsDriveLetter(Rest(P)) && BasePath.size() >= 3
                        && IsNormalizedWindowsDriveLetter(BasePath.substr(1, 2))
                        && (BasePath.size() == 3 || BasePath[3] == '/'))
                        FOut.append(BasePath.substr(0, 3));
                }
                State = TState::Path;
                --P;
            }
            break;

        case TState::FileHost: {
            std::ptrdiff_t E = P;
            while (E < N) {
                const int D = At(E);
                if (D == '/' || D == '\\' || D == '?' || D == '#')
                    break;
                ++E;
            }
            const std::string_view Buffer = Slice(P, E);
            if (IsWindowsDriveLetter(Buffer)) {
                // Not a host but the path's first segment: the path state reads it again.
                State = TState::Path;
                --P;
            } else if (Buffer.empty()) {
                State = TState::PathStart;
                --P;
            } else {
                if (!ParseHost(Buffer, false, FOut, FScratch))
                    return false;
                if (std::string_view(FOut).substr(FHostStart) == "localhost")
                    FOut.resize(FHostStart);
                EndHost();
                State = TState::PathStart;
                P = E - 1;
            }
            break;
        }

        case TState::PathStart:
            if (Special()) {
                State = TState::Path;
                if (C != '/' && C != '\\')
                    --P;
            } else if (C == '?') {
                StartQuery();
                State = TState::Query;
            } else if (C == '#') {
                StartFragment();
                State = TState::Fragment;
            } else if (C != -1) {
                State = TState::Path;
                if (C != '/')
                    --P;
            }
            break;

        case TState::Path: {
            // One segment at a time: P is at its first code point, E at what ends it.
            const bool IsSpecial = Special();
            const std::uint8_t Ends = IsSpecial ? kEndsSpecialSegment : kEndsSegment;
            for (;;) {
                const std::uint32_t SegmentStart = Size();
                FOut.push_back('/');
                // The segment is copied in runs up to each byte that is encoded.
                std::ptrdiff_t E = P;
                for (;;) {
                    const std::ptrdiff_t Run = E;
                    E = ScanTo(In, E, Ends | kEncodedInPath);
                    FOut.append(In.data() + Run, static_cast<std::size_t>(E - Run));
                    if (E == N || (kScan[static_cast<unsigned char>(In[E])] & Ends))
                        break;
                    AppendPercentEncoded(FOut, static_cast<unsigned char>(In[E++]));
                }
                const int D = At(E);
                const bool Slash = D == '/' || (D == '\\' && IsSpecial);
                const std::string_view Segment = std::string_view(FOut).substr(SegmentStart + 1);
                if (IsDoubleDot(Segment)) {
                    FOut.resize(SegmentStart);
                    ShortenPath();
                    if (!Slash)
                        FOut.push_back('/');
                } else if (IsSingleDot(Segment)) {
                    FOut.resize(SegmentStart);
                    if (!Slash)
                        FOut.push_back('/');
                } else if (FKind == kFile && SegmentStart == FPathStart && IsWindowsDriveLetter(Segment)) {
                    FOut[SegmentStart + 2] = ':';
                }
                P = E;
                if (!Slash)
                    break;
                ++P;
            }
            const int D = At(P);
            if (D == '?') {
                StartQuery();
                State = TState::Query;
            } else if (D == '#') {
                StartFragment();
                State = TState::Fragment;
            }
            break;
        }

        case TState::OpaquePath: {
            std::ptrdiff_t E = P;
            while (E < N && At(E) != '?' && At(E) != '#')
                ++E;
            const std::string_view Text = Slice(P, E);
            AppendEncoded(FOut, Text, kC0Set);
            // A space just before the query or the fragment is kept visible as %20.
            if (E < N && !Text.empty() && Text.back() == ' ') {
                FOut.pop_back();
                FOut.append("%20");
            }
            P = E;
            if (At(P) == '?') {
                StartQuery();
                State = TState::Query;
            } else if (At(P) == '#') {
                StartFragment();
                State = TState::Fragment;
            }
            break;
        }

        case TState::Query: {
            const auto Hash = In.find('#', static_cast<std::size_t>(P));
            const std::ptrdiff_t E = Hash == std::string_view::npos ? N : static_cast<std::ptrdiff_t>(Hash);
            AppendEncoded(FOut, Slice(P, E), Special() ? kSpecialQuerySet : kQuerySet);
            P = E;
            if (At(P) == '#') {
                StartFragment();
                State = TState::Fragment;
            }
            break;
        }

        case TState::Fragment:
            AppendEncoded(FOut, Rest(P), kFragmentSet);
            P = N;
            break;
        }
        if (P >= N)
            break;
    }
    // A path that starts with an empty segment would read back as a host.
    if (!FHasHost && !FOpaquePath && FOut.size() >= FPathStart + 2u && FOut[FPathStart] == '/'
        && FOut[FPathStart + 1] == '/') {
        FOut.insert(FPathStart, "/.");
        FPathStart += 2;
        if (FQueryStart != kNone)
            FQueryStart += 2;
        if (FFragmentStart != kNone)
            FFragmentStart += 2;
    }
    // The offsets are 32 bits; no URL of a page comes near.
    return FOut.size() < kNone;
}

bool TWebURLBuilder::RunCommon(std::string_view Input, const TWebURL* Base, bool WithFragment)
{
    const char* P = Input.data();
    const char* const E = P + Input.size();
    // White space and controls at the ends, tabs and newlines anywhere: the parser's.
    if (P == E || static_cast<unsigned char>(*P) <= 0x20
        || Input.size() + (Base ? Base->FHref.size() : 0) + 8 >= kNone)
        return false;

    // What comes before the path: the URL's own scheme and host, or the base's part.
    std::string_view Prefix;
    bool HasPath = true; // false for a query or fragment alone, which keep the base's path
    std::size_t PathOffset = 0; // where the path starts, from the start of the prefix
    const char* S = P;
    if (IsAsciiAlpha(static_cast<unsigned char>(*P)))
        S = SchemeEnd(P, E);
    if (S != P && S < E && *S == ':') {
        // A scheme: only "http://", "https://" and "ftp://" with a plain host.
        const std::string_view Scheme(P, static_cast<std::size_t>(S - P));
        const TSchemeKind Kind = Scheme == "http" ? kHttp
            : Scheme == "https"                   ? kHttps
            : Scheme == "ftp"                     ? kFtp
                                                  : kNotSpecial;
        if (Kind == kNotSpecial || E - S < 3 || S[1] != '/' || S[2] != '/')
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
        if (Label < LabelEnd && IsAsciiDigit(static_cast<unsigned char>(*Label)))
            return false;
        if (Q < E && *Q == ':') {
            const char* const Port = Q + 1;
            const char* D = Port;
            int Value = 0;
            while (D < E && IsAsciiDigit(static_cast<unsigned char>(*D)) && D - Port < 5)
                Value = Value * 10 + (*D++ - '0');
            if (D == Port || *Port == '0' || Value > 65535 || Value == DefaultPortOf(Kind))
                return false;
            Q = D;
        }
        if (Q < E && *Q != '/' && *Q != '?' && *Q != '#')
            return false;
        Prefix = std::string_view(P, static_cast<std::size_t>(Q - P));
        PathOffset = Prefix.size();
        P = Q < E && *Q == '/' ? Q + 1 : Q;
    } else {
        // Relative to a special base (a path of segments, with a host); not file, whose
        // drive letters change the path rules.
        if (!Base || Base->FSchemeKind == kNotSpecial || Base->FSchemeKind == kFile)
            return false;
        const std::string_view Href = Base->FHref;
        if (*P == '/') {
            if (E - P >= 2 && (P[1] == '/' || P[1] == '\\'))
                return false;
            Prefix = Href.substr(0, Base->FPortEnd);
            PathOffset = Prefix.size();
            ++P;
        } else if (*P == '\\') {
            return false;
        } else if (*P == '?' || *P == '#') {
            Prefix = Href.substr(0, *P == '?' ? Base->FPathEnd : Base->HrefWithoutFragment().size());
            HasPath = false;
        } else {
            const auto Slash = Base->Path().rfind('/');
            if (Slash == std::string_view::npos)
                return false;
            Prefix = Href.substr(0, Base->FPathStart + Slash);
            PathOffset = Base->FPathStart;
        }
    }

    // Written in place: the result is at most the prefix, the rest of the input and the
    // "/" that the path state puts before the first segment.
    TBuffer& Out = FOut;
    Out.resize(Prefix.size() + static_cast<std::size_t>(E - P) + 1);
    char* D = Out.data();
    CopyShort(D, Prefix.data(), Prefix.size());
    char* const PathBegin = D + PathOffset;
    D += Prefix.size();
    // The path: runs of segments without dot segments and with nothing to encode as they
    // stand, each after a "/"; a segment that may be "." or ".." as the path state reads it.
    while (HasPath) {
        const char* Dot;
        if (const char* const Plain = PlainPathEnd(P, E, Input.data(), Dot)) {
            *D++ = '/';
            CopyShort(D, P, static_cast<std::size_t>(Plain - P));
            D += Plain - P;
            P = Plain;
            break;
        }
        if (!Dot)
            return false; // a byte that the full parser encodes
        if (Dot > P) {
            // The segments before Dot, without the "/" that ends them.
            *D++ = '/';
            CopyShort(D, P, static_cast<std::size_t>(Dot - 1 - P));
            D += Dot - 1 - P;
            P = Dot;
        }
        {
            char* const Segment = D;
            *D++ = '/';
            const char* const Run = PlainEnd<kPlainPath>(P, E, Input.data());
            CopyShort(D, P, static_cast<std::size_t>(Run - P));
            D += Run - P;
            P = Run;
            const bool Slash = P < E && *P == '/';
            if (P < E && !Slash && *P != '?' && *P != '#') {
                return false;
            }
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
                break;
            ++P;
        }
    }
    if (P < E && *P == '?') {
        const char* const Run = PlainEnd<kPlainQuery>(P + 1, E, Input.data());
        CopyShort(D, P, static_cast<std::size_t>(Run - P));
        D += Run - P;
        P = Run;
        if (P < E && *P != '#') {
            return false;
        }
    }
    if (P < E && WithFragment) {
        if (PlainEnd<kPlainFragment>(P + 1, E, Input.data()) != E)
            return false;
        CopyShort(D, P, static_cast<std::size_t>(E - P));
        D += E - P;
    }
    Out.resize(static_cast<std::size_t>(D - Out.data()));
    return true;
}

TWebURL TWebURLBuilder::Record() const
{
    TWebURL U;
    U.FHref.assign(FOut.data(), FOut.size());
    U.FSchemeEnd = FSchemeEnd;
    U.FUsernameStart = FUsernameStart;
    U.FUsernameEnd = FUsernameEnd;
    U.FPasswordStart = FPasswordStart;
    U.FPasswordEnd = FPasswordEnd;
    U.FHostStart = FHostStart;
    U.FHostEnd = FHostEnd;
    U.FPortStart = FPortStart;
    U.FPortEnd = FPortEnd;
    U.FPathStart = FPathStart;
    U.FPathEnd = FQueryStart != kNone ? FQueryStart - 1
        : FFragmentStart != kNone     ? FFragmentStart - 1
                                      : Size();
    U.FQueryStart = FQueryStart;
    U.FFragmentStart = FFragmentStart;
    U.FSchemeKind = FKind;
    U.FFlags = static_cast<std::uint8_t>((FHasHost ? TWebURL::kHasHost : 0)
        | (FOpaquePath ? TWebURL::kOpaquePath : 0) | (FKind != kNotSpecial ? TWebURL::kSpecial : 0));
    return U;
}

// ---------------------------------------------------------------------------------------

std::string_view TWebURL::HrefWithoutFragment() const noexcept
{
    return std::string_view(FHref).substr(0, FFragmentStart == kNone ? FHref.size() : FFragmentStart - 1);
}

std::string_view TWebURL::Scheme() const noexcept
{
    return Slice(0, FSchemeEnd);
}
std::string_view TWebURL::Username() const noexcept
{
    return Slice(FUsernameStart, FUsernameEnd);
}
std::string_view TWebURL::Password() const noexcept
{
    return Slice(FPasswordStart, FPasswordEnd);
}
std::string_view TWebURL::Host() const noexcept
{
    return Slice(FHostStart, FHostEnd);
}
std::string_view TWebURL::Port() const noexcept
{
    return Slice(FPortStart, FPortEnd);
}
std::string_view TWebURL::Path() const noexcept
{
    return Slice(FPathStart, FPathEnd);
}

std::string_view TWebURL::Query() const noexcept
{
    if (FQueryStart == kNone)
        return {};
    const std::uint32_t End
        = FFragmentStart == kNone ? static_cast<std::uint32_t>(FHref.size()) : FFragmentStart - 1;
    return Slice(FQueryStart, End);
}

std::string_view TWebURL::Fragment() const noexcept
{
    if (FFragmentStart == kNone)
        return {};
    return std::string_view(FHref).substr(FFragmentStart);
}

int TWebURL::DefaultPort() const noexcept
{
    return DefaultPortOf(FSchemeKind);
}

namespace {
TWebURLBuilder& Builder()
{
    thread_local TWebURLBuilder Instance;
    return Instance;
}
} // namespace

std::optional<TWebURL> ParseWebURL(std::string_view Input, const TWebURL* Base)
{
    TWebURLBuilder& B = Builder();
    std::optional<TWebURL> URL;
    if (B.Run(Input, Base))
        URL = B.Record();
    B.ReleaseLargeBuffers();
    return URL;
}

bool ResolveWebURL(std::string_view Input, const TWebURL* Base, std::string_view& Href, bool WithFragment)
{
    TWebURLBuilder& B = Builder();
    B.ReleaseLargeBuffers(); // what the last call made; its result is no longer looked at
    if (B.RunCommon(Input, Base, WithFragment)) {
        Href = B.Output();
        return true;
    }
    if (!B.Run(Input, Base))
        return false;
    Href = B.Href(WithFragment);
    return true;
}

bool AppendWebURL(std::string_view Input, const TWebURL* Base, std::string& Out, bool WithFragment)
{
    std::string_view Href;
    const bool Ok = ResolveWebURL(Input, Base, Href, WithFragment);
    if (Ok)
        Out.append(Href);
    Builder().ReleaseLargeBuffers();
    return Ok;
}

bool detail::AppendWebURLFull(
    std::string_view Input, const TWebURL* Base, std::string& Out, bool WithFragment)
{
    TWebURLBuilder& B = Builder();
    const bool Ok = B.Run(Input, Base);
    if (Ok)
        Out.append(B.Href(WithFragment));
    B.ReleaseLargeBuffers();
    return Ok;
}

std::optional<TWebURL> ParseWebURL(std::string_view Input, std::string_view Base)
{
    if (Base.empty())
        return ParseWebURL(Input, static_cast<const TWebURL*>(nullptr));
    const std::optional<TWebURL> BaseURL = ParseWebURL(Base, static_cast<const TWebURL*>(nullptr));
    return ParseWebURL(Input, BaseURL ? &*BaseURL : nullptr);
}

std::string PercentDecode(std::string_view Text)
{
    std::string Out;
    Out.reserve(Text.size());
    const char* P = Text.data();
    const char* End = P + Text.size();
    while (P < End) {
        if (*P == '%' && End - P >= 3 && IsAsciiHex(P[1]) && IsAsciiHex(P[2])) {
            Out.push_back(static_cast<char>(HexValue(P[1]) * 16 + HexValue(P[2])));
            P += 3;
        } else {
            Out.push_back(*P++);
        }
    }
    return Out;
}

} // namespace lf
