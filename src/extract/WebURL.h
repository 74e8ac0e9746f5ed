// URLs as a browser parses them: the URL Standard's basic URL parser and its
// serialization, with IDNA through ICU for hosts that are not ASCII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lf {

namespace detail {
class TWebURLBuilder;
} // namespace detail

// A URL record as the URL Standard's parser makes it, kept as its serialization plus the
// offsets of its parts (so taking Href() costs nothing and a base is cheap to keep).
class TWebURL {
public:
    const std::string& Href() const noexcept { return FHref; } // the full serialization
    std::string_view HrefWithoutFragment() const noexcept;
    std::string_view Scheme() const noexcept { return Slice(0, FOffsets.SchemeEnd); } // without ':'
    std::string_view Username() const noexcept { return Slice(FOffsets.UsernameStart, FOffsets.UsernameEnd); }
    std::string_view Password() const noexcept { return Slice(FOffsets.PasswordStart, FOffsets.PasswordEnd); }
    bool HasHost() const noexcept { return FFlags & kHasHost; } // host is not null
    // The serialized host ("[::1]" for IPv6); empty when null.
    std::string_view Host() const noexcept { return Slice(FOffsets.HostStart, FOffsets.HostEnd); }
    // Decimal digits, empty when null.
    std::string_view Port() const noexcept { return Slice(FOffsets.PortStart, FOffsets.PortEnd); }
    // The serialized path ("/a/b", or the opaque path).
    std::string_view Path() const noexcept { return Slice(FOffsets.PathStart, FOffsets.PathEnd); }
    bool HasOpaquePath() const noexcept { return FFlags & kOpaquePath; }
    bool HasQuery() const noexcept { return FOffsets.QueryStart != kNone; }
    std::string_view Query() const noexcept; // without '?'
    bool HasFragment() const noexcept { return FOffsets.FragmentStart != kNone; }
    std::string_view Fragment() const noexcept; // without '#'
    bool IsSpecial() const noexcept { return FFlags & kSpecial; }

    // The scheme's default port (80 for http), or -1 when it has none.
    int DefaultPort() const noexcept;

private:
    friend class detail::TWebURLBuilder;
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    enum : std::uint8_t { kHasHost = 1, kOpaquePath = 2, kSpecial = 4 };

    std::string_view Slice(std::uint32_t Begin, std::uint32_t End) const noexcept
    {
        return std::string_view(FHref).substr(Begin, End - Begin);
    }

    // Offsets into FHref. The scheme ends at its ':'; each part runs from its start to
    // its end; the query and the fragment start after their '?' and '#', or are kNone.
    struct TOffsets {
        std::uint32_t SchemeEnd = 0;
        std::uint32_t UsernameStart = 0, UsernameEnd = 0;
        std::uint32_t PasswordStart = 0, PasswordEnd = 0;
        std::uint32_t HostStart = 0, HostEnd = 0;
        std::uint32_t PortStart = 0, PortEnd = 0;
        std::uint32_t PathStart = 0, PathEnd = 0;
        std::uint32_t QueryStart = kNone, FragmentStart = kNone;
    };

    std::string FHref;
    TOffsets FOffsets;
    std::uint8_t FFlags = 0;
    std::uint8_t FSchemeKind = 0; // which special scheme, if any
};

// The basic URL parser: Input is UTF-8 text (invalid sequences already U+FFFD), Base null
// for none. std::nullopt on failure.
std::optional<TWebURL> ParseWebURL(std::string_view Input, const TWebURL* Base = nullptr);
// Parse Input against the text Base: an empty Base, or one that does not parse, means none.
std::optional<TWebURL> ParseWebURL(std::string_view Input, std::string_view Base);
// The same parse with the serialization appended to Out (without its fragment when
// WithFragment is false) instead of kept in a record: no allocation once Out has room,
// for callers that keep many URLs in one buffer. False, with Out unchanged, on failure.
bool AppendWebURL(std::string_view Input, const TWebURL* Base, std::string& Out, bool WithFragment = true);
// The same parse with the serialization left in a buffer of the calling thread, Href a view
// of it that stays valid until the thread parses its next URL: no copy at all.
bool ResolveWebURL(
    std::string_view Input, const TWebURL* Base, std::string_view& Href, bool WithFragment = true);

namespace detail {
// AppendWebURL without its shortcut for common URLs: always the whole state machine, so
// that the shortcut can be checked against it.
bool AppendWebURLFull(std::string_view Input, const TWebURL* Base, std::string& Out, bool WithFragment);
} // namespace detail

// The length of the scheme that Input starts with, its ':' at Input[SchemeLength(Input)]:
// an ASCII letter, then ASCII alphanumerics, "+", "-" and ".", up to the first ':' (URL
// Standard, 4.4 URL parsing: scheme state). 0 when Input does not start with a scheme and
// its ':'.
std::size_t SchemeLength(std::string_view Input) noexcept;

// Percent-decode bytes ("%41" -> "A"; a "%" not followed by two hex digits stays).
std::string PercentDecode(std::string_view Text);

} // namespace lf
