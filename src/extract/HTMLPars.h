// The HTML token scanner: splits 8-bit text into words and single characters.
#pragma once

#include "platform/Classes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace lf {

constexpr unsigned char toEOF = 0;
constexpr unsigned char toWord = 1;

// Byte classes of the scanner; shared with the import index so both see one text.
enum THTMLCharClass : unsigned char {
    ccSentinel = 0, // 0: end of the region that may be scanned now
    ccLineFeed = 1, // 10
    ccBlank = 2, // 1..9, 11..32
    ccWord = 3, // - . / 0-9 : ? @ A-Z _ a-z
    ccOther = 4, // every other byte is a token of its own
};
constexpr std::array<unsigned char, 256> MakeHTMLCharClasses()
{
    std::array<unsigned char, 256> T {};
    for (int C = 0; C < 256; ++C) {
        unsigned char K = ccOther;
        if (C == 0)
            K = ccSentinel;
        else if (C == 10)
            K = ccLineFeed;
        else if (C <= 32)
            K = ccBlank;
        else if ((C >= 45 && C <= 58) || (C >= 63 && C <= 90) || C == 95 || (C >= 97 && C <= 122))
            K = ccWord;
        T[static_cast<std::size_t>(C)] = K;
    }
    return T;
}
inline constexpr std::array<unsigned char, 256> HTMLCharClass = MakeHTMLCharClasses();

inline unsigned char HTMLClassOf(char C) noexcept
{
    return HTMLCharClass[static_cast<unsigned char>(C)];
}

// Reads its stream in blocks of 4096 bytes, one token at a time. The only error is
// EParserError "Line too long on line N", for a line that does not fit the buffer.
class THTMLParser {
public:
    static constexpr std::size_t BufferSize = 4096;

    // Reads the first token; an over-long first line fails here already.
    explicit THTMLParser(TStream& Stream);
    // Leaves the stream at the first byte of the current token.
    ~THTMLParser();
    THTMLParser(const THTMLParser&) = delete;
    THTMLParser& operator=(const THTMLParser&) = delete;

    unsigned char NextToken();
    unsigned char Token() const noexcept { return FToken; }
    std::string TokenString() const { return std::string(FTokenStart, FScanPos); }
    std::string NextTokenString()
    {
        NextToken();
        return TokenString();
    }
    std::int32_t SourceLine() const noexcept { return FSourceLine; }
    [[noreturn]] void Error(const std::string& Message);
    // The message of the one error, at line Line.
    static std::string LineTooLong(std::int32_t Line);

private:
    void ReadBuffer();
    void SkipBlanks();

    TStream& FStream;
    std::unique_ptr<char[]> FBuffer;
    char* FDataEnd;
    char* FBufferEnd;
    char* FScanPos;
    char* FScanEnd;
    char* FTokenStart;
    std::int32_t FSourceLine = 1;
    char FSavedChar = 0;
    unsigned char FToken = toEOF;
};

} // namespace lf
