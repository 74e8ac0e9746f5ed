// The HTML tokenizer's markup declarations: comments, DOCTYPEs and CDATA sections, none of
// which holds anything of interest but its end. On entry to MarkupDeclarationOpen FP is just
// after "<!" in the data state; on entry to CDATASection, just after "<![CDATA[" in svg or
// math content.
#include "HTMLTokenizerStates.h"

#include "platform/Ascii.h"

namespace lf::detail {

// HTML Standard, 13.2.5.42 Markup declaration open state.
void THTMLTokenizer::MarkupDeclarationOpen()
{
    const std::size_t Left = static_cast<std::size_t>(FE - FP);
    if (Left >= 2 && FP[0] == '-' && FP[1] == '-') {
        FP += 2;
        CommentStates();
    } else if (Left >= 7 && SameText(std::string_view(FP, 7), "doctype")) { // NOLINT(bugprone-branch-clone)
        // HTML Standard, 13.2.5.53 DOCTYPE state to 13.2.5.68 Bogus DOCTYPE state: every
        // one of them ends at ">".
        SkipPast('>');
    } else if (Left >= 7 && std::memcmp(FP, "[CDATA[", 7) == 0 && CDATAAllowed()) {
        FP += 7;
        FState = THTMLState::CDATA;
    } else {
        // HTML Standard, 13.2.5.41 Bogus comment state, which ends as a DOCTYPE does.
        SkipPast('>');
    }
}

// HTML Standard, 13.2.5.43 Comment start state to 13.2.5.52 Comment end bang state, after
// "<!--": the comment ends at "-->" or "--!>", or at once with ">" or "->".
void THTMLTokenizer::CommentStates()
{
    if (FP < FE && *FP == '>') {
        ++FP;
        return;
    }
    if (FE - FP >= 2 && FP[0] == '-' && FP[1] == '>') {
        FP += 2;
        return;
    }
    for (;;) {
        const void* H = std::memchr(FP, '-', static_cast<std::size_t>(FE - FP));
        if (!H) {
            FP = FE;
            return;
        }
        const char* D = static_cast<const char*>(H);
        const char* R = D;
        while (R < FE && *R == '-')
            ++R;
        if (R - D >= 2 && R < FE) {
            if (*R == '>') {
                FP = R + 1;
                return;
            }
            if (*R == '!' && R + 1 < FE && R[1] == '>') {
                FP = R + 2;
                return;
            }
        }
        FP = R;
        if (FP >= FE)
            return;
    }
}

// HTML Standard, 13.2.5.69 CDATA section state to 13.2.5.71 CDATA section end state: the
// section ends at "]]>", back in the data state. Its text is an SVG style element's when that
// is the current node.
void THTMLTokenizer::CDATASection()
{
    const char* End = FE;
    for (const char* P = FP;;) {
        const char* const Q = static_cast<const char*>(std::memchr(P, ']', static_cast<std::size_t>(FE - P)));
        if (!Q || FE - Q < 3)
            break;
        if (std::memcmp(Q, "]]>", 3) == 0) {
            End = Q;
            break;
        }
        P = Q + 1;
    }
    if (FInSvgStyle)
        FStyleText.append(DecodedPart(FP, End));
    FP = End == FE ? FE : End + 3;
    FState = THTMLState::Data;
}

} // namespace lf::detail
