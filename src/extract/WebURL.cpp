#include "extract/WebURL.h"

#include "extract/WebHost.h"
#include "extract/WebURLBuilder.h"

#include <cstring>

namespace lf::detail {

namespace {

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
        if (IsAsciiAlphanumeric(static_cast<char>(C)) || C == '+' || C == '-' || C == '.')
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
        if (kCodePointSets[C] & kPathSet)
            T[C] |= kEncodedInPath;
    return T;
}
constexpr std::array<std::uint8_t, 256> kScanClasses = MakeScanClasses();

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
        if (kScanClasses[static_cast<unsigned char>(S[I])] & kTabOrNewline)
            return true;
    return false;
}

// The offset of the first byte from Begin on whose scan class has a bit of Bits, or the end.
inline std::ptrdiff_t ScanTo(std::string_view S, std::ptrdiff_t Begin, std::uint8_t Bits) noexcept
{
    const char* P = S.data() + Begin;
    const char* End = S.data() + S.size();
    while (P < End && !(kScanClasses[static_cast<unsigned char>(*P)] & Bits))
        ++P;
    return P - S.data();
}

// URL Standard, 4.4 URL parsing: the states of the basic URL parser.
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

} // namespace

void AppendPercentEncoded(TURLBuffer& Out, std::string_view Text, std::uint8_t Set)
{
    const char* P = Text.data();
    const char* End = P + Text.size();
    while (P < End) {
        const char* Run = P;
        while (P < End && !InSet(static_cast<unsigned char>(*P), Set))
            ++P;
        Out.append(Run, static_cast<std::size_t>(P - Run));
        if (P == End)
            break;
        AppendPercentEncodedByte(Out, static_cast<unsigned char>(*P++));
    }
}

bool TWebURLBuilder::Parse(std::string_view Input, const TWebURL* Base)
{
    FOut.clear();
    FOffsets.SchemeEnd = 0;
    EmptyAfterScheme();
    FOffsets.QueryStart = FOffsets.FragmentStart = kNone;
    FOpaquePath = false;
    FKind = kNotSpecial;

    // URL Standard, 4.4 URL parsing: leading and trailing C0 controls and spaces go, and so
    // do tabs and newlines anywhere.
    while (!Input.empty() && static_cast<unsigned char>(Input.front()) <= 0x20)
        Input.remove_prefix(1);
    while (!Input.empty() && static_cast<unsigned char>(Input.back()) <= 0x20)
        Input.remove_suffix(1);
    if (HasTabOrNewline(Input)) {
        FInput.clear();
        for (char D : Input)
            if (!(kScanClasses[static_cast<unsigned char>(D)] & kTabOrNewline))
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
        // URL Standard, 4.4 URL parsing: scheme start state
        case TState::SchemeStart:
            State
                = IsAsciiAlpha(static_cast<char>(C)) ? TState::Scheme : TState::NoScheme; // EOF is no letter
            --P; // the next state starts at this code point
            break;

        // URL Standard, 4.4 URL parsing: scheme state
        case TState::Scheme: {
            // P is at the first code point, a letter: no scheme unless a ':' ends it.
            const std::ptrdiff_t E = P + static_cast<std::ptrdiff_t>(SchemeLength(Rest(P)));
            if (E == P) {
                State = TState::NoScheme;
                P = -1; // start over from the first code point
                break;
            }
            FOut.clear();
            for (std::ptrdiff_t I = P; I < E; ++I)
                FOut.push_back(AsciiLower(In[static_cast<std::size_t>(I)]));
            FOffsets.SchemeEnd = Size();
            FOut.push_back(':');
            FKind = SchemeKindOf(std::string_view(FOut).substr(0, FOffsets.SchemeEnd));
            EmptyAfterScheme();
            P = E; // at ':'
            if (FKind == kFile) {
                State = TState::File;
            } else if (Special() && Base
                && Base->Scheme() == std::string_view(FOut).substr(0, FOffsets.SchemeEnd)) {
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

        // URL Standard, 4.4 URL parsing: no scheme state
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

        // URL Standard, 4.4 URL parsing: special relative or authority state
        case TState::SpecialRelativeOrAuthority:
            if (C == '/' && At(P + 1) == '/') {
                State = TState::SpecialAuthorityIgnoreSlashes;
                ++P;
            } else {
                State = TState::Relative;
                --P;
            }
            break;

        // URL Standard, 4.4 URL parsing: path or authority state
        case TState::PathOrAuthority:
            if (C == '/') {
                State = TState::Authority;
            } else {
                State = TState::Path;
                --P;
            }
            break;

        // URL Standard, 4.4 URL parsing: relative state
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

        // URL Standard, 4.4 URL parsing: relative slash state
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

        // URL Standard, 4.4 URL parsing: special authority slashes state
        case TState::SpecialAuthoritySlashes:
            State = TState::SpecialAuthorityIgnoreSlashes;
            if (C == '/' && At(P + 1) == '/')
                ++P;
            else
                --P;
            break;

        // URL Standard, 4.4 URL parsing: special authority ignore slashes state
        case TState::SpecialAuthorityIgnoreSlashes:
            if (C != '/' && C != '\\') {
                State = TState::Authority;
                --P;
            }
            break;

        // URL Standard, 4.4 URL parsing: authority state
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
                AppendPercentEncoded(FOut, UserInfo.substr(0, Colon), kUserinfoSet);
                FOffsets.UsernameEnd = FOffsets.PasswordStart = FOffsets.PasswordEnd = Size();
                if (Colon != std::string_view::npos && Colon + 1 < UserInfo.size()) {
                    FOut.push_back(':');
                    FOffsets.PasswordStart = Size();
                    AppendPercentEncoded(FOut, UserInfo.substr(Colon + 1), kUserinfoSet);
                    FOffsets.PasswordEnd = Size();
                }
                if (Size() != FOffsets.UsernameStart)
                    FOut.push_back('@');
                P = LastAt;
            } else {
                --P;
            }
            FOffsets.HostStart = Size();
            State = TState::Host;
            break;
        }

        // URL Standard, 4.4 URL parsing: host state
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

        // URL Standard, 4.4 URL parsing: port state
        case TState::Port: {
            std::ptrdiff_t E = P;
            std::uint32_t Port = 0;
            while (IsAsciiDigit(static_cast<char>(At(E)))) { // nor a digit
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
                FOffsets.PortStart = Size();
                AppendDecimal(FOut, Port);
                FOffsets.PortEnd = FOffsets.PathStart = Size();
            }
            State = TState::PathStart;
            P = E - 1;
            break;
        }

        // URL Standard, 4.4 URL parsing: file state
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
                        FOut.resize(FOffsets.PathStart);
                    State = TState::Path;
                    --P;
                }
            } else {
                State = TState::Path;
                --P;
            }
            break;

        // URL Standard, 4.4 URL parsing: file slash state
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

        // URL Standard, 4.4 URL parsing: file host state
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
                if (std::string_view(FOut).substr(FOffsets.HostStart) == "localhost")
                    FOut.resize(FOffsets.HostStart);
                EndHost();
                State = TState::PathStart;
                P = E - 1;
            }
            break;
        }

        // URL Standard, 4.4 URL parsing: path start state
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

        // URL Standard, 4.4 URL parsing: path state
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
                    if (E == N || (kScanClasses[static_cast<unsigned char>(In[E])] & Ends))
                        break;
                    AppendPercentEncodedByte(FOut, static_cast<unsigned char>(In[E++]));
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
                } else if (FKind == kFile && SegmentStart == FOffsets.PathStart
                    && IsWindowsDriveLetter(Segment)) {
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

        // URL Standard, 4.4 URL parsing: opaque path state
        case TState::OpaquePath: {
            std::ptrdiff_t E = P;
            while (E < N && At(E) != '?' && At(E) != '#')
                ++E;
            const std::string_view Text = Slice(P, E);
            AppendPercentEncoded(FOut, Text, kC0Set);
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

        // URL Standard, 4.4 URL parsing: query state
        case TState::Query: {
            const auto Hash = In.find('#', static_cast<std::size_t>(P));
            const std::ptrdiff_t E = Hash == std::string_view::npos ? N : static_cast<std::ptrdiff_t>(Hash);
            AppendPercentEncoded(FOut, Slice(P, E), Special() ? kSpecialQuerySet : kQuerySet);
            P = E;
            if (At(P) == '#') {
                StartFragment();
                State = TState::Fragment;
            }
            break;
        }

        // URL Standard, 4.4 URL parsing: fragment state
        case TState::Fragment:
            AppendPercentEncoded(FOut, Rest(P), kFragmentSet);
            P = N;
            break;
        }
        if (P >= N)
            break;
    }
    // URL Standard, 4.5 URL serializing: a path that starts with an empty segment, with no
    // host, gets a "/." before it so that it does not read back as a host.
    if (!FHasHost && !FOpaquePath && FOut.size() >= FOffsets.PathStart + 2u && FOut[FOffsets.PathStart] == '/'
        && FOut[FOffsets.PathStart + 1] == '/') {
        FOut.insert(FOffsets.PathStart, "/.");
        FOffsets.PathStart += 2;
        if (FOffsets.QueryStart != kNone)
            FOffsets.QueryStart += 2;
        if (FOffsets.FragmentStart != kNone)
            FOffsets.FragmentStart += 2;
    }
    // The offsets are 32 bits; no URL of a page comes near.
    return FOut.size() < kNone;
}

TWebURL TWebURLBuilder::Record() const
{
    TWebURL U;
    U.FHref.assign(FOut.data(), FOut.size());
    U.FOffsets = FOffsets;
    U.FOffsets.PathEnd = FOffsets.QueryStart != kNone ? FOffsets.QueryStart - 1
        : FOffsets.FragmentStart != kNone             ? FOffsets.FragmentStart - 1
                                                      : Size();
    U.FSchemeKind = FKind;
    U.FFlags = static_cast<std::uint8_t>((FHasHost ? TWebURL::kHasHost : 0)
        | (FOpaquePath ? TWebURL::kOpaquePath : 0) | (FKind != kNotSpecial ? TWebURL::kSpecial : 0));
    return U;
}

} // namespace lf::detail

namespace lf {

using detail::TWebURLBuilder;

std::string_view TWebURL::HrefWithoutFragment() const noexcept
{
    return std::string_view(FHref).substr(
        0, FOffsets.FragmentStart == kNone ? FHref.size() : FOffsets.FragmentStart - 1);
}

std::string_view TWebURL::Query() const noexcept
{
    if (FOffsets.QueryStart == kNone)
        return {};
    const std::uint32_t End = FOffsets.FragmentStart == kNone ? static_cast<std::uint32_t>(FHref.size())
                                                              : FOffsets.FragmentStart - 1;
    return Slice(FOffsets.QueryStart, End);
}

std::string_view TWebURL::Fragment() const noexcept
{
    if (FOffsets.FragmentStart == kNone)
        return {};
    return std::string_view(FHref).substr(FOffsets.FragmentStart);
}

int TWebURL::DefaultPort() const noexcept
{
    return detail::DefaultPortOf(FSchemeKind);
}

namespace {
// Each thread parses with its own builder, whose buffers it reuses.
TWebURLBuilder& ThreadBuilder()
{
    thread_local TWebURLBuilder Instance;
    return Instance;
}
} // namespace

std::optional<TWebURL> ParseWebURL(std::string_view Input, const TWebURL* Base)
{
    TWebURLBuilder& B = ThreadBuilder();
    std::optional<TWebURL> URL;
    if (B.Parse(Input, Base))
        URL = B.Record();
    B.ReleaseLargeBuffers();
    return URL;
}

bool ResolveWebURL(std::string_view Input, const TWebURL* Base, std::string_view& Href, bool WithFragment)
{
    TWebURLBuilder& B = ThreadBuilder();
    B.ReleaseLargeBuffers(); // what the last call made; its result is no longer looked at
    if (B.ParseCommonURL(Input, Base, WithFragment)) {
        Href = B.CommonURLHref();
        return true;
    }
    if (!B.Parse(Input, Base))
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
    ThreadBuilder().ReleaseLargeBuffers();
    return Ok;
}

bool detail::AppendWebURLFull(
    std::string_view Input, const TWebURL* Base, std::string& Out, bool WithFragment)
{
    TWebURLBuilder& B = ThreadBuilder();
    const bool Ok = B.Parse(Input, Base);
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

std::size_t SchemeLength(std::string_view Input) noexcept
{
    if (Input.empty() || !IsAsciiAlpha(Input[0]))
        return 0;
    std::size_t Length = 1;
    while (Length < Input.size()
        && (detail::kScanClasses[static_cast<unsigned char>(Input[Length])] & detail::kSchemeCode))
        ++Length;
    return Length < Input.size() && Input[Length] == ':' ? Length : 0;
}

} // namespace lf
