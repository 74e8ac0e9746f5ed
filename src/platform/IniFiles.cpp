#include "IniFiles.h"

#include "FileUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <sys/stat.h>

namespace lf {

namespace {

constexpr bool IsBlank(char C) noexcept
{
    return C == ' ' || C == '\t';
}

std::string_view Trim(std::string_view S) noexcept
{
    while (!S.empty() && IsBlank(S.front()))
        S.remove_prefix(1);
    while (!S.empty() && IsBlank(S.back()))
        S.remove_suffix(1);
    return S;
}

std::string_view Unquote(std::string_view S) noexcept
{
    if (S.size() >= 2 && (S.front() == '"' || S.front() == '\'') && S.back() == S.front())
        return S.substr(1, S.size() - 2);
    return S;
}

enum class TLineKind { Blank, Section, Comment, Key, Other };

struct TLine {
    std::size_t Begin = 0; // the line's first byte
    std::size_t End = 0; // the end of its text, where its line ending begins
    std::size_t Next = 0; // where the next line begins
    TLineKind Kind = TLineKind::Blank;
    std::string_view Name; // of a section or key, trimmed
    std::string_view Value; // of a key, trimmed, still in its quotes
};

// The line that begins at Pos, which lies inside Text.
TLine LineAt(std::string_view Text, std::size_t Pos) noexcept
{
    TLine L;
    L.Begin = Pos;
    L.End = std::min(Text.find_first_of("\r\n", Pos), Text.size());
    L.Next = L.End;
    if (L.Next < Text.size())
        L.Next += Text[L.Next] == '\r' && L.Next + 1 < Text.size() && Text[L.Next + 1] == '\n' ? 2 : 1;

    const std::string_view S = Trim(Text.substr(L.Begin, L.End - L.Begin));
    std::size_t Eq;
    if (S.empty())
        L.Kind = TLineKind::Blank;
    else if (S.size() >= 2 && S.front() == '[' && S.back() == ']') {
        L.Kind = TLineKind::Section;
        L.Name = Trim(S.substr(1, S.size() - 2));
    } else if (S.front() == ';')
        L.Kind = TLineKind::Comment;
    else if ((Eq = S.find('=')) != std::string_view::npos) {
        L.Kind = TLineKind::Key;
        L.Name = Trim(S.substr(0, Eq));
        L.Value = Trim(S.substr(Eq + 1));
    } else
        L.Kind = TLineKind::Other;
    return L;
}

// Where an entry stands in a text, or would be added.
struct TPlace {
    bool SectionFound = false;
    // The end of the section's last non-blank line, its ending included; and whether
    // that line has an ending at all.
    std::size_t AfterLast = 0;
    bool LastTerminated = true;
    bool KeyFound = false;
    TLine Key;
};

TPlace Locate(std::string_view Text, std::string_view Section, std::string_view Ident) noexcept
{
    Section = Trim(Section);
    Ident = Trim(Ident);
    TPlace P;
    for (std::size_t Pos = 0; Pos < Text.size();) {
        const TLine L = LineAt(Text, Pos);
        Pos = L.Next;
        if (!P.SectionFound) {
            if (L.Kind != TLineKind::Section || !SameText(L.Name, Section))
                continue;
            P.SectionFound = true;
        } else if (L.Kind == TLineKind::Section)
            break; // only the first section of that name counts
        else if (L.Kind == TLineKind::Key && SameText(L.Name, Ident)) {
            P.KeyFound = true;
            P.Key = L;
            break;
        } else if (L.Kind == TLineKind::Blank)
            continue;
        P.AfterLast = L.Next;
        P.LastTerminated = L.Next > L.End;
    }
    return P;
}

bool Refused(std::string_view Section, std::string_view Ident, std::string_view Value) noexcept
{
    // A line break or a NUL would end the line early and start another of its own.
    constexpr std::string_view Breaks("\r\n\0", 3);
    if (Section.find_first_of(Breaks) != std::string_view::npos
        || Ident.find_first_of(Breaks) != std::string_view::npos
        || Value.find_first_of(Breaks) != std::string_view::npos)
        return true;
    // These would be read back as another section's header, as a key of another
    // name, or as a section header or comment in place of the key.
    const std::string_view Name = Trim(Ident);
    return Section.find(']') != std::string_view::npos || Ident.find('=') != std::string_view::npos
        || (!Name.empty() && (Name.front() == '[' || Name.front() == ';'));
}

enum class TReadResult { Read, Missing, Failed };

TReadResult ReadBytes(const std::string& FileName, std::string& Text)
{
    try {
        TFileStream Stream(FileName);
        // Room for one byte more than the file holds, so that one read finds its end.
        const std::int64_t Hint = Stream.Remaining();
        Text.resize(Hint >= 0 ? static_cast<std::size_t>(Hint) + 1 : 4096);
        std::size_t Size = 0;
        for (;;) {
            Size += Stream.Read(Text.data() + Size, Text.size() - Size);
            if (Size < Text.size())
                break;
            Text.resize(Text.size() * 2);
        }
        Text.resize(Size);
        return TReadResult::Read;
    } catch (const EStreamError&) {
        // Only a file that is not there reads as empty: one that is there but cannot
        // be read must not be written over.
        struct stat St { };
        const bool Missing = ::stat(FileName.c_str(), &St) != 0 && errno == ENOENT;
        return Missing ? TReadResult::Missing : TReadResult::Failed;
    }
}

} // namespace

std::string TIniFile::ReadString(
    const std::string& Section, const std::string& Ident, const std::string& Default) const
{
    std::string Text;
    if (ReadBytes(FFileName, Text) != TReadResult::Read)
        return Default;
    std::optional<std::string> Value = FindValue(Text, Section, Ident);
    if (Value)
        return std::move(*Value);
    return Default;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    const auto Failure = [this] { return EIniFileException("Unable to write to " + FFileName); };
    if (Refused(Section, Ident, Value))
        throw Failure();
    std::string Text;
    if (ReadBytes(FFileName, Text) == TReadResult::Failed)
        throw Failure();
    const std::optional<std::string> Updated = UpdatedText(Text, Section, Ident, Value);
    if (!Updated)
        throw Failure();
    try {
        WriteFileAtomic(FFileName, *Updated);
    } catch (const EFCreateError&) {
        throw Failure();
    }
}

std::optional<std::string> TIniFile::FindValue(
    std::string_view Text, std::string_view Section, std::string_view Ident)
{
    const TPlace P = Locate(Text, Section, Ident);
    if (!P.KeyFound)
        return std::nullopt;
    return std::string(Unquote(P.Key.Value));
}

std::optional<std::string> TIniFile::UpdatedText(
    std::string_view Text, std::string_view Section, std::string_view Ident, std::string_view Value)
{
    if (Refused(Section, Ident, Value))
        return std::nullopt;
    const TPlace P = Locate(Text, Section, Ident);
    std::string R;
    R.reserve(Text.size() + Section.size() + Ident.size() + Value.size() + 10);
    if (P.KeyFound) {
        // The key keeps the spelling it has in the file: a user who wrote "LocalDir"
        // should not find "localdir" there after a program set it.
        R.append(Text.substr(0, P.Key.Begin));
        R.append(P.Key.Name).append("=").append(Value).append("\r\n");
        R.append(Text.substr(P.Key.Next));
    } else if (P.SectionFound) {
        R.append(Text.substr(0, P.AfterLast));
        if (!P.LastTerminated)
            R.append("\r\n");
        R.append(Ident).append("=").append(Value).append("\r\n");
        R.append(Text.substr(P.AfterLast));
    } else {
        R.append(Text);
        if (!Text.empty() && Text.back() != '\r' && Text.back() != '\n')
            R.append("\r\n");
        R.append("[").append(Section).append("]\r\n");
        R.append(Ident).append("=").append(Value).append("\r\n");
    }
    return R;
}

} // namespace lf
