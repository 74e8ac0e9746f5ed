#include "RegistryHive.h"

#include "SysUtils.h"
#include "Utf8.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace lf {

namespace {

constexpr std::string_view Version5Header = "Windows Registry Editor Version 5.00";
constexpr std::string_view Version4Header = "REGEDIT4";

struct TRootName {
    HKEY Root;
    std::string_view Name; // folded
};
constexpr TRootName RootNames[] = {
    {HKEY_CLASSES_ROOT, "hkey_classes_root"},
    {HKEY_CURRENT_USER, "hkey_current_user"},
    {HKEY_LOCAL_MACHINE, "hkey_local_machine"},
    {HKEY_USERS, "hkey_users"},
    {HKEY_CURRENT_CONFIG, "hkey_current_config"},
};

std::string_view RootNameOf(HKEY Root)
{
    for (const TRootName& R : RootNames)
        if (R.Root == Root)
            return R.Name;
    return std::string_view();
}

bool IsBlank(char C)
{
    return C == ' ' || C == '\t';
}

std::string_view TrimLeft(std::string_view S)
{
    while (!S.empty() && IsBlank(S.front()))
        S.remove_prefix(1);
    return S;
}

std::string_view TrimRight(std::string_view S)
{
    while (!S.empty() && IsBlank(S.back()))
        S.remove_suffix(1);
    return S;
}

bool StartsWithText(std::string_view S, std::string_view Prefix)
{
    return S.size() >= Prefix.size() && SameText(S.substr(0, Prefix.size()), Prefix);
}

int HexDigit(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

// UTF-16LE bytes as UTF-8, up to the first NUL when StopAtNul. A lone surrogate
// becomes U+FFFD; an odd last byte is dropped.
std::string Utf16LeToUtf8(std::string_view Bytes, bool StopAtNul)
{
    std::string Out;
    Out.reserve(Bytes.size() / 2);
    const std::size_t Units = Bytes.size() / 2;
    auto Unit = [&](std::size_t I) {
        return static_cast<char16_t>(
            static_cast<unsigned char>(Bytes[2 * I]) | (static_cast<unsigned char>(Bytes[2 * I + 1]) << 8));
    };
    for (std::size_t I = 0; I < Units; ++I) {
        const char16_t U = Unit(I);
        if (U == 0 && StopAtNul)
            break;
        if (U >= 0xD800 && U <= 0xDBFF && I + 1 < Units) {
            const char16_t L = Unit(I + 1);
            if (L >= 0xDC00 && L <= 0xDFFF) {
                AppendUTF8(Out, 0x10000 + ((static_cast<char32_t>(U) - 0xD800) << 10) + (L - 0xDC00));
                ++I;
                continue;
            }
        }
        AppendUTF8(Out, (U >= 0xD800 && U <= 0xDFFF) ? char32_t(0xFFFD) : char32_t(U));
    }
    return Out;
}

// The file's text as UTF-8, without a byte-order mark.
std::string DecodeText(std::string_view Bytes)
{
    if (Bytes.size() >= 2 && Bytes[0] == '\xFF' && Bytes[1] == '\xFE')
        return Utf16LeToUtf8(Bytes.substr(2), false);
    if (Bytes.size() >= 3 && Bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return std::string(Bytes.substr(3));
    // UTF-16LE without its mark: the header's first letter is followed by a NUL.
    if (Bytes.size() >= 2 && Bytes[0] != '\0' && Bytes[1] == '\0')
        return Utf16LeToUtf8(Bytes, false);
    return std::string(Bytes);
}

std::vector<std::string_view> SplitLines(std::string_view Text)
{
    std::vector<std::string_view> Lines;
    std::size_t Start = 0;
    for (std::size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] != '\r' && Text[I] != '\n')
            continue;
        Lines.push_back(Text.substr(Start, I - Start));
        if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n')
            ++I;
        Start = I + 1;
    }
    if (Start < Text.size())
        Lines.push_back(Text.substr(Start));
    return Lines;
}

// A quoted string at the start of S, with "\\" and "\"" unescaped; S is left at the
// text after the closing quote. Nothing when S does not begin with a quote or the
// quote is not closed.
std::optional<std::string> TakeQuoted(std::string_view& S)
{
    if (S.empty() || S.front() != '"')
        return std::nullopt;
    std::string Out;
    for (std::size_t I = 1; I < S.size(); ++I) {
        const char C = S[I];
        if (C == '"') {
            S.remove_prefix(I + 1);
            return Out;
        }
        if (C == '\\' && I + 1 < S.size() && (S[I + 1] == '\\' || S[I + 1] == '"')) {
            Out += S[++I];
            continue;
        }
        Out += C;
    }
    return std::nullopt;
}

// A comma-separated list of hex bytes ("01,ff,2a"); a trailing comma is allowed.
std::optional<std::string> ParseHexBytes(std::string_view S)
{
    std::string Out;
    S = TrimRight(TrimLeft(S));
    while (!S.empty()) {
        const std::size_t Comma = S.find(',');
        const std::string_view Token = TrimRight(TrimLeft(S.substr(0, Comma)));
        if (Token.empty() || Token.size() > 2)
            return std::nullopt;
        int Byte = 0;
        for (const char C : Token) {
            const int D = HexDigit(C);
            if (D < 0)
                return std::nullopt;
            Byte = Byte * 16 + D;
        }
        Out += static_cast<char>(Byte);
        if (Comma == std::string_view::npos)
            break;
        S = TrimLeft(S.substr(Comma + 1));
    }
    return Out;
}

std::optional<std::uint32_t> ParseHexNumber(std::string_view S, std::size_t MaxDigits)
{
    if (S.empty() || S.size() > MaxDigits)
        return std::nullopt;
    std::uint32_t N = 0;
    for (const char C : S) {
        const int D = HexDigit(C);
        if (D < 0)
            return std::nullopt;
        N = N * 16 + static_cast<std::uint32_t>(D);
    }
    return N;
}

// A key line's name, folded, or nothing when it names no root or has an empty part.
std::optional<std::string> KeyName(std::string_view Name)
{
    std::string Folded = LowerCase(Name);
    const std::string_view Root = std::string_view(Folded).substr(0, Folded.find('\\'));
    if (std::none_of(
            std::begin(RootNames), std::end(RootNames), [&](const TRootName& R) { return R.Name == Root; }))
        return std::nullopt;
    if (Folded.back() == '\\' || Folded.find("\\\\") != std::string::npos)
        return std::nullopt;
    return Folded;
}

} // namespace

std::string HiveLocation()
{
    const char* Value
        = std::getenv(HiveEnvVar); // NOLINT(concurrency-mt-unsafe): nothing sets the environment
    return (Value && *Value) ? std::string(Value) : std::string(MachineHivePath);
}

TRegValues* THive::CreateKey(const std::string& Name)
{
    // The parents exist as well, so that they can be opened on the way down.
    for (std::size_t Delim = Name.find('\\'); Delim != std::string::npos; Delim = Name.find('\\', Delim + 1))
        FKeys.try_emplace(Name.substr(0, Delim));
    return &FKeys[Name];
}

void THive::DeleteKey(const std::string& Name)
{
    for (auto It = FKeys.lower_bound(Name);
         It != FKeys.end() && It->first.compare(0, Name.size(), Name) == 0;) {
        const std::string& K = It->first;
        if (K.size() == Name.size() || K[Name.size()] == '\\')
            It = FKeys.erase(It);
        else
            ++It;
    }
}

namespace {

// The data of a hex value (after "hex"): an optional "(TYPE)" and ":" and the bytes,
// continued over the next lines while a line ends in "\"; I moves past them.
std::optional<TRegValue> HexValue(
    std::string_view Rest, bool Version5, const std::vector<std::string_view>& Lines, std::size_t& I)
{
    std::optional<std::uint32_t> Type = REG_BINARY;
    if (!Rest.empty() && Rest.front() == '(') {
        const std::size_t Close = Rest.find(')');
        Type = Close == std::string_view::npos ? std::nullopt : ParseHexNumber(Rest.substr(1, Close - 1), 8);
        Rest = Close == std::string_view::npos ? std::string_view() : Rest.substr(Close + 1);
    }
    if (!Type || Rest.empty() || Rest.front() != ':')
        return std::nullopt;
    std::string List(Rest.substr(1));
    while (!List.empty() && List.back() == '\\') {
        List.pop_back();
        if (I + 1 >= Lines.size())
            break;
        List += TrimRight(TrimLeft(Lines[++I]));
    }
    std::optional<std::string> Bytes = ParseHexBytes(List);
    if (!Bytes)
        return std::nullopt;
    if (*Type == REG_SZ || *Type == REG_EXPAND_SZ) {
        if (Version5)
            *Bytes = Utf16LeToUtf8(*Bytes, true);
        else
            Bytes->resize(std::min(Bytes->size(), Bytes->find('\0')));
    }
    return TRegValue {*Type, std::move(*Bytes)};
}

// The data of a value line after its "=": a string, a dword or hex data; nothing when
// it is none of them. I moves past continued lines.
std::optional<TRegValue> ValueData(
    std::string_view Line, bool Version5, const std::vector<std::string_view>& Lines, std::size_t& I)
{
    if (!Line.empty() && Line.front() == '"') {
        std::optional<std::string> Text = TakeQuoted(Line);
        if (Text && TrimLeft(Line).empty())
            return TRegValue {REG_SZ, std::move(*Text)};
        return std::nullopt;
    }
    if (StartsWithText(Line, "dword:")) {
        const auto N = ParseHexNumber(Line.substr(6), 8);
        if (!N)
            return std::nullopt;
        std::string Data(4, '\0');
        for (int B = 0; B < 4; ++B)
            Data[B] = static_cast<char>((*N >> (8 * B)) & 0xFF);
        return TRegValue {REG_DWORD, std::move(Data)};
    }
    if (StartsWithText(Line, "hex"))
        return HexValue(Line.substr(3), Version5, Lines, I);
    return std::nullopt;
}

} // namespace

TRegValues* THive::KeyLine(std::string_view Line)
{
    const std::size_t Close = Line.rfind(']');
    if (Close == std::string_view::npos || Close < 2)
        return nullptr;
    std::string_view Name = Line.substr(1, Close - 1);
    const bool Delete = Name.front() == '-';
    if (Delete)
        Name.remove_prefix(1);
    if (Name.empty())
        return nullptr;
    const std::optional<std::string> Folded = KeyName(Name);
    if (!Folded)
        return nullptr;
    if (!Delete)
        return CreateKey(*Folded);
    DeleteKey(*Folded);
    return nullptr;
}

void THive::Load(std::string_view Bytes)
{
    const std::string Text = DecodeText(Bytes);
    const std::vector<std::string_view> Lines = SplitLines(Text);
    if (Lines.empty())
        return;
    const std::string_view Header = TrimRight(Lines.front());
    const bool Version5 = Header == Version5Header;
    if (!Version5 && Header != Version4Header)
        return;

    TRegValues* Key = nullptr;
    for (std::size_t I = 1; I < Lines.size(); ++I) {
        std::string_view Line = TrimRight(TrimLeft(Lines[I]));
        if (Line.empty() || Line.front() == ';')
            continue;
        if (Line.front() == '[') {
            Key = KeyLine(Line);
            continue;
        }

        // A value line: its name ("@" the default value), "=" and its data or "-".
        std::string Name;
        if (Line.front() == '@') {
            Line.remove_prefix(1);
        } else {
            std::optional<std::string> Quoted = TakeQuoted(Line);
            if (!Quoted)
                continue;
            Name = LowerCase(*Quoted);
        }
        Line = TrimLeft(Line);
        if (Line.empty() || Line.front() != '=')
            continue;
        Line = TrimLeft(Line.substr(1));
        const bool Remove = Line == "-";
        std::optional<TRegValue> Value = Remove ? std::nullopt : ValueData(Line, Version5, Lines, I);
        if (!Key)
            continue;
        if (Remove)
            Key->erase(Name);
        else if (Value)
            (*Key)[Name] = std::move(*Value);
    }
}

void THive::LoadFrom(const std::string& Path)
{
    namespace fs = std::filesystem;
    auto LoadFile = [this](const fs::path& File) {
        std::ifstream In(File, std::ios::binary);
        if (!In)
            return;
        const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        if (!In.bad())
            Load(Bytes);
    };

    std::error_code Error;
    if (!fs::is_directory(Path, Error)) {
        if (fs::is_regular_file(Path, Error))
            LoadFile(Path);
        return;
    }
    std::vector<fs::path> Fragments;
    for (fs::directory_iterator It(Path, Error), End; !Error && It != End; It.increment(Error)) {
        const std::string Name = It->path().filename().string();
        if (Name.size() > 4 && Name.front() != '.' && Name.compare(Name.size() - 4, 4, ".reg") == 0
            && It->is_regular_file(Error))
            Fragments.push_back(It->path());
    }
    std::sort(Fragments.begin(), Fragments.end(), [](const fs::path& A, const fs::path& B) {
        return CompareStr(A.filename().string(), B.filename().string()) < 0;
    });
    for (const fs::path& File : Fragments)
        LoadFile(File);
}

const TRegValues* THive::FindKey(HKEY Root, std::string_view Path) const
{
    static const TRegValues NoValues;
    const std::string_view RootName = RootNameOf(Root);
    if (RootName.empty())
        return nullptr;
    std::string Name(RootName);
    if (!Path.empty()) {
        Name += '\\';
        Name += LowerCase(Path);
    }
    const auto It = FKeys.find(Name);
    if (It != FKeys.end())
        return &It->second;
    return Path.empty() ? &NoValues : nullptr;
}

std::optional<TRegValues> THiveRegistry::ReadKey(HKEY Root, std::string_view Path) const
{
    THive Hive;
    Hive.LoadFrom(FLocation);
    if (const TRegValues* Values = Hive.FindKey(Root, Path))
        return *Values;
    return std::nullopt;
}

std::unique_ptr<TRegistryBackend> PlatformRegistry()
{
    return std::make_unique<THiveRegistry>(HiveLocation());
}

} // namespace lf
