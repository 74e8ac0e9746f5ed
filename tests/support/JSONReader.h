// A small JSON reader for the tests that read conformance data (the core's tests link no
// Qt). Strings come back as UTF-8; a lone surrogate escape becomes U+FFFD, as a browser
// makes such a string a string of scalar values before it parses a URL with it.
#pragma once

#include "platform/Utf8.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lf::test {

struct TJSONValue {
    enum class TKind { Null, Bool, Number, String, Array, Object };
    TKind Kind = TKind::Null;
    bool Bool = false;
    double Number = 0;
    std::string String;
    std::vector<TJSONValue> Array;
    std::vector<std::pair<std::string, TJSONValue>> Object; // in the order of the text

    bool IsNull() const noexcept { return Kind == TKind::Null; }
    bool IsString() const noexcept { return Kind == TKind::String; }
    bool IsObject() const noexcept { return Kind == TKind::Object; }
    // The member of that name, or null when there is none.
    const TJSONValue* Find(std::string_view Name) const
    {
        for (const auto& [Key, Value] : Object)
            if (Key == Name)
                return &Value;
        return nullptr;
    }
};

class TJSONReader {
public:
    // Throws std::runtime_error, with the offset, on text that is not JSON.
    static TJSONValue Parse(std::string_view Text)
    {
        TJSONReader R(Text);
        R.SkipSpace();
        TJSONValue V = R.ReadValue(0);
        R.SkipSpace();
        if (R.FPos != Text.size())
            R.Fail("text after the value");
        return V;
    }

private:
    explicit TJSONReader(std::string_view Text)
        : FText(Text)
    {
    }

    [[noreturn]] void Fail(const char* What) const
    {
        throw std::runtime_error(std::string("JSON: ") + What + " at offset " + std::to_string(FPos));
    }
    int Peek() const noexcept { return FPos < FText.size() ? static_cast<unsigned char>(FText[FPos]) : -1; }
    void SkipSpace() noexcept
    {
        while (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')
            ++FPos;
    }
    void Expect(char C)
    {
        if (Peek() != static_cast<unsigned char>(C))
            Fail("unexpected character");
        ++FPos;
    }
    void ExpectWord(std::string_view Word)
    {
        if (FText.substr(FPos, Word.size()) != Word)
            Fail("unknown word");
        FPos += Word.size();
    }

    TJSONValue ReadValue(int Depth)
    {
        if (Depth > 200)
            Fail("nesting too deep");
        TJSONValue V;
        switch (Peek()) {
        case '{':
            V.Kind = TJSONValue::TKind::Object;
            ++FPos;
            SkipSpace();
            if (Peek() == '}') {
                ++FPos;
                return V;
            }
            for (;;) {
                SkipSpace();
                std::string Key = ReadString();
                SkipSpace();
                Expect(':');
                SkipSpace();
                V.Object.emplace_back(std::move(Key), ReadValue(Depth + 1));
                SkipSpace();
                if (Peek() == ',') {
                    ++FPos;
                    continue;
                }
                Expect('}');
                return V;
            }
        case '[':
            V.Kind = TJSONValue::TKind::Array;
            ++FPos;
            SkipSpace();
            if (Peek() == ']') {
                ++FPos;
                return V;
            }
            for (;;) {
                SkipSpace();
                V.Array.push_back(ReadValue(Depth + 1));
                SkipSpace();
                if (Peek() == ',') {
                    ++FPos;
                    continue;
                }
                Expect(']');
                return V;
            }
        case '"':
            V.Kind = TJSONValue::TKind::String;
            V.String = ReadString();
            return V;
        case 't':
            ExpectWord("true");
            V.Kind = TJSONValue::TKind::Bool;
            V.Bool = true;
            return V;
        case 'f':
            ExpectWord("false");
            V.Kind = TJSONValue::TKind::Bool;
            return V;
        case 'n':
            ExpectWord("null");
            return V;
        default: {
            const std::size_t Start = FPos;
            while (Peek() == '-' || Peek() == '+' || Peek() == '.' || Peek() == 'e' || Peek() == 'E'
                || (Peek() >= '0' && Peek() <= '9'))
                ++FPos;
            if (Start == FPos)
                Fail("unexpected character");
            V.Kind = TJSONValue::TKind::Number;
            V.Number = std::stod(std::string(FText.substr(Start, FPos - Start)));
            return V;
        }
        }
    }

    unsigned ReadHex4()
    {
        if (FPos + 4 > FText.size())
            Fail("short \\u escape");
        unsigned V = 0;
        for (int I = 0; I < 4; ++I) {
            const char C = FText[FPos++];
            V <<= 4;
            if (C >= '0' && C <= '9')
                V |= C - '0';
            else if (C >= 'a' && C <= 'f')
                V |= C - 'a' + 10;
            else if (C >= 'A' && C <= 'F')
                V |= C - 'A' + 10;
            else
                Fail("bad \\u escape");
        }
        return V;
    }

    std::string ReadString()
    {
        Expect('"');
        std::string Out;
        for (;;) {
            const int C = Peek();
            if (C == -1)
                Fail("unterminated string");
            ++FPos;
            if (C == '"')
                return Out;
            if (C != '\\') {
                Out.push_back(static_cast<char>(C));
                continue;
            }
            const int E = Peek();
            ++FPos;
            switch (E) {
            case '"':
            case '\\':
            case '/':
                Out.push_back(static_cast<char>(E));
                break;
            case 'b':
                Out.push_back('\b');
                break;
            case 'f':
                Out.push_back('\f');
                break;
            case 'n':
                Out.push_back('\n');
                break;
            case 'r':
                Out.push_back('\r');
                break;
            case 't':
                Out.push_back('\t');
                break;
            case 'u': {
                std::uint32_t CP = ReadHex4();
                if (CP >= 0xD800 && CP <= 0xDBFF && FText.substr(FPos, 2) == "\\u") {
                    const std::size_t Back = FPos;
                    FPos += 2;
                    const unsigned Low = ReadHex4();
                    if (Low >= 0xDC00 && Low <= 0xDFFF)
                        CP = 0x10000 + ((CP - 0xD800) << 10) + (Low - 0xDC00);
                    else
                        FPos = Back; // the next escape stands on its own
                }
                if (CP >= 0xD800 && CP <= 0xDFFF)
                    CP = 0xFFFD;
                lf::AppendUTF8(Out, CP);
                break;
            }
            default:
                Fail("bad escape");
            }
        }
    }

    std::string_view FText;
    std::size_t FPos = 0;
};

} // namespace lf::test
