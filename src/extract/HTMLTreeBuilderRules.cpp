// What a browser's tree builder makes of the tags, as far as the tokenizer needs it: the
// state that a start tag switches to (title to RCDATA, script to script data, ...) and the
// svg and math elements open, in which the elements are not HTML and CDATA sections are
// allowed. On entry FTag holds the tag just read; the page outside svg and math is not kept
// (FOpen is empty there). StartTag and EndTag (HTMLTokenizerStates.h) take the common case.
#include "HTMLTokenizerStates.h"

#include "platform/Ascii.h"

#include <algorithm>
#include <iterator>

namespace lf::detail {

namespace {

bool IsVoidElement(std::string_view N) noexcept
{
    static constexpr std::string_view Void[] = {"area", "base", "basefont", "bgsound", "br", "col", "embed",
        "frame", "hr", "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr"};
    return std::find(std::begin(Void), std::end(Void), N) != std::end(Void);
}

// The start tags that end svg and math content.
bool EndsForeignContent(const THTMLTag& Tag) noexcept
{
    static constexpr std::string_view Names[] = {"b", "big", "blockquote", "body", "br", "center", "code",
        "dd", "div", "dl", "dt", "em", "embed", "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img",
        "li", "listing", "menu", "meta", "nobr", "ol", "p", "pre", "ruby", "s", "small", "span", "strong",
        "strike", "sub", "sup", "table", "tt", "u", "ul", "var"};
    const std::string_view N = Tag.Name();
    if (std::find(std::begin(Names), std::end(Names), N) != std::end(Names))
        return true;
    return N == "font"
        && (Tag.Find("color") < Tag.Count() || Tag.Find("face") < Tag.Count()
            || Tag.Find("size") < Tag.Count());
}

} // namespace

// HTML Standard, 13.2.6.5 The rules for parsing tokens in foreign content: a start tag
// inside svg or math.
void THTMLTokenizer::StartTagWithinSvgOrMath()
{
    const std::string_view N = FTag.Name();
    const TOpen& Cur = FOpen.back();
    bool AsHtml = Cur.Kind == TKind::Html || Cur.Kind == TKind::HtmlIntegrationPoint
        || (Cur.Kind == TKind::MathMLTextIntegrationPoint && N != "mglyph" && N != "malignmark")
        || (Cur.AnnotationXml && N == "svg");
    if (!AsHtml && EndsForeignContent(FTag)) {
        while (!FOpen.empty() && FOpen.back().Kind == TKind::Foreign)
            FOpen.pop_back();
        AsHtml = true;
    }
    if (AsHtml) {
        HtmlStartTag(FOpen.empty());
        return;
    }
    FSink.StartTag(FTag, false);
    if (!FTag.SelfClosing())
        PushForeign(Cur.Svg);
}

// Opens the svg or math element of FTag.
void THTMLTokenizer::PushForeign(bool Svg)
{
    const std::string_view N = FTag.Name();
    TOpen O {std::string(N), TKind::Foreign, Svg, false};
    if (Svg) {
        if (N == "foreignobject" || N == "desc" || N == "title")
            O.Kind = TKind::HtmlIntegrationPoint;
    } else if (N == "mi" || N == "mo" || N == "mn" || N == "ms" || N == "mtext") {
        O.Kind = TKind::MathMLTextIntegrationPoint;
    } else if (N == "annotation-xml") {
        O.AnnotationXml = true;
        const std::size_t E = FTag.Find("encoding");
        if (E < FTag.Count()) {
            std::string Buffer;
            const std::string_view V = FTag.Value(E, Buffer);
            if (SameText(V, "text/html") || SameText(V, "application/xhtml+xml"))
                O.Kind = TKind::HtmlIntegrationPoint;
        }
    }
    FOpen.push_back(std::move(O));
}

// An HTML element's start tag (Outside: outside svg and math), with the state it switches
// to (HTML Standard, 13.2.6.4.7 The "in body" insertion mode and 13.2.6.4.4 The "in head"
// insertion mode).
void THTMLTokenizer::HtmlStartTag(bool Outside)
{
    std::string_view N = FTag.Name();
    FSink.StartTag(FTag, Outside);
    if (N == "svg" || N == "math") {
        if (!FTag.SelfClosing())
            PushForeign(N == "svg");
        return;
    }
    THTMLState S = THTMLState::Data;
    // Only names of these first letters change the state: most tags stop here.
    switch (N[0]) {
    case 'i':
    case 'n':
    case 'p':
    case 's':
    case 't':
    case 'x':
        break;
    default:
        N = std::string_view();
    }
    if (N.empty()) {
    } else if (N == "title" || N == "textarea")
        S = THTMLState::RCDATA;
    else if (N == "style" || N == "xmp" || N == "iframe" || N == "noembed" || N == "noframes")
        S = THTMLState::RAWTEXT;
    else if (N == "script")
        S = THTMLState::ScriptData;
    else if (N == "plaintext")
        S = THTMLState::PLAINTEXT;
    if (S != THTMLState::Data) {
        FState = S;
        FLastStartTag.assign(N);
        FReportRawText = Outside;
        FRawTextSent = false;
        return;
    }
    if (!FOpen.empty() && !IsVoidElement(FTag.Name()))
        FOpen.push_back({std::string(FTag.Name()), TKind::Html, false, false});
}

// HTML Standard, 13.2.6.5 The rules for parsing tokens in foreign content, and the "in
// body" insertion mode's "any other end tag": an end tag inside svg or math.
void THTMLTokenizer::EndTagWithinSvgOrMath()
{
    const std::string_view N = FTag.Name();
    if (FOpen.back().Kind != TKind::Html) {
        if (N == "br" || N == "p") {
            while (!FOpen.empty() && FOpen.back().Kind == TKind::Foreign)
                FOpen.pop_back();
            return;
        }
        for (std::size_t I = FOpen.size(); I-- > 0;) {
            if (FOpen[I].Kind == TKind::Html)
                break;
            if (FOpen[I].Name == N) {
                FOpen.resize(I);
                return;
            }
        }
        // An HTML element further down, or the page outside: the HTML rules, below.
    }
    // The HTML rules pass plain svg and math elements and stop at the points where
    // HTML starts again; the page outside is not kept, so an end tag of it that would
    // close an svg or math element is left alone.
    for (std::size_t I = FOpen.size(); I-- > 0;) {
        const TOpen& O = FOpen[I];
        if (O.Kind == TKind::Html) {
            if (O.Name == N) {
                FOpen.resize(I);
                return;
            }
        } else if (O.Kind != TKind::Foreign || O.AnnotationXml) {
            return;
        }
    }
}

} // namespace lf::detail
