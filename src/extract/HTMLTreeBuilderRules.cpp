// What a browser's tree builder makes of the tags, as far as the tokenizer needs it: the
// state that a start tag switches to (title to RCDATA, script to script data, ...) and the
// svg and math elements open, in which the elements are not HTML and CDATA sections are
// allowed, with the HTML elements inside their integration points. On entry FTag holds the
// tag just read; the page outside svg and math is not kept (FOpen is empty there). StartTag
// and EndTag (HTMLTokenizerStates.h) take the common case.
#include "HTMLTokenizerStates.h"

#include "platform/Ascii.h"

#include <algorithm>
#include <iterator>

namespace lf::detail {

namespace {

bool IsVoidElement(std::string_view N) noexcept
{
    static constexpr std::string_view Void[] = {"area", "base", "basefont", "bgsound", "br", "col", "embed",
        "frame", "hr", "image", "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr"};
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

// The start tags that close a p element in button scope ("in body" insertion mode); table does
// so only when the document is not in quirks mode, which is taken to be the case.
bool ClosesP(std::string_view N) noexcept
{
    static constexpr std::string_view Names[] = {"address", "article", "aside", "blockquote", "center",
        "details", "dialog", "dir", "div", "dl", "fieldset", "figcaption", "figure", "footer", "form", "h1",
        "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "hr", "listing", "main", "menu", "nav", "ol", "p",
        "plaintext", "pre", "search", "section", "summary", "table", "ul", "xmp"};
    return std::find(std::begin(Names), std::end(Names), N) != std::end(Names);
}

// Whether an HTML element named N ends a scope in which a p element is looked for.
bool EndsButtonScope(std::string_view N) noexcept
{
    static constexpr std::string_view Names[]
        = {"applet", "button", "caption", "html", "marquee", "object", "table", "td", "template", "th"};
    return std::find(std::begin(Names), std::end(Names), N) != std::end(Names);
}

// Whether an end tag named N that closes no svg or math element open closes them all, as the
// end tag of the HTML element that holds them: the elements that may hold svg and math and
// whose end tags close what they hold, and custom elements (HTML Standard, 4.13.2: a valid
// custom element name holds "-" and is none of the names reserved for SVG and MathML). Other
// names are taken as stray (an SVG element's repeated end tag: "<path/></path>").
bool EndsAsHolder(std::string_view N) noexcept
{
    static constexpr std::string_view Names[] = {"a", "abbr", "address", "article", "aside", "audio", "b",
        "bdi", "bdo", "big", "blockquote", "button", "canvas", "caption", "center", "cite", "code", "data",
        "dd", "del", "details", "dfn", "dialog", "dir", "div", "dl", "dt", "em", "fieldset", "figcaption",
        "figure", "font", "footer", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "i", "ins", "kbd",
        "label", "legend", "li", "main", "map", "mark", "menu", "nav", "nobr", "noscript", "object", "ol",
        "optgroup", "option", "output", "picture", "pre", "q", "rb", "rp", "rt", "rtc", "ruby", "s", "samp",
        "search", "section", "select", "slot", "small", "span", "strike", "strong", "sub", "summary", "sup",
        "table", "tbody", "td", "template", "tfoot", "th", "thead", "time", "tr", "tt", "u", "ul", "var",
        "video"};
    static constexpr std::string_view Reserved[] = {"annotation-xml", "color-profile", "font-face",
        "font-face-src", "font-face-uri", "font-face-format", "font-face-name", "missing-glyph"};
    if (N.find('-') != std::string_view::npos)
        return IsAsciiLowerAlpha(N[0])
            && std::find(std::begin(Reserved), std::end(Reserved), N) == std::end(Reserved);
    return std::find(std::begin(Names), std::end(Names), N) != std::end(Names);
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
        CloseForeignOnTop();
        AsHtml = true;
    }
    if (AsHtml) {
        HtmlStartTag(FOpen.empty());
        return;
    }
    FSink.StartTag(FTag, Cur.Svg ? TNamespace::SVG : TNamespace::MathML);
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
        if (N == "style") {
            // Its text is CSS, like an HTML style element's: one at a time (a second
            // inside it takes over).
            if (FSvgStyle != NoStyle) {
                FSink.RawText("style", FStyleText);
                FStyleText.clear();
            }
            FSvgStyle = FOpen.size();
        }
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
    StackChanged();
}

void THTMLTokenizer::CloseTo(std::size_t Size)
{
    FOpen.resize(Size);
    StackChanged();
}

// Closes the svg and math elements down to the current node that is an integration point or
// an HTML element, or to the page outside.
void THTMLTokenizer::CloseForeignOnTop()
{
    std::size_t Size = FOpen.size();
    while (Size > 0 && FOpen[Size - 1].Kind == TKind::Foreign)
        --Size;
    CloseTo(Size);
}

// Hands on the text of the SVG style element once it is closed, and notes whether text is
// its own now.
void THTMLTokenizer::StackChanged()
{
    if (FSvgStyle != NoStyle && FSvgStyle >= FOpen.size()) {
        FSink.RawText("style", FStyleText);
        FStyleText.clear();
        FSvgStyle = NoStyle;
    }
    FInSvgStyle = FSvgStyle != NoStyle && FSvgStyle + 1 == FOpen.size();
}

// An HTML element's start tag (Outside: outside svg and math), with the state it switches
// to (HTML Standard, 13.2.6.4.7 The "in body" insertion mode and 13.2.6.4.4 The "in head"
// insertion mode).
void THTMLTokenizer::HtmlStartTag(bool Outside)
{
    std::string_view N = FTag.Name();
    if (N == "svg" || N == "math") {
        FSink.StartTag(FTag, N == "svg" ? TNamespace::SVG : TNamespace::MathML);
        if (!FTag.SelfClosing())
            PushForeign(N == "svg");
        return;
    }
    FSink.StartTag(FTag, TNamespace::HTML);
    if (!Outside && ClosesP(N)) {
        for (std::size_t I = FOpen.size(); I-- > 0 && FOpen[I].Kind == TKind::Html;) {
            if (FOpen[I].Name == "p") {
                CloseTo(I);
                break;
            }
            if (EndsButtonScope(FOpen[I].Name))
                break;
        }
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
        FReportRawText = true;
        FRawTextSent = false;
        return;
    }
    if (!Outside && !IsVoidElement(FTag.Name())) {
        FOpen.push_back({std::string(FTag.Name()), TKind::Html, false, false});
        StackChanged();
    }
}

// HTML Standard, 13.2.6.5 The rules for parsing tokens in foreign content, and the "in
// body" insertion mode's "any other end tag": an end tag inside svg or math.
void THTMLTokenizer::EndTagWithinSvgOrMath()
{
    const std::string_view N = FTag.Name();
    if (FOpen.back().Kind != TKind::Html) {
        if (N == "br" || N == "p") {
            CloseForeignOnTop();
            return;
        }
        for (std::size_t I = FOpen.size(); I-- > 0;) {
            if (FOpen[I].Kind == TKind::Html)
                break;
            if (FOpen[I].Name == N) {
                CloseTo(I);
                return;
            }
        }
        // An HTML element further down, or the page outside: the HTML rules, below.
    }
    // The HTML rules pass plain svg and math elements and stop at the points where
    // HTML starts again. The page outside is not kept: an end tag that reaches it closes
    // the svg or math element when it names an element that would hold one.
    for (std::size_t I = FOpen.size(); I-- > 0;) {
        const TOpen& O = FOpen[I];
        if (O.Kind == TKind::Html) {
            if (O.Name == N) {
                CloseTo(I);
                return;
            }
        } else if (O.Kind != TKind::Foreign || O.AnnotationXml) {
            return;
        }
    }
    if (EndsAsHolder(N))
        CloseTo(0);
}

} // namespace lf::detail
