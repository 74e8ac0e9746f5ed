#include "HTMLPars.h"

#include <cstring>

namespace lf {

THTMLParser::THTMLParser(TStream& Stream)
    : FStream(Stream)
    , FBuffer(new char[BufferSize])
{
    FBuffer[0] = 0;
    FDataEnd = FScanPos = FScanEnd = FTokenStart = FBuffer.get();
    FBufferEnd = FBuffer.get() + BufferSize;
    try {
        NextToken();
    } catch (...) {
        // A failed creation still leaves the stream where destruction would.
        FStream.Seek(FTokenStart - FDataEnd, TSeekOrigin::soCurrent);
        throw;
    }
}

THTMLParser::~THTMLParser()
{
    // Gives back what was read ahead: with 10 bytes buffered and the token at 4, this seeks by -6.
    FStream.Seek(FTokenStart - FDataEnd, TSeekOrigin::soCurrent);
}

void THTMLParser::Error(const std::string& Message)
{
    throw EParserError(Message + " on line " + std::to_string(FSourceLine));
}

std::string THTMLParser::LineTooLong(std::int32_t Line)
{
    return "Line too long on line " + std::to_string(Line);
}

void THTMLParser::ReadBuffer()
{
    *FScanEnd = FSavedChar;
    const std::size_t Pending = static_cast<std::size_t>(FDataEnd - FScanPos);
    std::memmove(FBuffer.get(), FScanPos, Pending);
    FDataEnd = FBuffer.get() + Pending;
    FDataEnd += FStream.Read(FDataEnd, static_cast<std::size_t>(FBufferEnd - FDataEnd));
    FScanPos = FBuffer.get();
    FScanEnd = FDataEnd;
    if (FDataEnd == FBufferEnd) {
        // Scan only up to the last complete line, so that no token is split by a refill.
        char* P = FBuffer.get() + BufferSize - 2;
        while (P > FBuffer.get() && *P != '\n')
            --P;
        if (P == FBuffer.get())
            throw EParserError(LineTooLong(FSourceLine));
        FScanEnd = P + 1;
    }
    FSavedChar = *FScanEnd;
    *FScanEnd = 0;
}

void THTMLParser::SkipBlanks()
{
    for (;;) {
        switch (HTMLClassOf(*FScanPos)) {
        case ccSentinel:
            ReadBuffer();
            // Still zero after a refill means the end, whether of the stream or at a NUL in the
            // text.
            if (*FScanPos == 0)
                return;
            continue;
        case ccLineFeed:
            ++FSourceLine;
            ++FScanPos;
            continue;
        case ccBlank:
            ++FScanPos;
            continue;
        default:
            return;
        }
    }
}

unsigned char THTMLParser::NextToken()
{
    SkipBlanks();
    FTokenStart = FScanPos;
    const char C = *FScanPos;
    unsigned char Kind;
    if (HTMLClassOf(C) == ccWord) {
        do
            ++FScanPos;
        while (HTMLClassOf(*FScanPos) == ccWord);
        Kind = toWord;
    } else {
        Kind = static_cast<unsigned char>(C);
        // The end is not stepped over, so further calls yield 0 again.
        if (C != 0)
            ++FScanPos;
    }
    FToken = Kind;
    return Kind;
}

} // namespace lf
