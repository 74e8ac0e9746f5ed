// TIniFile's rules over arbitrary bytes taken as an INI file. Reading: FindValue for
// section and key names taken from the input, against a small model of the rules.
// Writing, one entry after another on the text so far: UpdatedText refuses exactly
// the entries that would change the file's structure; otherwise the value reads back
// trimmed and unquoted, every other entry reads as before, and the text is the old one
// with one line replaced, one line inserted in the right place, or a section added at
// the end, every other line byte for byte.
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace lf;

namespace {

void Check(bool Ok, const char* What)
{
    if (!Ok) {
        std::fprintf(stderr, "fuzz_inifile: %s\n", What);
        std::abort();
    }
}

// ---- the model

struct TModelLine {
    std::string_view Raw; // with its line ending
    std::string_view Text; // without it
};

std::vector<TModelLine> SplitLines(std::string_view T)
{
    std::vector<TModelLine> R;
    std::size_t Start = 0;
    for (std::size_t I = 0; I < T.size(); ++I) {
        if (T[I] != '\r' && T[I] != '\n')
            continue;
        const std::size_t End = I;
        if (T[I] == '\r' && I + 1 < T.size() && T[I + 1] == '\n')
            ++I;
        R.push_back({T.substr(Start, I + 1 - Start), T.substr(Start, End - Start)});
        Start = I + 1;
    }
    if (Start < T.size())
        R.push_back({T.substr(Start), T.substr(Start)});
    return R;
}

std::string_view Trimmed(std::string_view S)
{
    const std::size_t First = S.find_first_not_of(" \t");
    if (First == std::string_view::npos)
        return {};
    return S.substr(First, S.find_last_not_of(" \t") - First + 1);
}

std::string_view Unquoted(std::string_view S)
{
    if (S.size() >= 2 && (S[0] == '"' || S[0] == '\'') && S.back() == S[0])
        return S.substr(1, S.size() - 2);
    return S;
}

enum class TKind { Blank, Section, Comment, Key, Other };

struct TEntry {
    TKind Kind;
    std::string_view Name; // raw: a section's text between the brackets, a key's before "="
    std::string_view Value; // raw: a key's text after "="
};

TEntry Classify(std::string_view Text)
{
    const std::string_view T = Trimmed(Text);
    if (T.empty())
        return {TKind::Blank, {}, {}};
    if (T.size() >= 2 && T[0] == '[' && T.back() == ']')
        return {TKind::Section, T.substr(1, T.size() - 2), {}};
    if (T[0] == ';')
        return {TKind::Comment, {}, {}};
    const std::size_t Eq = T.find('=');
    if (Eq == std::string_view::npos)
        return {TKind::Other, {}, {}};
    return {TKind::Key, T.substr(0, Eq), T.substr(Eq + 1)};
}

bool SameName(std::string_view A, std::string_view B)
{
    return SameText(Trimmed(A), Trimmed(B));
}

bool ModelHasSection(const std::vector<TModelLine>& Lines, std::string_view Section)
{
    for (const TModelLine& L : Lines) {
        const TEntry E = Classify(L.Text);
        if (E.Kind == TKind::Section && SameName(E.Name, Section))
            return true;
    }
    return false;
}

std::optional<std::string> ModelFind(
    const std::vector<TModelLine>& Lines, std::string_view Section, std::string_view Ident)
{
    bool In = false;
    for (const TModelLine& L : Lines) {
        const TEntry E = Classify(L.Text);
        if (E.Kind == TKind::Section) {
            if (In)
                return std::nullopt; // only the first section of the name is searched
            In = SameName(E.Name, Section);
        } else if (In && E.Kind == TKind::Key && SameName(E.Name, Ident))
            return std::string(Unquoted(Trimmed(E.Value)));
    }
    return std::nullopt;
}

bool ModelRefuses(std::string_view Section, std::string_view Ident, std::string_view Value)
{
    for (const std::string_view S : {Section, Ident, Value})
        for (const char C : S)
            if (C == '\r' || C == '\n' || C == '\0')
                return true;
    const std::string_view Name = Trimmed(Ident);
    return Section.find(']') != std::string_view::npos || Ident.find('=') != std::string_view::npos
        || (!Name.empty() && (Name[0] == '[' || Name[0] == ';'));
}

std::string SwapCase(std::string_view S)
{
    std::string R(S);
    for (char& C : R)
        C = C == AsciiLower(C) ? AsciiUpper(C) : AsciiLower(C);
    return R;
}

struct TWrite {
    std::string Section, Ident, Value;
};

// ---- the checks

// New is Old with the entry written: one line changed, one inserted or a section added.
void CheckLines(std::string_view Old, std::string_view New, const TWrite& W)
{
    const std::vector<TModelLine> O = SplitLines(Old), N = SplitLines(New);
    const bool Unterminated = !Old.empty() && Old.back() != '\r' && Old.back() != '\n';
    const std::string NewLine = W.Ident + "=" + W.Value + "\r\n";
    const auto Same = [&](std::size_t I, std::size_t J) { return O[I].Raw == N[J].Raw; };

    if (ModelFind(O, W.Section, W.Ident)) {
        Check(N.size() == O.size(), "replacing a key changed the number of lines");
        std::size_t J = 0;
        while (J < O.size() && Same(J, J))
            ++J;
        if (J == O.size())
            return; // the line was as it is written
        for (std::size_t I = J + 1; I < O.size(); ++I)
            Check(Same(I, I), "replacing a key changed a second line");
        const TEntry E = Classify(O[J].Text);
        Check(E.Kind == TKind::Key && SameName(E.Name, W.Ident), "the line replaced is not the key's");
        Check(N[J].Raw == std::string(Trimmed(E.Name)) + "=" + W.Value + "\r\n",
            "the replaced line is not the key's name as spelled, \"=\", the value and CR LF");
        return;
    }

    if (ModelHasSection(O, W.Section)) {
        Check(N.size() == O.size() + 1, "adding a key did not add one line");
        std::size_t J = 0;
        while (J < O.size() && Same(J, J))
            ++J;
        std::size_t At = J;
        if (Unterminated && N.back().Raw != O.back().Raw) {
            // The key goes after the last line, which first gets its ending.
            Check(J == O.size() - 1 && N[J].Raw == std::string(O[J].Raw) + "\r\n",
                "a last line without end was changed otherwise");
            At = J + 1;
        } else
            for (std::size_t I = J; I < O.size(); ++I)
                Check(Same(I, I + 1), "adding a key changed the lines after it");
        Check(N[At].Raw == NewLine, "the added line is not \"Ident=Value\" CR LF");
        Check(At > 0 && Classify(N[At - 1].Text).Kind != TKind::Blank,
            "the key is not added after a non-blank line");
        for (std::size_t I = At + 1; I < N.size(); ++I) {
            const TKind K = Classify(N[I].Text).Kind;
            if (K == TKind::Section)
                break;
            Check(K == TKind::Blank, "the key is not added after the section's last non-blank line");
        }
        return;
    }

    const std::string Expected
        = std::string(Old) + (Unterminated ? "\r\n" : "") + "[" + W.Section + "]\r\n" + NewLine;
    Check(New == Expected,
        "a new section is not added at the end as \"[Section]\" CR LF \"Ident=Value\" CR LF");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string Input(reinterpret_cast<const char*>(Data), Size);
    const std::vector<TModelLine> Lines = SplitLines(Input);

    // Names and values as the input spells them, so that most lookups hit.
    std::vector<std::string> Sections, Values;
    std::vector<std::pair<std::string, std::string>> Pairs;
    std::string_view Current;
    bool InSection = false;
    for (const TModelLine& L : Lines) {
        const TEntry E = Classify(L.Text);
        if (E.Kind == TKind::Section) {
            Current = E.Name;
            InSection = true;
            if (Sections.size() < 4)
                Sections.emplace_back(E.Name);
        } else if (E.Kind == TKind::Key) {
            if (Pairs.size() < 4)
                Pairs.emplace_back(InSection ? std::string(Current) : std::string(), std::string(E.Name));
            if (Values.size() < 3)
                Values.emplace_back(E.Value);
        }
    }
    for (std::size_t I = 1; I < Pairs.size(); I += 2)
        Pairs[I] = {SwapCase(Pairs[I].first), SwapCase(Pairs[I].second)};
    Values.push_back(Input.substr(Input.size() - std::min<std::size_t>(Input.size(), 8)));
    Values.emplace_back("\"\"");

    std::vector<std::pair<std::string, std::string>> Lookups = Pairs;
    Lookups.emplace_back(Sections.empty() ? std::string("S") : Sections[0], "no such key");
    Lookups.emplace_back("no such section", Pairs.empty() ? std::string("k") : Pairs[0].second);
    for (const auto& [S, K] : Lookups)
        Check(TIniFile::FindValue(Input, S, K) == ModelFind(Lines, S, K), "FindValue differs from the model");

    std::vector<TWrite> Writes;
    for (std::size_t I = 0; I < Pairs.size(); ++I)
        Writes.push_back({Pairs[I].first, Pairs[I].second, Values[I % Values.size()]});
    Writes.push_back({Lookups[Lookups.size() - 2].first, "fuzz key", Values[0]});
    Writes.push_back({"fuzz section", Lookups.back().second, Values[Values.size() - 1]});
    if (Lines.size() >= 2)
        Writes.push_back({std::string(Lines[0].Text), std::string(Lines[1].Text), Values[Values.size() - 2]});

    // Each write on the text the ones before it left.
    std::string Text = Input;
    std::vector<TWrite> Done;
    for (const TWrite& W : Writes) {
        const std::optional<std::string> New = TIniFile::UpdatedText(Text, W.Section, W.Ident, W.Value);
        Check(New.has_value() != ModelRefuses(W.Section, W.Ident, W.Value),
            New ? "an entry that changes the file's structure was written" : "a harmless entry was refused");
        if (!New)
            continue;
        Check(TIniFile::FindValue(*New, W.Section, W.Ident) == std::string(Unquoted(Trimmed(W.Value))),
            "the written value does not read back trimmed and unquoted");
        CheckLines(Text, *New, W);
        const std::vector<TModelLine> Before = SplitLines(Text), After = SplitLines(*New);
        for (const auto& [S, K] : Lookups) {
            const std::optional<std::string> Now = TIniFile::FindValue(*New, S, K);
            Check(Now == ModelFind(After, S, K), "FindValue differs from the model after a write");
            if (!(SameName(S, W.Section) && SameName(K, W.Ident)))
                Check(Now == ModelFind(Before, S, K), "a write changed another entry");
        }
        Text = *New;
        Done.push_back(W);
    }
    // The last write of each entry is the one that stays.
    for (std::size_t I = 0; I < Done.size(); ++I) {
        bool Later = false;
        for (std::size_t J = I + 1; J < Done.size(); ++J)
            Later = Later
                || (SameName(Done[I].Section, Done[J].Section) && SameName(Done[I].Ident, Done[J].Ident));
        if (!Later)
            Check(TIniFile::FindValue(Text, Done[I].Section, Done[I].Ident)
                    == std::string(Unquoted(Trimmed(Done[I].Value))),
                "a value written earlier was lost");
    }
    return 0;
}
