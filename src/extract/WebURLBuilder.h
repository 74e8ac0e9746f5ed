// The URL parser's working state, shared by its state machine (WebURL.cpp) and its
// shortcut for common URLs (WebURLFastPath.cpp).
#pragma once

#include "extract/WebURL.h"
#include "extract/WebURLBuffer.h"
#include "platform/Ascii.h"

#include <string>

namespace lf::detail {

enum TSchemeKind : std::uint8_t { kNotSpecial = 0, kHttp, kHttps, kWs, kWss, kFtp, kFile };

// URL Standard, 4.1 URL representation: the special schemes.
inline TSchemeKind SchemeKindOf(std::string_view Scheme) noexcept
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

// The special schemes' default ports, by TSchemeKind; -1 for none.
inline int DefaultPortOf(std::uint8_t Kind) noexcept
{
    constexpr int kPorts[] = {-1, 80, 443, 80, 443, 21, -1};
    return kPorts[Kind];
}

// URL Standard, 4.2 URL miscellaneous: single-dot and double-dot URL path segments.
inline bool IsSingleDot(std::string_view S) noexcept
{
    return S == "." || SameText(S, "%2e");
}

inline bool IsDoubleDot(std::string_view S) noexcept
{
    switch (S.size()) {
    case 2:
        return S == "..";
    case 4:
        return SameText(S, ".%2e") || SameText(S, "%2e.");
    case 6:
        return SameText(S, "%2e%2e");
    default:
        return false;
    }
}

// URL Standard, 4.2 URL miscellaneous: Windows drive letters.
inline bool IsWindowsDriveLetter(std::string_view S) noexcept
{
    return S.size() == 2 && IsAsciiAlpha(S[0]) && (S[1] == ':' || S[1] == '|');
}

inline bool IsNormalizedWindowsDriveLetter(std::string_view S) noexcept
{
    return S.size() == 2 && IsAsciiAlpha(S[0]) && S[1] == ':';
}

inline bool StartsWithWindowsDriveLetter(std::string_view S) noexcept
{
    return S.size() >= 2 && IsWindowsDriveLetter(S.substr(0, 2))
        && (S.size() == 2 || S[2] == '/' || S[2] == '\\' || S[2] == '?' || S[2] == '#');
}

// A URL while it is parsed: its serialization so far, in a buffer that one thread reuses
// from URL to URL, and the offsets of its parts. The parts arrive in the order in which
// they stand in the serialization, so each state appends to the end or cuts back; a part
// taken from the base is one copy out of the base's serialization.
class TWebURLBuilder {
public:
    // URL Standard, 4.4 URL parsing: the basic URL parser, without state override. Input
    // parsed into the buffer; false on failure.
    bool Parse(std::string_view Input, const TWebURL* Base);
    // The URL of the last parse that succeeded.
    TWebURL Record() const;
    // The serialization of the last parse that succeeded, without its fragment when
    // WithFragment is false.
    std::string_view Href(bool WithFragment) const noexcept
    {
        return std::string_view(FOut).substr(
            0, WithFragment || FOffsets.FragmentStart == kNone ? FOut.size() : FOffsets.FragmentStart - 1);
    }

    // The common URLs of pages, serialized into the buffer without the state machine (the
    // parts' offsets are not kept): a path, query or fragment against a special base, and
    // an http, https or ftp URL that is already in its serialized form (lower case, no
    // default port, nothing to encode). The result is Parse's, byte for byte; false for
    // anything else, which Parse must take.
    bool ParseCommonURL(std::string_view Input, const TWebURL* Base, bool WithFragment);
    // What ParseCommonURL wrote.
    std::string_view CommonURLHref() const noexcept { return FOut; }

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

private:
    static constexpr std::uint32_t kNone = TWebURL::kNone;

    std::uint32_t Size() const noexcept { return static_cast<std::uint32_t>(FOut.size()); }
    bool Special() const noexcept { return FKind != kNotSpecial; }
    // Everything after the scheme's ':' is empty, with a null host.
    void EmptyAfterScheme() noexcept
    {
        FOffsets.UsernameStart = FOffsets.UsernameEnd = FOffsets.PasswordStart = FOffsets.PasswordEnd
            = FOffsets.HostStart = FOffsets.HostEnd = FOffsets.PortStart = FOffsets.PortEnd
            = FOffsets.PathStart = Size();
        FHasHost = false;
    }
    void SetScheme(std::string_view Scheme, TSchemeKind Kind)
    {
        FOut.assign(Scheme);
        FOffsets.SchemeEnd = Size();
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
    void EndHost() noexcept
    {
        FOffsets.HostEnd = FOffsets.PortStart = FOffsets.PortEnd = FOffsets.PathStart = Size();
    }

    // The base's scheme and authority (credentials, host and port), and with Rest its path
    // and query too. Called before any query or fragment is parsed.
    void CopyBase(const TWebURL& Base, bool Rest)
    {
        FOut.assign(std::string_view(Base.FHref).substr(0, Base.FOffsets.PortEnd));
        FOffsets = Base.FOffsets;
        FOffsets.PathStart = Size();
        FOffsets.QueryStart = FOffsets.FragmentStart = kNone;
        FHasHost = Base.HasHost();
        FKind = static_cast<TSchemeKind>(Base.FSchemeKind);
        if (!Rest)
            return;
        // The path without the "/." that may stand before it, then the query with its '?'.
        const std::uint32_t QueryEnd = static_cast<std::uint32_t>(Base.HrefWithoutFragment().size());
        FOut.append(
            std::string_view(Base.FHref).substr(Base.FOffsets.PathStart, QueryEnd - Base.FOffsets.PathStart));
        if (Base.HasQuery())
            FOffsets.QueryStart = FOffsets.PathStart + (Base.FOffsets.QueryStart - Base.FOffsets.PathStart);
    }
    // URL Standard, 4.2 URL miscellaneous: shorten a URL's path.
    void ShortenPath()
    {
        const std::string_view Path = std::string_view(FOut).substr(FOffsets.PathStart);
        if (FKind == kFile && Path.size() == 3 && IsNormalizedWindowsDriveLetter(Path.substr(1)))
            return;
        const auto Slash = Path.rfind('/');
        if (Slash != std::string_view::npos)
            FOut.resize(FOffsets.PathStart + Slash);
    }
    void StartQuery()
    {
        if (FOffsets.QueryStart != kNone)
            FOut.resize(FOffsets.QueryStart - 1);
        FOut.push_back('?');
        FOffsets.QueryStart = Size();
    }
    void DropQuery()
    {
        if (FOffsets.QueryStart != kNone) {
            FOut.resize(FOffsets.QueryStart - 1);
            FOffsets.QueryStart = kNone;
        }
    }
    void StartFragment()
    {
        FOut.push_back('#');
        FOffsets.FragmentStart = Size();
    }

    TURLBuffer FOut;
    std::string FInput, FScratch;
    TWebURL::TOffsets FOffsets; // PathEnd is left for Record
    bool FHasHost = false, FOpaquePath = false;
    TSchemeKind FKind = kNotSpecial;
};

} // namespace lf::detail
