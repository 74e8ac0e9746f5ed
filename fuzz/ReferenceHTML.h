// A second HTML tokenizer for the web reader's fuzz target: the tokenizer's states one
// character at a time, as they are written, with no scanning ahead and no shortcuts, and a
// tree builder's state changes kept just as plainly. What it emits is what the fast
// tokenizer must emit.
#pragma once

#include "extract/HTMLTokenizer.h"
#include "platform/Utf8.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lf::fuzzref {

struct TTag {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Attributes; // folded names, decoded values
    bool SelfClosing = false;
    bool operator==(const TTag& O) const
    {
        return Name == O.Name && Attributes == O.Attributes && SelfClosing == O.SelfClosing;
    }
};

// What the tokenizer asks its tree builder.
struct TTreeBuilder {
    // After a start tag: the state to go on in (Data for no change).
    std::function<detail::THTMLState(const TTag&)> StartTag;
    std::function<void(const std::string&)> EndTag;
    // Whether "<![CDATA[" opens a CDATA section here.
    std::function<bool()> CDATAAllowed;
    // Each character of a RAWTEXT element's text.
    std::function<void(char)> RawChar;
    // The characters of the data state's text and of CDATA sections, references decoded.
    std::function<void(const std::string&)> Text;
};

class TReferenceTokenizer {
public:
    TReferenceTokenizer(
        std::string_view Text, TTreeBuilder& Builder, detail::THTMLState State, std::string Last)
        : FText(Text)
        , FBuilder(Builder)
        , FLast(std::move(Last))
    {
        switch (State) {
        case detail::THTMLState::Data:
            FState = sData;
            break;
        case detail::THTMLState::RCDATA:
            FState = sRCDATA;
            break;
        case detail::THTMLState::RAWTEXT:
            FState = sRAWTEXT;
            break;
        case detail::THTMLState::ScriptData:
            FState = sScript;
            break;
        case detail::THTMLState::PLAINTEXT:
            FState = sPLAINTEXT;
            break;
        case detail::THTMLState::CDATA:
            FState = sCDATA;
            break;
        }
    }

    void Run()
    {
        for (;;) {
            const int C = Next();
            if (!Step(C))
                return;
        }
    }

private:
    enum TState {
        sData,
        sRCDATA,
        sRAWTEXT,
        sScript,
        sPLAINTEXT,
        sTagOpen,
        sEndTagOpen,
        sTagName,
        sRCDATALt,
        sRCDATAEndOpen,
        sRCDATAEndName,
        sRAWTEXTLt,
        sRAWTEXTEndOpen,
        sRAWTEXTEndName,
        sScriptLt,
        sScriptEndOpen,
        sScriptEndName,
        sEscapeStart,
        sEscapeStartDash,
        sEscaped,
        sEscapedDash,
        sEscapedDashDash,
        sEscapedLt,
        sEscapedEndOpen,
        sEscapedEndName,
        sDoubleEscapeStart,
        sDouble,
        sDoubleDash,
        sDoubleDashDash,
        sDoubleLt,
        sDoubleEscapeEnd,
        sBeforeAttrName,
        sAttrName,
        sAfterAttrName,
        sBeforeAttrValue,
        sValueDQ,
        sValueSQ,
        sValueUnquoted,
        sAfterValueQuoted,
        sSelfClosing,
        sBogusComment,
        sMarkup,
        sCommentStart,
        sCommentStartDash,
        sComment,
        sCommentLt,
        sCommentLtBang,
        sCommentLtBangDash,
        sCommentLtBangDashDash,
        sCommentEndDash,
        sCommentEnd,
        sCommentEndBang,
        sDoctype,
        sCDATA,
        sCDATABracket,
        sCDATAEnd
    };
    static constexpr int Eof = -1;

    int Next() { return FPos < FText.size() ? static_cast<unsigned char>(FText[FPos++]) : (++FPos, Eof); }
    void Reconsume(TState S)
    {
        --FPos;
        FState = S;
    }
    static bool Ws(int C) { return C == '\t' || C == '\n' || C == '\f' || C == ' '; }
    static bool Upper(int C) { return C >= 'A' && C <= 'Z'; }
    static bool Alpha(int C) { return Upper(C) || (C >= 'a' && C <= 'z'); }
    static bool Digit(int C) { return C >= '0' && C <= '9'; }
    static bool Hex(int C) { return Digit(C) || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F'); }
    static void AppendName(std::string& S, int C)
    {
        if (C == 0)
            S += "\xEF\xBF\xBD";
        else
            S.push_back(static_cast<char>(Upper(C) ? C + 32 : C));
    }

    void NewTag(bool Start)
    {
        FTag = TTag();
        FStart = Start;
    }
    void NewAttribute()
    {
        FinishAttribute();
        FTag.Attributes.emplace_back();
    }
    // Leaving the attribute name state: a repeated name is dropped.
    void NameDone()
    {
        const std::string& N = FTag.Attributes.back().first;
        for (std::size_t I = 0; I + 1 < FTag.Attributes.size(); ++I)
            if (FTag.Attributes[I].first == N)
                FDropped = true;
    }
    void Emit()
    {
        FinishAttribute();
        if (FStart) {
            FLast = FTag.Name;
            const detail::THTMLState S = FBuilder.StartTag(FTag);
            FState = S == detail::THTMLState::RCDATA  ? sRCDATA
                : S == detail::THTMLState::RAWTEXT    ? sRAWTEXT
                : S == detail::THTMLState::ScriptData ? sScript
                : S == detail::THTMLState::PLAINTEXT  ? sPLAINTEXT
                                                      : sData;
        } else {
            FBuilder.EndTag(FTag.Name);
            FState = sData;
        }
    }
    void RefOut(const std::string& S)
    {
        if (FInText)
            TextOut(S);
        else
            AppendValue(S);
    }
    void RefOut(int C) { RefOut(std::string(1, static_cast<char>(C))); }
    void TextOut(const std::string& S)
    {
        if (FBuilder.Text)
            FBuilder.Text(S);
    }
    // An attribute that is dropped still takes its characters; they go nowhere.
    void AppendValue(const std::string& S) { FTag.Attributes.back().second += S; }
    void AppendValue(int C) { FTag.Attributes.back().second.push_back(static_cast<char>(C)); }
    void AppendValueChar(int C)
    {
        if (C == 0)
            AppendValue("\xEF\xBF\xBD");
        else
            AppendValue(C);
    }
    bool Appropriate() const { return FStart == false && !FLast.empty() && FTag.Name == FLast; }

    // The end tag name states of RCDATA, RAWTEXT, script data and escaped script data.
    void EndName(int C, TState Back)
    {
        if ((Ws(C) || C == '/' || C == '>') && Appropriate()) {
            if (Ws(C))
                FState = sBeforeAttrName;
            else if (C == '/')
                FState = sSelfClosing;
            else
                Emit();
            return;
        }
        if (Alpha(C)) {
            AppendName(FTag.Name, C);
            FBuffer.push_back(static_cast<char>(C));
            return;
        }
        if (Back == sRAWTEXT) {
            FBuilder.RawChar('<');
            FBuilder.RawChar('/');
            for (char B : FBuffer)
                FBuilder.RawChar(B);
        }
        Reconsume(Back);
    }

    // A character reference inside an attribute value, or in the data state's text when
    // FInText; the return state is FReturn.
    void CharacterReference()
    {
        const int C = Next();
        if (Alpha(C) || Digit(C)) {
            --FPos;
            const detail::TNamedRefMatch M
                = detail::MatchNamedRef(FText.substr(std::min(FPos, FText.size())));
            if (M.Length) {
                const std::string_view Name = FText.substr(FPos, M.Length);
                FPos += M.Length;
                const int After = FPos < FText.size() ? static_cast<unsigned char>(FText[FPos]) : Eof;
                if (!FInText && Name.back() != ';' && (After == '=' || Alpha(After) || Digit(After)))
                    RefOut("&" + std::string(Name));
                else
                    RefOut(std::string(M.Value));
                return;
            }
            RefOut('&');
            // the ambiguous ampersand state: alphanumerics as they are
            for (;;) {
                const int D = Next();
                if (Alpha(D) || Digit(D)) {
                    RefOut(D);
                    continue;
                }
                --FPos;
                return;
            }
        }
        if (C == '#') {
            std::uint32_t Code = 0;
            const int X = Next();
            const bool IsHex = X == 'x' || X == 'X';
            if (!IsHex)
                --FPos;
            const int First = Next();
            --FPos;
            if (!(IsHex ? Hex(First) : Digit(First))) {
                RefOut(IsHex ? std::string("&#") + static_cast<char>(X) : std::string("&#"));
                return;
            }
            for (;;) {
                const int D = Next();
                if (IsHex ? Hex(D) : Digit(D)) {
                    const std::uint32_t V = Digit(D) ? D - '0' : (D | 0x20) - 'a' + 10;
                    if (Code <= 0x10FFFF)
                        Code = Code * (IsHex ? 16 : 10) + V;
                    continue;
                }
                if (D != ';')
                    --FPos;
                break;
            }
            static const std::uint16_t C1[32] = {0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D, 0x017D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C,
                0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178};
            if (Code == 0 || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
                Code = 0xFFFD;
            else if (Code >= 0x80 && Code <= 0x9F)
                Code = C1[Code - 0x80];
            std::string S;
            AppendUTF8(S, Code);
            RefOut(S);
            return;
        }
        --FPos;
        RefOut('&');
    }

    bool Ahead(std::string_view S, bool NoCase) const
    {
        if (FPos > FText.size() || FText.size() - FPos < S.size())
            return false;
        for (std::size_t I = 0; I < S.size(); ++I) {
            int A = static_cast<unsigned char>(FText[FPos + I]), B = static_cast<unsigned char>(S[I]);
            if (NoCase && Upper(A))
                A += 32;
            if (A != B)
                return false;
        }
        return true;
    }

    bool Step(int C)
    {
        switch (FState) {
        case sData:
            if (C == '<') {
                FState = sTagOpen;
            } else if (C == '&') {
                FInText = true;
                CharacterReference();
                FInText = false;
            } else if (C != Eof) {
                TextOut(C == 0 ? std::string("\xEF\xBF\xBD") : std::string(1, static_cast<char>(C)));
            }
            return C != Eof;
        case sRCDATA:
            if (C == '<')
                FState = sRCDATALt;
            return C != Eof;
        case sRAWTEXT:
            if (C == '<')
                FState = sRAWTEXTLt;
            else if (C != Eof)
                FBuilder.RawChar(static_cast<char>(C));
            return C != Eof;
        case sScript:
            if (C == '<')
                FState = sScriptLt;
            return C != Eof;
        case sPLAINTEXT:
            return C != Eof;
        case sTagOpen:
            if (C == '!')
                FState = sMarkup;
            else if (C == '/')
                FState = sEndTagOpen;
            else if (Alpha(C))
                NewTag(true), Reconsume(sTagName);
            else if (C == '?')
                Reconsume(sBogusComment);
            else
                TextOut("<"), Reconsume(sData);
            return true;
        case sEndTagOpen:
            if (Alpha(C))
                NewTag(false), Reconsume(sTagName);
            else if (C == '>')
                FState = sData;
            else if (C == Eof)
                return TextOut("</"), false;
            else
                Reconsume(sBogusComment);
            return true;
        case sTagName:
            if (Ws(C))
                FState = sBeforeAttrName;
            else if (C == '/')
                FState = sSelfClosing;
            else if (C == '>')
                Emit();
            else if (C == Eof)
                return false;
            else
                AppendName(FTag.Name, C);
            return true;
        case sRCDATALt:
        case sRAWTEXTLt:
            if (C == '/') {
                FBuffer.clear();
                FState = FState == sRCDATALt ? sRCDATAEndOpen : sRAWTEXTEndOpen;
            } else {
                if (FState == sRAWTEXTLt)
                    FBuilder.RawChar('<');
                Reconsume(FState == sRCDATALt ? sRCDATA : sRAWTEXT);
            }
            return true;
        case sRCDATAEndOpen:
        case sRAWTEXTEndOpen:
            if (Alpha(C)) {
                NewTag(false);
                Reconsume(FState == sRCDATAEndOpen ? sRCDATAEndName : sRAWTEXTEndName);
            } else {
                if (FState == sRAWTEXTEndOpen)
                    FBuilder.RawChar('<'), FBuilder.RawChar('/');
                Reconsume(FState == sRCDATAEndOpen ? sRCDATA : sRAWTEXT);
            }
            return true;
        case sRCDATAEndName:
            EndName(C, sRCDATA);
            return true;
        case sRAWTEXTEndName:
            EndName(C, sRAWTEXT);
            return true;
        case sScriptLt:
            if (C == '/')
                FBuffer.clear(), FState = sScriptEndOpen;
            else if (C == '!')
                FState = sEscapeStart;
            else
                Reconsume(sScript);
            return true;
        case sScriptEndOpen:
            if (Alpha(C))
                NewTag(false), Reconsume(sScriptEndName);
            else
                Reconsume(sScript);
            return true;
        case sScriptEndName:
            EndName(C, sScript);
            return true;
        case sEscapeStart:
            if (C == '-')
                FState = sEscapeStartDash;
            else
                Reconsume(sScript);
            return true;
        case sEscapeStartDash:
            if (C == '-')
                FState = sEscapedDashDash;
            else
                Reconsume(sScript);
            return true;
        case sEscaped:
            if (C == '-')
                FState = sEscapedDash;
            else if (C == '<')
                FState = sEscapedLt;
            return C != Eof;
        case sEscapedDash:
            if (C == '-')
                FState = sEscapedDashDash;
            else if (C == '<')
                FState = sEscapedLt;
            else if (C != Eof)
                FState = sEscaped;
            return C != Eof;
        case sEscapedDashDash:
            if (C == '-')
                ;
            else if (C == '<')
                FState = sEscapedLt;
            else if (C == '>')
                FState = sScript;
            else if (C != Eof)
                FState = sEscaped;
            return C != Eof;
        case sEscapedLt:
            if (C == '/')
                FBuffer.clear(), FState = sEscapedEndOpen;
            else if (Alpha(C))
                FBuffer.clear(), Reconsume(sDoubleEscapeStart);
            else
                Reconsume(sEscaped);
            return true;
        case sEscapedEndOpen:
            if (Alpha(C))
                NewTag(false), Reconsume(sEscapedEndName);
            else
                Reconsume(sEscaped);
            return true;
        case sEscapedEndName:
            EndName(C, sEscaped);
            return true;
        case sDoubleEscapeStart:
        case sDoubleEscapeEnd:
            if (Ws(C) || C == '/' || C == '>') {
                const bool Script = FBuffer == "script";
                if (FState == sDoubleEscapeStart)
                    FState = Script ? sDouble : sEscaped;
                else
                    FState = Script ? sEscaped : sDouble;
            } else if (Alpha(C)) {
                FBuffer.push_back(static_cast<char>(Upper(C) ? C + 32 : C));
            } else {
                Reconsume(FState == sDoubleEscapeStart ? sEscaped : sDouble);
            }
            return true;
        case sDouble:
            if (C == '-')
                FState = sDoubleDash;
            else if (C == '<')
                FState = sDoubleLt;
            return C != Eof;
        case sDoubleDash:
            if (C == '-')
                FState = sDoubleDashDash;
            else if (C == '<')
                FState = sDoubleLt;
            else if (C != Eof)
                FState = sDouble;
            return C != Eof;
        case sDoubleDashDash:
            if (C == '-')
                ;
            else if (C == '<')
                FState = sDoubleLt;
            else if (C == '>')
                FState = sScript;
            else if (C != Eof)
                FState = sDouble;
            return C != Eof;
        case sDoubleLt:
            if (C == '/')
                FBuffer.clear(), FState = sDoubleEscapeEnd;
            else
                Reconsume(sDouble);
            return true;
        case sBeforeAttrName:
            if (Ws(C))
                return true;
            if (C == '/' || C == '>' || C == Eof) {
                Reconsume(sAfterAttrName);
            } else if (C == '=') {
                NewAttribute();
                FTag.Attributes.back().first = "=";
                FState = sAttrName;
            } else {
                NewAttribute();
                Reconsume(sAttrName);
            }
            return true;
        case sAttrName:
            if (Ws(C) || C == '/' || C == '>' || C == Eof) {
                NameDone();
                Reconsume(sAfterAttrName);
            } else if (C == '=') {
                NameDone();
                FState = sBeforeAttrValue;
            } else {
                AppendName(FTag.Attributes.back().first, C);
            }
            return true;
        case sAfterAttrName:
            if (Ws(C))
                return true;
            if (C == '/') {
                FState = sSelfClosing;
            } else if (C == '=') {
                FState = sBeforeAttrValue;
            } else if (C == '>') {
                Emit();
            } else if (C == Eof) {
                return false;
            } else {
                NewAttribute();
                Reconsume(sAttrName);
            }
            return true;
        case sBeforeAttrValue:
            if (Ws(C))
                return true;
            if (C == '"')
                FState = sValueDQ;
            else if (C == '\'')
                FState = sValueSQ;
            else if (C == '>')
                Emit();
            else
                Reconsume(sValueUnquoted);
            return true;
        case sValueDQ:
        case sValueSQ:
            if (C == (FState == sValueDQ ? '"' : '\''))
                FState = sAfterValueQuoted;
            else if (C == '&')
                CharacterReference();
            else if (C == Eof)
                return false;
            else
                AppendValueChar(C);
            return true;
        case sValueUnquoted:
            if (Ws(C)) {
                FState = sBeforeAttrName;
                FinishAttribute();
            } else if (C == '&') {
                CharacterReference();
            } else if (C == '>') {
                Emit();
            } else if (C == Eof) {
                return false;
            } else {
                AppendValueChar(C);
            }
            return true;
        case sAfterValueQuoted:
            FinishAttribute();
            if (Ws(C))
                FState = sBeforeAttrName;
            else if (C == '/')
                FState = sSelfClosing;
            else if (C == '>')
                Emit();
            else if (C == Eof)
                return false;
            else
                Reconsume(sBeforeAttrName);
            return true;
        case sSelfClosing:
            if (C == '>') {
                FTag.SelfClosing = true;
                Emit();
            } else if (C == Eof) {
                return false;
            } else {
                Reconsume(sBeforeAttrName);
            }
            return true;
        case sBogusComment:
            if (C == '>')
                FState = sData;
            return C != Eof;
        case sMarkup:
            --FPos;
            if (Ahead("--", false)) {
                FPos += 2;
                FState = sCommentStart;
            } else if (Ahead("doctype", true)) {
                FPos += 7;
                FState = sDoctype;
            } else if (Ahead("[CDATA[", false) && FBuilder.CDATAAllowed()) {
                FPos += 7;
                FState = sCDATA;
            } else {
                FState = sBogusComment;
            }
            return true;
        case sCommentStart:
            if (C == '-')
                FState = sCommentStartDash;
            else if (C == '>')
                FState = sData;
            else
                Reconsume(sComment);
            return true;
        case sCommentStartDash:
            if (C == '-')
                FState = sCommentEnd;
            else if (C == '>')
                FState = sData;
            else if (C == Eof)
                return false;
            else
                Reconsume(sComment);
            return true;
        case sComment:
            if (C == '<')
                FState = sCommentLt;
            else if (C == '-')
                FState = sCommentEndDash;
            return C != Eof;
        case sCommentLt:
            if (C == '!')
                FState = sCommentLtBang;
            else if (C != '<')
                Reconsume(sComment);
            return true;
        case sCommentLtBang:
            if (C == '-')
                FState = sCommentLtBangDash;
            else
                Reconsume(sComment);
            return true;
        case sCommentLtBangDash:
            if (C == '-')
                FState = sCommentLtBangDashDash;
            else
                Reconsume(sCommentEndDash);
            return true;
        case sCommentLtBangDashDash:
            Reconsume(sCommentEnd);
            return true;
        case sCommentEndDash:
            if (C == '-')
                FState = sCommentEnd;
            else if (C == Eof)
                return false;
            else
                Reconsume(sComment);
            return true;
        case sCommentEnd:
            if (C == '>')
                FState = sData;
            else if (C == '!')
                FState = sCommentEndBang;
            else if (C == '-')
                ;
            else if (C == Eof)
                return false;
            else
                Reconsume(sComment);
            return true;
        case sCommentEndBang:
            if (C == '-')
                FState = sCommentEndDash;
            else if (C == '>')
                FState = sData;
            else if (C == Eof)
                return false;
            else
                Reconsume(sComment);
            return true;
        case sDoctype:
            // Every DOCTYPE state, quoted identifiers included, ends the token at ">".
            if (C == '>')
                FState = sData;
            return C != Eof;
        case sCDATA:
            if (C == ']')
                FState = sCDATABracket;
            else if (C != Eof)
                TextOut(std::string(1, static_cast<char>(C)));
            return C != Eof;
        case sCDATABracket:
            if (C == ']') {
                FState = sCDATAEnd;
            } else {
                TextOut("]");
                Reconsume(sCDATA);
            }
            return true;
        case sCDATAEnd:
            if (C == '>') {
                FState = sData;
            } else if (C == ']') {
                TextOut("]");
            } else {
                TextOut("]]");
                Reconsume(sCDATA);
            }
            return true;
        }
        return false;
    }

    void FinishAttribute()
    {
        if (FDropped && !FTag.Attributes.empty()) {
            FTag.Attributes.pop_back();
            FDropped = false;
        }
    }

    std::string_view FText;
    std::size_t FPos = 0;
    TTreeBuilder& FBuilder;
    TState FState = sData;
    TTag FTag;
    bool FStart = false;
    bool FDropped = false;
    bool FInText = false;
    std::string FLast;
    std::string FBuffer;
};

} // namespace lf::fuzzref
