#include "extract/WebHost.h"

#include "extract/WebURL.h"
#include "platform/Ascii.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <charconv>
#include <utility>

namespace lf::detail {

namespace {

// URL Standard, 3.5 host parsing: IPv4 number parser. False on failure; Value saturates
// above 2^32.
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
        const int D = IsAsciiHexDigit(C) ? HexDigitValue(C) : 16;
        if (D >= Radix)
            return false;
        if (Value <= 0xFFFFFFFFu)
            Value = Value * Radix + D;
    }
    return true;
}

// URL Standard, 3.5 host parsing: ends in a number checker.
bool EndsInANumber(std::string_view S) noexcept
{
    if (!S.empty() && S.back() == '.')
        S.remove_suffix(1);
    const auto Dot = S.rfind('.');
    const std::string_view Last = Dot == std::string_view::npos ? S : S.substr(Dot + 1);
    if (Last.empty())
        return false;
    if (std::all_of(Last.begin(), Last.end(), IsAsciiDigit))
        return true;
    std::uint64_t Ignored;
    return ParseIPv4Number(Last, Ignored);
}

// URL Standard, 3.5 host parsing: IPv4 parser, with the address serialized (3.6 host
// serializing) to Out.
bool ParseIPv4(std::string_view S, TURLBuffer& Out)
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

// The IPv4 part of an IPv6 address ("::ffff:1.2.3.4"), from P on to the end of S, into
// the two pieces from PieceIndex on. False on failure.
bool ParseIPv4InIPv6(std::string_view S, std::size_t P, std::uint16_t* Address, int& PieceIndex)
{
    if (PieceIndex > 6)
        return false;
    int NumbersSeen = 0;
    while (P < S.size()) {
        int IPv4Piece = -1;
        if (NumbersSeen > 0) {
            if (S[P] == '.' && NumbersSeen < 4)
                ++P;
            else
                return false;
        }
        if (P == S.size() || !IsAsciiDigit(S[P]))
            return false;
        for (; P < S.size() && IsAsciiDigit(S[P]); ++P) {
            const int Number = S[P] - '0';
            if (IPv4Piece == -1)
                IPv4Piece = Number;
            else if (IPv4Piece == 0)
                return false;
            else
                IPv4Piece = IPv4Piece * 10 + Number;
            if (IPv4Piece > 255)
                return false;
        }
        Address[PieceIndex] = static_cast<std::uint16_t>(Address[PieceIndex] * 0x100 + IPv4Piece);
        ++NumbersSeen;
        if (NumbersSeen == 2 || NumbersSeen == 4)
            ++PieceIndex;
    }
    return NumbersSeen == 4;
}

// URL Standard, 3.5 host parsing: IPv6 parser. False on failure.
bool ParseIPv6(std::string_view S, std::uint16_t (&Address)[8])
{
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
        while (Length < 4 && P < N && IsAsciiHexDigit(S[P])) {
            Value = Value * 16 + static_cast<unsigned>(HexDigitValue(S[P]));
            ++P;
            ++Length;
        }
        if (At(P) == '.') {
            if (Length == 0 || !ParseIPv4InIPv6(S, P - Length, Address, PieceIndex))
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
    return true;
}

// URL Standard, 3.6 host serializing: an IPv6 address in brackets, its longest run of two
// or more zero pieces (the first of equal ones) compressed.
void AppendIPv6(const std::uint16_t (&Address)[8], TURLBuffer& Out)
{
    int Longest = -1, LongestSize = 1;
    for (int I = 0, End; I < 8; I = End + 1) {
        for (End = I; End < 8 && Address[End] == 0;)
            ++End;
        if (End - I > LongestSize) {
            Longest = I;
            LongestSize = End - I;
        }
    }
    Out.push_back('[');
    for (int I = 0; I < 8; ++I) {
        if (I == Longest) {
            Out.append(I == 0 ? "::" : ":");
            I += LongestSize - 1;
            continue;
        }
        char Hex[4];
        Out.append(Hex, static_cast<std::size_t>(std::to_chars(Hex, Hex + 4, Address[I], 16).ptr - Hex));
        if (I != 7)
            Out.push_back(':');
    }
    Out.push_back(']');
}

const UIDNA* URLStandardUTS46()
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

// URL Standard, 3.3 IDNA: domain to ASCII of a domain that is not all ASCII, appended to
// Out. ICU refuses a Punycode label of more than about a thousand code points, so such a
// host fails.
bool DomainToASCII(std::string_view Domain, TURLBuffer& Out)
{
    const UIDNA* Idna = URLStandardUTS46();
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

// URL Standard, 1.3 percent-encoded bytes: percent-decode, appended to Out.
void AppendPercentDecoded(std::string_view Text, std::string& Out)
{
    const char* P = Text.data();
    const char* End = P + Text.size();
    while (P < End) {
        if (*P == '%' && End - P >= 3 && IsAsciiHexDigit(P[1]) && IsAsciiHexDigit(P[2])) {
            Out.push_back(static_cast<char>(HexDigitValue(P[1]) * 16 + HexDigitValue(P[2])));
            P += 3;
        } else {
            Out.push_back(*P++);
        }
    }
}

// URL Standard, 3.5 host parsing, for a special URL's host that is not an IPv6 address:
// percent-decoded, through domain to ASCII, then an IPv4 address when it ends in a number.
bool ParseDomain(std::string_view Input, TURLBuffer& Out, std::string& Scratch)
{
    std::string_view Domain = Input;
    if (Input.find('%') != std::string_view::npos) {
        Scratch.clear();
        AppendPercentDecoded(Input, Scratch);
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
        Lowered[I] = AsciiLower(static_cast<char>(C));
    }
    if (Bytes & 0x80) {
        Out.resize(Start);
        // ICU reads a byte sequence that is not UTF-8 as U+FFFD, which IDNA refuses.
        if (!DomainToASCII(Domain, Out))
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

bool ParseHost(std::string_view Input, bool IsOpaque, TURLBuffer& Out, std::string& Scratch)
{
    if (!Input.empty() && Input[0] == '[') {
        std::uint16_t Address[8] = {};
        if (Input.size() < 2 || Input.back() != ']' || !ParseIPv6(Input.substr(1, Input.size() - 2), Address))
            return false;
        AppendIPv6(Address, Out);
        return true;
    }
    if (IsOpaque) {
        // URL Standard, 3.5 host parsing: opaque-host parser.
        for (char C : Input)
            if (InSet(static_cast<unsigned char>(C), kForbiddenHost))
                return false;
        AppendPercentEncoded(Out, Input, kC0Set);
        return true;
    }
    return ParseDomain(Input, Out, Scratch);
}

} // namespace lf::detail

std::string lf::PercentDecode(std::string_view Text)
{
    std::string Out;
    Out.reserve(Text.size());
    detail::AppendPercentDecoded(Text, Out);
    return Out;
}
