// The HTML tokenizer's driver: the loop over the states, and the states of the text between
// tags (data, RCDATA, RAWTEXT, PLAINTEXT, script data) with the end tags that close them.
// On entry to a state FP is where it starts reading and FState names it; the data state
// hands tags to HTMLTokenizerTags.cpp and markup declarations to HTMLTokenizerMarkup.cpp,
// and a start tag's state change comes from HTMLTreeBuilderRules.cpp.
#include "HTMLTokenizerStates.h"

#include "platform/Ascii.h"
#include "platform/ByteScan.h"

namespace lf::detail {

using namespace tokenizer;

THTMLTokenizer::THTMLTokenizer(
    std::string_view Text, THTMLTokenSink& Sink, const THTMLTokenizerOptions& Options)
    : FBegin(Text.data())
    , FP(Text.data())
    , FE(Text.data() + Text.size())
    , FSink(Sink)
    , FTreeBuilder(Options.TreeBuilder)
    , FState(Options.State)
    , FLastStartTag(Options.LastStartTag)
{
    FTag.FAttributes.reserve(16);
    FTag.FBytes = Options.Bytes;
    FHighMask = Options.Bytes && Options.Bytes->HighBytesNeedDecoding ? 0xFFFF : 0;
    FDecodeTagNames = Options.Bytes && !Options.Bytes->DecodesOneToOne;
    if (!Options.Attributes.empty())
        WantAttributes(Options.Attributes);
}

const char* THTMLTokenizer::RunTo(const char* Stop)
{
    if (FEnded)
        return FE;
    FStop = Stop;
    FStopped = false;
    while (FP < FE) {
        if (FStopped)
            return FP;
        switch (FState) {
        case THTMLState::Data:
            if (FInSvgStyle)
                DataState<true>();
            else
                DataState<false>();
            break;
        case THTMLState::RCDATA:
        case THTMLState::RAWTEXT: {
            // HTML Standard, 13.2.5.2 RCDATA state and 13.2.5.3 RAWTEXT state, with their
            // less-than sign, end tag open and end tag name states (13.2.5.9 to 13.2.5.14):
            // the text runs to the appropriate end tag; character references in RCDATA text
            // are of no interest.
            const char* S = FP;
            const char* End = FindAppropriateEndTag(FP);
            if (FState == THTMLState::RAWTEXT && FReportRawText)
                FSink.RawText(FLastStartTag, DecodedPart(S, End));
            ReadAppropriateEndTag(End);
            break;
        }
        case THTMLState::ScriptData:
            ScriptDataStates();
            break;
        case THTMLState::PLAINTEXT:
            // HTML Standard, 13.2.5.5 PLAINTEXT state: the rest is text.
            FP = FE;
            break;
        case THTMLState::CDATA:
            CDATASection();
            break;
        }
    }
    if (FStopped)
        return FP;
    FEnded = true;
    // A RAWTEXT element whose text is empty up to the end still has its (empty) text.
    if (FState == THTMLState::RAWTEXT && FReportRawText && !FRawTextSent)
        FSink.RawText(FLastStartTag, std::string_view());
    // And so has an SVG style element left open.
    if (FSvgStyle != NoStyle)
        FSink.RawText("style", FStyleText);
    return FE;
}

// HTML Standard, 13.2.5.1 Data state, 13.2.5.6 Tag open state and 13.2.5.7 End tag open
// state. The text between tags goes to the sink only while it asks for it, and within an
// SVG style element (InSvgStyle) it is that element's text up to each "<", references
// decoded (13.2.6.5: character tokens in foreign content are inserted); a "<" starts a tag,
// an end tag, a markup declaration or a bogus comment (13.2.5.41, up to the next ">"), or
// else is text. Returns at the end of the text, where another state starts, at the first
// "<" at or after FStop, or where an SVG style element becomes or stops being the current
// node.
template <bool InSvgStyle> void THTMLTokenizer::DataState()
{
    for (;;) {
        const char* const Lt = FindByte(FP, FE, '<');
        if (InSvgStyle)
            DecodeTextReferences(DecodedPart(FP, Lt ? Lt : FE), FStyleText);
        if (!Lt) {
            if (FSink.TextWanted)
                HandText(FP, FE);
            FP = FE;
            return;
        }
        if (FSink.TextWanted)
            HandText(FP, Lt);
        if (Lt >= FStop) {
            FP = Lt;
            FStopped = true;
            return;
        }
        FP = Lt + 1;
        if (FP == FE) {
            if (InSvgStyle)
                FStyleText.push_back('<');
            return;
        }
        const char C = *FP;
        if (IsAsciiAlpha(C)) {
            ReadTagName();
            if (!ReadAttributes()) {
                FP = FE;
                return;
            }
            StartTag();
            if (FState != THTMLState::Data || FInSvgStyle != InSvgStyle)
                return;
        } else if (C == '/') {
            ++FP;
            if (FP == FE) {
                if (InSvgStyle)
                    FStyleText.append("</");
                return;
            }
            if (IsAsciiAlpha(*FP)) {
                // Only svg and math content, and a sink that takes the text, look at an end
                // tag's name.
                const bool Named = FSink.TextWanted;
                if (Named || (FTreeBuilder && !FOpen.empty()))
                    ReadTagName();
                else
                    FP = NameEndOnly<false>(FP, FE);
                if (!ReadEndTagAttributes()) {
                    FP = FE;
                    return;
                }
                if (Named)
                    FSink.EndTag(FTag.Name());
                EndTag();
                if (FInSvgStyle != InSvgStyle)
                    return;
            } else if (*FP == '>') {
                ++FP;
            } else {
                SkipPast('>');
            }
        } else if (C == '!') {
            ++FP;
            MarkupDeclarationOpen();
            if (FState != THTMLState::Data)
                return;
        } else if (C == '?') {
            SkipPast('>');
        } else {
            if (FSink.TextWanted)
                FSink.Text("<"); // 13.2.5.6: a "<" that opens nothing is text
            if (InSvgStyle)
                FStyleText.push_back('<');
        }
    }
}

// Whether the letters at P name the last start tag and are followed by what ends a tag
// name: the appropriate end tag after "</" (HTML Standard, 13.2.5.11 RCDATA end tag name
// state and its RAWTEXT and script data namesakes).
bool THTMLTokenizer::IsAppropriateEndTag(const char* P) const noexcept
{
    const std::size_t N = FLastStartTag.size();
    if (N == 0 || static_cast<std::size_t>(FE - P) <= N)
        return false;
    for (std::size_t I = 0; I < N; ++I)
        if (!IsAsciiAlpha(P[I]) || AsciiLower(P[I]) != FLastStartTag[I])
            return false;
    return Class(P[N]) & cTagNameEnd;
}

// The "<" of the end tag of the RCDATA or RAWTEXT element, or the end of the text.
const char* THTMLTokenizer::FindAppropriateEndTag(const char* P) const noexcept
{
    for (;;) {
        const void* H = std::memchr(P, '<', static_cast<std::size_t>(FE - P));
        if (!H)
            return FE;
        const char* Lt = static_cast<const char*>(H);
        if (Lt + 1 < FE && Lt[1] == '/' && IsAppropriateEndTag(Lt + 2))
            return Lt;
        P = Lt + 1;
    }
}

// Reads the end tag that starts at Lt ("</name" known to be there), back to the data state.
void THTMLTokenizer::ReadAppropriateEndTag(const char* Lt)
{
    FRawTextSent = true;
    if (Lt == FE) {
        FP = FE;
        return;
    }
    FP = Lt + 2 + FLastStartTag.size();
    if (!ReadEndTagAttributes())
        FP = FE;
    FState = THTMLState::Data;
}

// HTML Standard, 13.2.5.4 Script data state and 13.2.5.15 to 13.2.5.31, the script data
// less-than sign, end tag, escaped and double escaped states: the script runs to its
// appropriate end tag, which "<!--" and "<script" can hide.
void THTMLTokenizer::ScriptDataStates()
{
    enum { sData, sEscaped, sEscapedDash, sEscapedDashDash, sDouble, sDoubleDash, sDoubleDashDash } S = sData;
    // Reads past the letters at FP; IsScript: whether they spell "script" in any case.
    auto ReadLetters = [this](bool& IsScript) {
        const char* Q = FP;
        while (FP < FE && IsAsciiAlpha(*FP))
            ++FP;
        IsScript = SameText(std::string_view(Q, static_cast<std::size_t>(FP - Q)), "script");
    };
    while (FP < FE) {
        switch (S) {
        case sData: {
            const void* H = std::memchr(FP, '<', static_cast<std::size_t>(FE - FP));
            if (!H) {
                FP = FE;
                return;
            }
            FP = static_cast<const char*>(H) + 1;
            if (FP < FE && *FP == '/') {
                if (IsAppropriateEndTag(FP + 1)) {
                    ReadAppropriateEndTag(FP - 1);
                    return;
                }
            } else if (FP < FE && *FP == '!') {
                ++FP;
                if (FP < FE && *FP == '-') {
                    ++FP;
                    if (FP < FE && *FP == '-') {
                        ++FP;
                        S = sEscapedDashDash;
                    }
                }
            }
            break;
        }
        case sEscaped:
        case sEscapedDash:
        case sEscapedDashDash: {
            const char C = *FP++;
            if (C == '-') {
                S = S == sEscaped ? sEscapedDash : sEscapedDashDash;
            } else if (C == '>' && S == sEscapedDashDash) {
                S = sData;
            } else if (C == '<') {
                S = sEscaped;
                if (FP < FE && *FP == '/') {
                    if (IsAppropriateEndTag(FP + 1)) {
                        ReadAppropriateEndTag(FP - 1);
                        return;
                    }
                } else if (FP < FE && IsAsciiAlpha(*FP)) {
                    bool IsScript = false;
                    ReadLetters(IsScript);
                    if (FP < FE && (Class(*FP) & cTagNameEnd)) {
                        ++FP;
                        if (IsScript)
                            S = sDouble;
                    }
                }
            } else {
                S = sEscaped;
            }
            break;
        }
        case sDouble:
        case sDoubleDash:
        case sDoubleDashDash: {
            const char C = *FP++;
            if (C == '-') {
                S = S == sDouble ? sDoubleDash : sDoubleDashDash;
            } else if (C == '>' && S == sDoubleDashDash) {
                S = sData;
            } else if (C == '<') {
                S = sDouble;
                if (FP < FE && *FP == '/') {
                    ++FP;
                    bool IsScript = false;
                    ReadLetters(IsScript);
                    if (FP < FE && (Class(*FP) & cTagNameEnd)) {
                        ++FP;
                        if (IsScript)
                            S = sEscaped;
                    }
                }
            } else {
                S = sDouble;
            }
            break;
        }
        }
    }
}

// The text of [S, End): a view of it, or its decoded form when the text is tokenized
// without decoding first and these bytes change when decoded.
std::string_view THTMLTokenizer::DecodedPart(const char* S, const char* End)
{
    if (FTag.FBytes && ChangesWhenDecoded(S, End, FHighMask != 0)) {
        FDecodedPart.clear();
        FTag.FBytes->AppendText(std::string_view(S, static_cast<std::size_t>(End - S)), FDecodedPart);
        return FDecodedPart;
    }
    return std::string_view(S, static_cast<std::size_t>(End - S));
}

void THTMLTokenizer::HandText(const char* S, const char* End)
{
    if (S == End)
        return;
    std::string_view Text = DecodedPart(S, End);
    const char* const TextEnd = Text.data() + Text.size();
    if (FindAmpersandOrNul(Text.data(), TextEnd) != TextEnd) {
        FDecodedText.clear();
        DecodeDataText(Text, FDecodedText);
        Text = FDecodedText;
    }
    FSink.Text(Text);
}

void TokenizeHTML(std::string_view Text, THTMLTokenSink& Sink, const THTMLTokenizerOptions& Options)
{
    THTMLTokenizer(Text, Sink, Options).Run();
}

THTMLStoppingTokenizer::THTMLStoppingTokenizer(
    std::string_view Text, THTMLTokenSink& Sink, const THTMLTokenizerOptions& Options)
    : FTokenizer(new THTMLTokenizer(Text, Sink, Options))
{
}

THTMLStoppingTokenizer::~THTMLStoppingTokenizer()
{
    delete FTokenizer;
}

std::size_t THTMLStoppingTokenizer::RunTo(std::size_t Stop)
{
    const char* const Begin = FTokenizer->Begin();
    const char* const End = FTokenizer->End();
    const char* const At
        = FTokenizer->RunTo(Stop >= static_cast<std::size_t>(End - Begin) ? End : Begin + Stop);
    return static_cast<std::size_t>(At - Begin);
}

bool THTMLStoppingTokenizer::AtDataStart() const noexcept
{
    return FTokenizer->AtDataStart();
}

} // namespace lf::detail
