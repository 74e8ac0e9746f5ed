// The URL parser on arbitrary bytes: the whole input parsed on its own, and its second
// line parsed against its first as the base. A URL that parses serializes to ASCII, its
// parts join back to its serialization, and the serialization parses back to itself, on
// its own and against the base. AppendWebURL's shortcut for common URLs gives what the
// full parser gives. The same bytes made valid UTF-8 (each invalid sequence
// U+FFFD, as the parser's callers hand it text) go through the same checks.
#include "extract/WebURL.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace lf;

namespace {

void Check(bool Ok, const char* What, std::string_view Input, std::string_view Href)
{
    if (!Ok) {
        std::fprintf(stderr, "fuzz_weburl: %s\ninput <%.*s>\nhref  <%.*s>\n", What,
            static_cast<int>(Input.size()), Input.data(), static_cast<int>(Href.size()), Href.data());
        std::abort();
    }
}

// Invalid UTF-8 sequences replaced by U+FFFD, one for each maximal bad prefix.
std::string ValidUTF8(std::string_view In)
{
    std::string Out;
    std::size_t I = 0;
    while (I < In.size()) {
        const auto C = static_cast<unsigned char>(In[I]);
        std::size_t Len = C < 0x80   ? 1
            : C >= 0xC2 && C <= 0xDF ? 2
            : C >= 0xE0 && C <= 0xEF ? 3
            : C >= 0xF0 && C <= 0xF4 ? 4
                                     : 0;
        bool Ok = Len != 0 && I + Len <= In.size();
        for (std::size_t K = 1; Ok && K < Len; ++K) {
            const auto D = static_cast<unsigned char>(In[I + K]);
            unsigned Low = 0x80, High = 0xBF;
            if (K == 1 && C == 0xE0)
                Low = 0xA0;
            else if (K == 1 && C == 0xED)
                High = 0x9F;
            else if (K == 1 && C == 0xF0)
                Low = 0x90;
            else if (K == 1 && C == 0xF4)
                High = 0x8F;
            Ok = D >= Low && D <= High;
        }
        if (Ok) {
            Out.append(In.substr(I, Len));
            I += Len;
        } else {
            Out.append("\xEF\xBF\xBD");
            ++I;
        }
    }
    return Out;
}

void CheckURL(const TWebURL& URL, std::string_view Input, const TWebURL* Base)
{
    const std::string& Href = URL.Href();
    for (char C : Href)
        Check(static_cast<unsigned char>(C) >= 0x20 && static_cast<unsigned char>(C) < 0x7F,
            "serialization holds a byte that is not printable ASCII", Input, Href);

    std::string Joined(URL.Scheme());
    Joined += ':';
    if (URL.HasHost()) {
        Joined += "//";
        if (!URL.Username().empty() || !URL.Password().empty()) {
            Joined += URL.Username();
            if (!URL.Password().empty())
                Joined.append(":").append(URL.Password());
            Joined += '@';
        }
        Joined += URL.Host();
        if (!URL.Port().empty())
            Joined.append(":").append(URL.Port());
    } else {
        Check(URL.Host().empty() && URL.Port().empty() && URL.Username().empty(), "parts without a host",
            Input, Href);
        if (!URL.HasOpaquePath() && URL.Path().substr(0, 2) == "//")
            Joined += "/.";
    }
    Joined += URL.Path();
    if (URL.HasQuery())
        Joined.append("?").append(URL.Query());
    const std::size_t WithoutFragment = Joined.size();
    if (URL.HasFragment())
        Joined.append("#").append(URL.Fragment());
    Check(Joined == Href, "parts do not join to the serialization", Input, Href);
    Check(URL.HrefWithoutFragment() == std::string_view(Href).substr(0, WithoutFragment),
        "serialization without fragment", Input, Href);
    Check(!URL.HasOpaquePath() || !URL.HasHost(), "opaque path with a host", Input, Href);

    const auto Again = ParseWebURL(Href, static_cast<const TWebURL*>(nullptr));
    Check(Again.has_value(), "serialization does not parse", Input, Href);
    Check(Again->Href() == Href, "serialization parses to something else", Input, Again->Href());
    Check(Again->HasQuery() == URL.HasQuery() && Again->HasFragment() == URL.HasFragment()
            && Again->HasHost() == URL.HasHost() && Again->HasOpaquePath() == URL.HasOpaquePath(),
        "serialization parses to other null parts", Input, Href);
    if (Base) {
        const auto AgainAgainstBase = ParseWebURL(Href, Base);
        Check(AgainAgainstBase && AgainAgainstBase->Href() == Href, "serialization against the base changes",
            Input, AgainAgainstBase ? AgainAgainstBase->Href() : std::string_view("(failure)"));
    }
}

// AppendWebURL, with its shortcut for common URLs, against the whole state machine: the
// same outcome and the same bytes, with and without the fragment.
void CheckShortcut(std::string_view Input, const TWebURL* Base)
{
    for (const bool WithFragment : {false, true}) {
        std::string Fast = "x", Full = "x";
        const bool FastOk = AppendWebURL(Input, Base, Fast, WithFragment);
        const bool FullOk = detail::AppendWebURLFull(Input, Base, Full, WithFragment);
        Check(FastOk == FullOk && Fast == Full, "the shortcut differs from the full parser", Input,
            std::string(Fast).append(" | full ").append(FullOk ? Full : std::string("(failure)")));
    }
}

void Run(std::string_view Data)
{
    if (const auto URL = ParseWebURL(Data, static_cast<const TWebURL*>(nullptr)))
        CheckURL(*URL, Data, nullptr);
    CheckShortcut(Data, nullptr);

    const std::size_t Newline = Data.find('\n');
    if (Newline == std::string_view::npos)
        return;
    const std::string_view BaseText = Data.substr(0, Newline);
    const std::string_view Input = Data.substr(Newline + 1);
    const auto Base = ParseWebURL(BaseText, static_cast<const TWebURL*>(nullptr));
    const auto URL = ParseWebURL(Input, Base ? &*Base : nullptr);
    if (URL)
        CheckURL(*URL, Input, Base ? &*Base : nullptr);
    CheckShortcut(Input, Base ? &*Base : nullptr);
    std::string Appended = "x";
    const bool AppendedOk = AppendWebURL(Input, Base ? &*Base : nullptr, Appended, false);
    Check(AppendedOk == URL.has_value() && (!URL || Appended.substr(1) == URL->HrefWithoutFragment()),
        "appending gives another serialization", Input, Appended);
    const auto ByText = ParseWebURL(Input, BaseText);
    Check(URL.has_value() == ByText.has_value() && (!URL || URL->Href() == ByText->Href()),
        "the base as text parses otherwise", Input, ByText ? ByText->Href() : std::string_view("(failure)"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
    Run(Bytes);
    const std::string Text = ValidUTF8(Bytes);
    if (Text != Bytes)
        Run(Text);
    return 0;
}
