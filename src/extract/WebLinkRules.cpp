/*
 * Finds the URLs inside three kinds of text: srcset lists, refresh contents and CSS. Srcset and
 * CSS values go to a TValueSink one at a time, in the order they stand, while a refresh holds at
 * most one URL, which RefreshURL returns through an argument. Srcset and refresh URLs are views
 * into the input; CSS values are views of the scanner's own buffer, which later tokens overwrite,
 * so a sink must copy what it keeps. CSSURLs runs a cheap test first and starts the scanner only
 * when a URL is possible.
 */
#include "WebLinkRules.h"

#include "HTMLTokenizer.h"
#include "platform/Ascii.h"
#include "platform/Utf8.h"

#include <cstdint>
#include <vector>

namespace lf::detail {

namespace {

// ---- srcset

bool IsNonNegativeInteger(std::string_view S) noexcept
{
    if (S.empty())
        return false;
    for (char C : S)
        if (!IsAsciiDigit(C))
            return false;
    return true;
}

// Works on the text, so a number of any length cannot overflow. An empty string would count as
// zero, but both uses in DescriptorsValid come after IsNonNegativeInteger, which refuses one.
bool IsZero(std::string_view Digits) noexcept
{
    for (char C : Digits)
        if (C != '0')
            return false;
    return true;
}

// A valid floating-point number: "-"? then digits, digits "." digits or "." digits, then
// an optional exponent. Negative tells whether its value is below zero.
bool IsFloat(std::string_view S, bool& Negative) noexcept
{
    std::size_t I = 0;
    bool Minus = false;
    if (I < S.size() && S[I] == '-') {
        Minus = true;
        ++I;
    }
    bool NonZero = false;
    std::size_t Int = 0;
    while (I < S.size() && IsAsciiDigit(S[I])) {
        // The digits before the exponent decide whether the value is zero: "-0.0" has none but 0
        // and so is not negative, while "-0.5" is.
        NonZero |= S[I] != '0';
        ++I, ++Int;
    }
    std::size_t Frac = 0;
    if (I < S.size() && S[I] == '.') {
        ++I;
        while (I < S.size() && IsAsciiDigit(S[I])) {
            NonZero |= S[I] != '0';
            ++I, ++Frac;
        }
        // A dot needs a digit after it, so "1." fails, while ".5" passes with Int at 0.
        if (Frac == 0)
            return false;
    }
    if (Int == 0 && Frac == 0)
        return false;
    if (I < S.size() && (S[I] == 'e' || S[I] == 'E')) {
        ++I;
        if (I < S.size() && (S[I] == '-' || S[I] == '+'))
            ++I;
        std::size_t Exp = 0;
        while (I < S.size() && IsAsciiDigit(S[I]))
            ++I, ++Exp;
        if (Exp == 0)
            return false;
    }
    Negative = Minus && NonZero;
    return I == S.size();
}

// Accepts no descriptors at all, one density, or one width with or without a height. Each must be
// non-empty, since back() is read unchecked; SrcsetURLs stores only pieces with P > Start.
bool DescriptorsValid(const std::vector<std::string_view>& Descriptors) noexcept
{
    bool Width = false, Density = false, Height = false;
    for (std::string_view D : Descriptors) {
        const char Last = D.back();
        const std::string_view Rest = D.substr(0, D.size() - 1);
        if (Last == 'w' && IsNonNegativeInteger(Rest)) {
            // Height is not tested here, since "50h 100w" is as good as "100w 50h".
            if (Width || Density || IsZero(Rest))
                return false;
            Width = true;
        } else if (Last == 'x' && !Rest.empty()) {
            bool Negative = false;
            if (!IsFloat(Rest, Negative) || Width || Density || Height || Negative)
                return false;
            Density = true;
        } else if (Last == 'h' && IsNonNegativeInteger(Rest)) {
            if (Height || Density || IsZero(Rest))
                return false;
            Height = true;
        } else {
            return false;
        }
    }
    // A height alone is refused. This waits for the end of the list because the width may come
    // after the height.
    return !(Height && !Width);
}

} // namespace

// Each turn of the loop reads one candidate. For "a.png 1x, b.png 2x" the first URL runs to the
// white space, its descriptor "1x" ends at the comma, and a.png is reported; the next turn reads
// b.png, whose "2x" ends with the text.
void SrcsetURLs(std::string_view S, TValueSink& Sink)
{
    std::size_t P = 0;
    std::vector<std::string_view> Descriptors;
    const std::size_t N = S.size();
    for (;;) {
        while (P < N && (IsAsciiWhitespace(S[P]) || S[P] == ','))
            ++P;
        if (P >= N)
            return;
        const std::size_t U = P;
        // Only white space ends a URL, so a comma inside it stays: "a,b.png 2x" is one candidate.
        while (P < N && !IsAsciiWhitespace(S[P]))
            ++P;
        std::string_view URL = S.substr(U, P - U);
        Descriptors.clear();
        // A comma at the end of the URL closes the candidate without descriptors, as in "a.png,
        // b.png 2x". The first character is no comma, since those were skipped above, so the
        // stripping cannot leave the URL empty.
        if (URL.back() == ',') {
            while (!URL.empty() && URL.back() == ',')
                URL.remove_suffix(1);
        } else {
            // The descriptor tokenizer: white space separates, "," ends the candidate,
            // parentheses hold white space and commas.
            while (P < N && IsAsciiWhitespace(S[P]))
                ++P;
            std::size_t Start = P; // of the current descriptor
            enum { InDescriptor, InParens, After } State = InDescriptor;
            for (;; ++P) {
                if (P >= N) {
                    // In After, Start still marks a descriptor already stored: without the test on
                    // State, the trailing space in "a.png 1x " would get "1x " stored as a second
                    // one.
                    if (State != After && P > Start)
                        Descriptors.push_back(S.substr(Start, P - Start));
                    break;
                }
                const char C = S[P];
                if (State == InDescriptor) {
                    if (IsAsciiWhitespace(C)) {
                        if (P > Start)
                            Descriptors.push_back(S.substr(Start, P - Start));
                        State = After;
                    } else if (C == ',') {
                        if (P > Start)
                            Descriptors.push_back(S.substr(Start, P - Start));
                        ++P;
                        break;
                    } else if (C == '(') {
                        State = InParens;
                    }
                } else if (State == InParens) {
                    if (C == ')')
                        State = InDescriptor;
                } else if (!IsAsciiWhitespace(C)) {
                    State = InDescriptor; // read this character again there
                    // The step back undoes the loop's ++P, so this character is judged as the
                    // first of a descriptor. A comma here, as in "1x , b.png", then ends the
                    // candidate with nothing added.
                    Start = P--;
                }
            }
        }
        // Bad descriptors drop this candidate alone; P already stands past it, and the next turn
        // goes on from there.
        if (DescriptorsValid(Descriptors))
            Sink.Value(URL);
    }
}

// ---- refresh

bool RefreshURL(std::string_view In, std::string_view& URL) noexcept
{
    // For "5; url='a.html'" the time, the ";" and the space are passed, then "url" and "=", then
    // the quote, and the URL is what stands before the closing quote: a.html. URL is set only when
    // the result is true, and may then be empty, as for "0;url=".
    if (In.empty())
        return false;
    std::size_t P = 0;
    const std::size_t N = In.size();
    auto SkipWs = [&] {
        while (P < N && IsAsciiWhitespace(In[P]))
            ++P;
    };
    SkipWs();
    const std::size_t T = P;
    while (P < N && IsAsciiDigit(In[P]))
        ++P;
    // The time may lack its whole part, as in ".5", but something other than a digit or a dot in
    // its place is refused.
    if (P == T && !(P < N && In[P] == '.'))
        return false;
    while (P < N && (IsAsciiDigit(In[P]) || In[P] == '.'))
        ++P;
    if (P < N) {
        // White space alone will do as the separator, so "5 a.html" is accepted, while "5x" fails.
        if (!(IsAsciiWhitespace(In[P]) || In[P] == ';' || In[P] == ','))
            return false;
        SkipWs();
        if (P < N && (In[P] == ';' || In[P] == ','))
            ++P;
        SkipWs();
    }
    if (P >= N)
        return false; // the page itself, after a time: nothing to fetch
    // Holds the answer for a URL that merely begins like the keyword: in "0;url.html" no "="
    // follows, so S stays "url.html" although P has moved past its first letters.
    std::string_view S = In.substr(P);
    auto Is = [&](char C) { return P < N && (In[P] | 0x20) == C; };
    bool SkipQuotes = false;
    if (Is('u')) {
        ++P;
        if (Is('r')) {
            ++P;
            if (Is('l')) {
                ++P;
                SkipWs();
                if (P < N && In[P] == '=') {
                    ++P;
                    SkipWs();
                    SkipQuotes = true;
                }
            }
        }
    } else {
        SkipQuotes = true;
    }
    if (SkipQuotes) {
        char Quote = 0;
        if (P < N && (In[P] == '\'' || In[P] == '"'))
            Quote = In[P++];
        S = In.substr(P);
        if (Quote) {
            const std::size_t Q = S.find(Quote);
            // Without a closing quote the URL runs to the end of the text.
            if (Q != std::string_view::npos)
                S = S.substr(0, Q);
        }
    }
    URL = S;
    return true;
}

// ---- CSS

namespace {

// Tells which code points beyond ASCII may stand in a CSS name. U+00D7 and U+00F7, the
// multiplication and division signs, fall in the gaps. U+FFFD is included, so a NUL or a stray
// byte, which CodePoint reads as U+FFFD, counts as part of a name.
bool IsNonAsciiIdent(std::uint32_t C) noexcept
{
    return C == 0xB7 || (C >= 0xC0 && C <= 0xD6) || (C >= 0xD8 && C <= 0xF6) || (C >= 0xF8 && C <= 0x37D)
        || (C >= 0x37F && C <= 0x1FFF) || C == 0x200C || C == 0x200D || C == 0x203F || C == 0x2040
        || (C >= 0x2070 && C <= 0x218F) || (C >= 0x2C00 && C <= 0x2FEF) || (C >= 0x3001 && C <= 0xD7FF)
        || (C >= 0xF900 && C <= 0xFDCF) || (C >= 0xFDF0 && C <= 0xFFFD) || C >= 0x10000;
}

// Lies outside the values of a byte, so At can tell the end of the text from a NUL.
constexpr int EndOfText = -1;

// Splits CSS into tokens, keeping only the values that Run needs. Called before the end, Next
// takes at least one byte, and FP only moves forward, so Run comes to an end. The value in FString
// must be used before the next call of Next.
class TCSSScanner {
public:
    TCSSScanner(std::string_view CSS, TValueSink& Sink)
        : FP(CSS.data())
        , FE(CSS.data() + CSS.size())
        , FSink(Sink)
    {
    }

    // A url token carries its URL itself; a string counts only as the first token after url( or
    // @import, white space and comments aside. So url("a" "b") reports a alone, and the string in
    // content: "x" is passed over.
    void Run()
    {
        // What the last tokens were, for url( "..." ) and @import "...".
        enum { None, UrlFunction, Import } After = None;
        while (FP < FE) {
            const TToken T = Next();
            if (T == tWhitespace)
                continue;
            if (T == tString && After != None)
                Report(FString);
            After = None;
            if (T == tUrl)
                Report(FString);
            else if (T == tFunction && IsName(FString, "url"))
                After = UrlFunction;
            else if (T == tAtKeyword && IsName(FString, "import"))
                After = Import;
        }
    }

private:
    enum TToken { tOther, tWhitespace, tString, tUrl, tFunction, tAtKeyword, tIdent };

    static bool IsName(const std::string& S, std::string_view Lower) noexcept { return SameText(S, Lower); }

    void Report(const std::string& S) { FSink.Value(S); }

    // The code point at P + K bytes (EndOfText past the end); Length its bytes.
    std::uint32_t CodePoint(const char* P, int* Length = nullptr) const noexcept
    {
        const unsigned char B = static_cast<unsigned char>(*P);
        // The lead byte sets the length, but a sequence is read only when all its bytes lie before
        // FE. One cut short becomes U+FFFD with length 1, so stepping by Length cannot pass the
        // end.
        int L = 1;
        std::uint32_t C = B;
        if (B == 0) { // NOLINT(bugprone-branch-clone): NUL and a stray byte both read as U+FFFD
            C = 0xFFFD;
        } else if (B >= 0xC0 && B < 0xE0 && FE - P >= 2) {
            C = ((B & 0x1Fu) << 6) | (P[1] & 0x3F);
            L = 2;
        } else if (B >= 0xE0 && B < 0xF0 && FE - P >= 3) {
            C = ((B & 0x0Fu) << 12) | ((P[1] & 0x3Fu) << 6) | (P[2] & 0x3F);
            L = 3;
        } else if (B >= 0xF0 && FE - P >= 4) {
            C = ((B & 0x07u) << 18) | ((P[1] & 0x3Fu) << 12) | ((P[2] & 0x3Fu) << 6) | (P[3] & 0x3F);
            L = 4;
        } else if (B >= 0x80) {
            C = 0xFFFD;
        }
        if (Length)
            *Length = L;
        return C;
    }

    int At(std::size_t K) const noexcept
    {
        return FP + K < FE ? static_cast<unsigned char>(FP[K]) : EndOfText;
    }
    bool IdentStartAt(std::size_t K) const noexcept
    {
        const int C = At(K);
        if (C == EndOfText)
            return false;
        if ((C | 0x20) >= 'a' && (C | 0x20) <= 'z')
            return true;
        if (C == '_')
            return true;
        if (C >= 0x80 || C == 0)
            return IsNonAsciiIdent(CodePoint(FP + K));
        return false;
    }
    bool IdentAt(std::size_t K) const noexcept
    {
        const int C = At(K);
        return IdentStartAt(K) || (C >= '0' && C <= '9') || C == '-';
    }
    static bool IsNewline(int C) noexcept { return C == '\n' || C == '\r' || C == '\f'; }
    static bool IsWs(int C) noexcept { return C == ' ' || C == '\t' || IsNewline(C); }
    // A "\" as the last byte passes too, since EndOfText is no newline; ConsumeEscape then yields
    // U+FFFD.
    bool ValidEscapeAt(std::size_t K) const noexcept { return At(K) == '\\' && !IsNewline(At(K + 1)); }
    bool StartsIdentAt(std::size_t K) const noexcept
    {
        const int C = At(K);
        if (C == '-')
            return IdentStartAt(K + 1) || At(K + 1) == '-' || ValidEscapeAt(K + 1);
        if (C == '\\')
            return ValidEscapeAt(K);
        return IdentStartAt(K);
    }
    bool StartsNumberAt(std::size_t K) const noexcept
    {
        const int C = At(K);
        auto Digit = [this](std::size_t J) { return At(J) >= '0' && At(J) <= '9'; };
        if (C == '+' || C == '-')
            return Digit(K + 1) || (At(K + 1) == '.' && Digit(K + 2));
        if (C == '.')
            return Digit(K + 1);
        return Digit(K);
    }

    // After "\": the escaped code point appended to Out.
    void ConsumeEscape(std::string& Out)
    {
        if (FP >= FE) {
            AppendUTF8(Out, 0xFFFD);
            return;
        }
        auto Hex = [](int C) {
            return (C >= '0' && C <= '9')                  ? C - '0'
                : ((C | 0x20) >= 'a' && (C | 0x20) <= 'f') ? (C | 0x20) - 'a' + 10
                                                           : -1;
        };
        if (Hex(At(0)) >= 0) {
            // At most six digits are read, so V cannot overflow. In "\75 rl(a.png)" they make 7 *
            // 16 + 5 = 117, the letter u; the space ends the escape and is dropped, and the name
            // reads as url.
            std::uint32_t V = 0;
            for (int I = 0; I < 6 && Hex(At(0)) >= 0; ++I) {
                V = V * 16 + static_cast<std::uint32_t>(Hex(At(0)));
                ++FP;
            }
            // One white space ends the escape; CR LF counts as one.
            if (At(0) == '\r' && At(1) == '\n')
                FP += 2;
            else if (IsWs(At(0)))
                ++FP;
            if (V == 0 || (V >= 0xD800 && V <= 0xDFFF) || V > 0x10FFFF)
                V = 0xFFFD;
            AppendUTF8(Out, V);
            return;
        }
        AppendOne(Out);
    }

    // The code point at FP, consumed, NUL as U+FFFD.
    void AppendOne(std::string& Out)
    {
        if (*FP == '\0') {
            AppendUTF8(Out, 0xFFFD);
            ++FP;
            return;
        }
        // Copies one byte. The further bytes of a longer UTF-8 sequence follow in the next turns
        // of the caller's loop.
        Out.push_back(*FP++);
    }

    void ConsumeIdentSequence(std::string& Out)
    {
        Out.clear();
        for (;;) {
            // A run of ASCII letters, digits, "_" and "-" in one piece.
            const char* Run = FP;
            while (FP < FE && (IsAsciiAlphanumeric(*FP) || *FP == '-' || *FP == '_'))
                ++FP;
            if (FP != Run) {
                Out.append(Run, static_cast<std::size_t>(FP - Run));
                continue;
            }
            if (ValidEscapeAt(0)) {
                ++FP;
                ConsumeEscape(Out);
            } else if (IdentAt(0)) {
                // The run above took the ASCII characters of a name, so only a NUL or a byte from
                // 0x80 up gets here.
                int L = 1;
                if (static_cast<unsigned char>(*FP) >= 0x80)
                    CodePoint(FP, &L);
                if (*FP == '\0') {
                    AppendUTF8(Out, 0xFFFD);
                    ++FP;
                } else {
                    Out.append(FP, static_cast<std::size_t>(L));
                    FP += L;
                }
            } else {
                return;
            }
        }
    }

    void ConsumeNumeric()
    {
        if (At(0) == '+' || At(0) == '-')
            ++FP;
        while (At(0) >= '0' && At(0) <= '9')
            ++FP;
        if (At(0) == '.' && At(1) >= '0' && At(1) <= '9') {
            FP += 2;
            while (At(0) >= '0' && At(0) <= '9')
                ++FP;
        }
        // An exponent needs a digit: "2e3" is all number, while the "em" of "2em" is left to be
        // read as the unit.
        if ((At(0) == 'e' || At(0) == 'E')
            && ((At(1) >= '0' && At(1) <= '9')
                || ((At(1) == '+' || At(1) == '-') && At(2) >= '0' && At(2) <= '9'))) {
            FP += 2;
            while (At(0) >= '0' && At(0) <= '9')
                ++FP;
        }
        // The unit belongs to the token. In "1url(a)" it takes the letters url, so they start no
        // url token and nothing is reported.
        if (StartsIdentAt(0))
            ConsumeIdentSequence(FScratch);
        else if (At(0) == '%')
            ++FP;
    }

    // After the quote: a string token, or tOther for a bad string.
    TToken ConsumeString(char Quote)
    {
        FString.clear();
        for (;;) {
            // The end of the text closes a string, so an unclosed one still counts.
            if (FP >= FE)
                return tString;
            const char C = *FP;
            if (C == Quote) {
                ++FP;
                return tString;
            }
            if (IsNewline(C))
                return tOther; // a bad string; the newline is read again
            if (C == '\\') {
                ++FP;
                if (FP >= FE)
                    continue;
                // An escaped line break adds nothing to the value, and CR LF goes as one.
                if (IsNewline(*FP)) {
                    FP += (*FP == '\r' && At(1) == '\n') ? 2 : 1;
                    continue;
                }
                ConsumeEscape(FString);
                continue;
            }
            AppendOne(FString);
        }
    }

    // After "url(" and its white space: a url token, or tOther for a bad url.
    TToken ConsumeUrl()
    {
        FString.clear();
        while (IsWs(At(0)))
            ++FP;
        for (;;) {
            if (FP >= FE)
                return tUrl;
            const int C = At(0);
            if (C == ')') {
                ++FP;
                return tUrl;
            }
            if (IsWs(C)) {
                while (IsWs(At(0)))
                    ++FP;
                // White space may stand only before the ")" or the end of the text: "url(a )"
                // yields a, while "url(a b)" is a bad url.
                if (At(0) == ')' || At(0) == EndOfText) {
                    if (FP < FE)
                        ++FP;
                    return tUrl;
                }
                BadUrlRemnants();
                return tOther;
            }
            if (C == '"' || C == '\'' || C == '(' || (C >= 0x01 && C <= 0x08) || C == 0x0B
                || (C >= 0x0E && C <= 0x1F) || C == 0x7F) {
                BadUrlRemnants();
                return tOther;
            }
            if (C == '\\') {
                if (ValidEscapeAt(0)) {
                    ++FP;
                    ConsumeEscape(FString);
                    continue;
                }
                BadUrlRemnants();
                return tOther;
            }
            AppendOne(FString);
        }
    }

    // Skips past the ")" that closes a bad url, so that its remains are not read as tokens. An
    // escaped ")" does not close it, which is why escapes are consumed here, their output unused.
    void BadUrlRemnants()
    {
        while (FP < FE) {
            if (*FP == ')') {
                ++FP;
                return;
            }
            if (ValidEscapeAt(0)) {
                ++FP;
                ConsumeEscape(FScratch);
                continue;
            }
            ++FP;
        }
    }

    TToken ConsumeIdentLike()
    {
        ConsumeIdentSequence(FString);
        if (At(0) != '(')
            return tIdent;
        ++FP;
        if (IsName(FString, "url")) {
            // Leaves at most one white space, so that two characters are enough to find a quote.
            // With a quote, Run takes the string from a later token. Otherwise ConsumeUrl clears
            // FString, so the name has to be compared before.
            while (IsWs(At(0)) && IsWs(At(1)))
                ++FP;
            const int C0 = At(0), C1 = At(1);
            if (C0 == '"' || C0 == '\'' || (IsWs(C0) && (C1 == '"' || C1 == '\'')))
                return tFunction;
            return ConsumeUrl();
        }
        return tFunction;
    }

    TToken Next()
    {
        // Comments are no tokens.
        while (At(0) == '/' && At(1) == '*') {
            const std::string_view Rest(FP + 2, static_cast<std::size_t>(FE - FP - 2));
            const std::size_t End = Rest.find("*/");
            FP = End == std::string_view::npos ? FE : FP + 2 + End + 2;
        }
        // Comments may have used up the text that Run saw before the call; white space is the
        // token it ignores.
        if (FP >= FE)
            return tWhitespace;
        const int C = At(0);
        if (IsWs(C)) {
            while (IsWs(At(0)))
                ++FP;
            return tWhitespace;
        }
        if (C == '"' || C == '\'') {
            ++FP;
            return ConsumeString(static_cast<char>(C));
        }
        if (C == '#') {
            ++FP;
            // The name goes with the "#", so the letters in "#url(a)" start no url token.
            if (IdentAt(0) || ValidEscapeAt(0))
                ConsumeIdentSequence(FScratch);
            return tOther;
        }
        if (C == '+' || C == '.') {
            if (StartsNumberAt(0))
                ConsumeNumeric();
            else
                ++FP;
            return tOther;
        }
        if (C == '-') {
            if (StartsNumberAt(0)) {
                ConsumeNumeric();
                return tOther;
            }
            // Has to come before StartsIdentAt, which accepts whatever begins with "--".
            if (At(1) == '-' && At(2) == '>') {
                FP += 3;
                return tOther;
            }
            if (StartsIdentAt(0))
                return ConsumeIdentLike();
            ++FP;
            return tOther;
        }
        if (C == '<') {
            // All four characters of "<!--" go at once. In "<!--url(a)" the dashes would otherwise
            // join the letters into the name --url, and the URL would be missed.
            FP += (At(1) == '!' && At(2) == '-' && At(3) == '-') ? 4 : 1;
            return tOther;
        }
        if (C == '@') {
            if (StartsIdentAt(1)) {
                ++FP;
                ConsumeIdentSequence(FString);
                return tAtKeyword;
            }
            ++FP;
            return tOther;
        }
        if (C == '\\') {
            if (ValidEscapeAt(0))
                return ConsumeIdentLike();
            ++FP;
            return tOther;
        }
        if (C >= '0' && C <= '9') {
            ConsumeNumeric();
            return tOther;
        }
        if (IdentStartAt(0))
            return ConsumeIdentLike();
        int L = 1;
        if (C >= 0x80)
            CodePoint(FP, &L);
        // Steps over the whole UTF-8 sequence. Its second byte, read alone, would count as U+FFFD
        // and start a name, which would swallow the url of a url(a) right after the sign U+00D7.
        FP += L;
        return tOther;
    }

    // The next byte to read; FE is one past the last. Both point into the caller's text, which
    // must outlive the scanner.
    const char* FP;
    const char* const FE;
    TValueSink& FSink;
    std::string FString; // the value of the last string, url, function or at-keyword token
    // Takes what is read only to be passed over: units, names after "#" and escapes in bad urls.
    std::string FScratch;
};

} // namespace

namespace {

// Whether CSS may hold a URL at all: each stands after "url(" (the name in any case) or
// an @import, unless escapes spell the name; most style attributes have none of these.
bool MayHoldURLs(std::string_view CSS) noexcept
{
    if (CSS.find('\\') != std::string_view::npos || CSS.find('@') != std::string_view::npos)
        return true;
    // A match may be false: "curl(" passes, and the scanner then reads the name curl and reports
    // nothing. At >= 3 keeps the look back inside the text.
    for (std::size_t At = CSS.find('('); At != std::string_view::npos; At = CSS.find('(', At + 1))
        if (At >= 3 && (CSS[At - 3] | 0x20) == 'u' && (CSS[At - 2] | 0x20) == 'r'
            && (CSS[At - 1] | 0x20) == 'l')
            return true;
    return false;
}

} // namespace

void CSSURLs(std::string_view CSS, TValueSink& Sink)
{
    if (MayHoldURLs(CSS))
        TCSSScanner(CSS, Sink).Run();
}

} // namespace lf::detail
