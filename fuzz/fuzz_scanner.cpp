// THTMLParser over arbitrary bytes. A small model of the scanner, written from its
// rules (byte classes, 4096-byte fills that end after the last line feed, the one
// error), predicts every token with its line, the end or the error; the scanner must
// agree with it token by token. The one scan of the classic import finds where the
// scanner's tokens end before it reads them: it must find the model's end and error,
// over the bytes and over a file of these bytes as its lines are read.
#include "extract/ClassicTextEnd.h"
#include "extract/HTMLPars.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace lf;

namespace {

void Check(bool Ok, const char* What)
{
    if (!Ok) {
        std::fprintf(stderr, "fuzz_scanner: %s\n", What);
        std::abort();
    }
}

bool IsWordByte(unsigned char C)
{
    return (C >= 45 && C <= 58) || (C >= 63 && C <= 90) || C == 95 || (C >= 97 && C <= 122);
}
bool IsBlankByte(unsigned char C)
{
    return C >= 1 && C <= 32; // the line feed included
}

struct TExpected {
    std::size_t Start;
    std::string Text;
    unsigned char Kind;
    std::int32_t Line;
};

struct TModel {
    std::vector<TExpected> Tokens;
    bool Fails = false;
    std::int32_t ErrorLine = 0;
    std::size_t EndAt = 0; // stream offset of the end token (a NUL or the end of data)
    std::int32_t EndLine = 1;
    std::size_t Stop = 0; // where the tokens end: the failing fill or the end token
};

// One fill that starts at stream offset B: false when it fails; End is where the
// region that may be scanned ends.
bool Fill(const std::string& In, std::size_t B, std::size_t& End, bool& Full)
{
    const std::size_t N = In.size();
    Full = N - B >= THTMLParser::BufferSize;
    if (!Full) {
        End = N;
        return true;
    }
    for (std::size_t Off = THTMLParser::BufferSize - 2; Off >= 1; --Off)
        if (In[B + Off] == '\n') {
            End = B + Off + 1;
            return true;
        }
    return false;
}

TModel Predict(const std::string& In)
{
    TModel M;
    const std::size_t Nul = std::min(In.find('\0'), In.size());
    // Where the scanner stops reading tokens: the fill that fails, or the NUL / end.
    std::size_t Stop = Nul;
    std::size_t B = 0;
    for (;;) {
        std::size_t End;
        bool Full;
        if (!Fill(In, B, End, Full)) {
            M.Fails = true;
            Stop = B;
            break;
        }
        if (Nul < End) {
            // The NUL is met inside this region: one more fill from it, then the end.
            if (Nul != B && !Fill(In, Nul, End, Full)) {
                M.Fails = true;
                Stop = Nul;
            }
            break;
        }
        if (!Full)
            break;
        B = End;
    }
    std::int32_t Line = 1;
    std::size_t I = 0;
    while (I < Stop) {
        const unsigned char C = static_cast<unsigned char>(In[I]);
        if (IsBlankByte(C)) {
            Line += C == '\n';
            ++I;
            continue;
        }
        TExpected T {I, {}, C, Line};
        if (IsWordByte(C)) {
            while (I < Stop && IsWordByte(static_cast<unsigned char>(In[I])))
                ++I;
            T.Kind = toWord;
        } else {
            ++I;
        }
        T.Text = In.substr(T.Start, I - T.Start);
        M.Tokens.push_back(std::move(T));
    }
    M.ErrorLine = Line;
    M.EndAt = Nul;
    M.EndLine = Line;
    M.Stop = Stop;
    return M;
}

void CheckTextEnd(const std::string& In, const TModel& M)
{
    const detail::TTextEnd End = detail::FindTextEnd(In, detail::TTextForm::Scanner, 1);
    Check(End.Limit == M.Stop, "the one scan ends its text elsewhere");
    Check(End.TooLongLine == (M.Fails ? M.ErrorLine : 0), "the one scan finds another line too long");
    // A file of these bytes: its lines, each followed by CR LF.
    TStringList Lines;
    Lines.SetText(In);
    const TModel F = Predict(Lines.Text());
    const detail::TTextEnd FileEnd = detail::FindTextEnd(In, detail::TTextForm::File, 1);
    Check(FileEnd.TooLongLine == (F.Fails ? F.ErrorLine : 0),
        "the one scan finds another line too long in a file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string In(reinterpret_cast<const char*>(Data), Size);
    const TModel M = Predict(In);
    CheckTextEnd(In, M);

    // The whole text, token by token.
    std::size_t Count = 0;
    std::string Message;
    bool Ended = false;
    std::string Joined;
    {
        TStringStream Stream(In);
        try {
            THTMLParser P(Stream);
            std::int32_t LastLine = 1;
            for (;;) {
                const unsigned char K = P.Token();
                const std::string S = P.TokenString();
                Check(P.SourceLine() >= LastLine, "SourceLine went down");
                LastLine = P.SourceLine();
                if (K == toEOF) {
                    Check(S.empty(), "end token with text");
                    Check(Count == M.Tokens.size() && !M.Fails, "end too early");
                    Check(P.SourceLine() == M.EndLine, "wrong line at the end");
                    Check(P.NextToken() == toEOF && P.TokenString().empty(), "no second end token");
                    Ended = true;
                    break;
                }
                if (K == toWord) {
                    Check(!S.empty(), "empty word");
                    for (char C : S)
                        Check(IsWordByte(static_cast<unsigned char>(C)), "word with a non-word byte");
                } else {
                    Check(S.size() == 1 && static_cast<unsigned char>(S[0]) == K,
                        "single token differs from its kind");
                }
                Check(Count < M.Tokens.size(), "token after the predicted ones");
                const TExpected& E = M.Tokens[Count];
                Check(K == E.Kind && S == E.Text, "token differs from the model");
                Check(P.SourceLine() == E.Line, "wrong line for a token");
                Joined += S;
                ++Count;
                P.NextToken();
            }
        } catch (const EParserError& E) {
            Message = E.Message();
        }
    }
    if (M.Fails) {
        Check(!Ended && Count == M.Tokens.size(), "error after the wrong number of tokens");
        Check(Message == "Line too long on line " + std::to_string(M.ErrorLine), "wrong error message");
    } else {
        Check(Ended && Message.empty(), "unexpected error");
        // The tokens are the text up to its first NUL with the blanks taken out.
        std::string Stripped;
        for (std::size_t I = 0; I < M.EndAt; ++I)
            if (!IsBlankByte(static_cast<unsigned char>(In[I])))
                Stripped += In[I];
        Check(Joined == Stripped, "tokens do not give back the text");
    }

    // Stopping early: releasing the scanner leaves the stream at the current token.
    if (!M.Fails) {
        const std::size_t Stop = Size == 0 ? 0 : Data[0] % (M.Tokens.size() + 1);
        TStringStream Stream(In);
        {
            THTMLParser P(Stream);
            for (std::size_t I = 0; I < Stop; ++I)
                P.NextToken();
        }
        const std::size_t Want = Stop < M.Tokens.size() ? M.Tokens[Stop].Start : M.EndAt;
        Check(Stream.Position() == static_cast<std::int64_t>(Want), "stream not left at the current token");
    }
    return 0;
}
