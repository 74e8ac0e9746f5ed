// Fuzz target of the web reader. The first byte of the input chooses a state to start in
// (its low three bits), the last start tag for it (the next three) and whether there is a
// default URL (bit 6); the rest is the document's bytes.
//
// Checks, on the text as DecodeHTML gives it:
// - bare (no tree builder): the fast tokenizer's start tags, in the state chosen, equal
//   those of the reference tokenizer (fuzz/ReferenceHTML.h), which reads one character
//   at a time as the states are written;
// - with the tree builder's state changes: the same start tags, each with its namespace,
//   and the same RAWTEXT texts and SVG style texts;
// - TWebLinkfold's events equal its sink's reports, and both equal a step-by-step reading:
//   the reference tokenizer's tags through the link table, base first, then resolved. On one
//   thread the reader takes the bytes as they stand where it can (UTF-8, windows-1252), so
//   this also checks that reading against the decoded text's.
// A difference prints both sides and aborts.

#include "ReferenceHTML.h"

#include "extract/HTMLTokenizer.h"
#include "extract/WebDecode.h"
#include "extract/WebLinkRules.h"
#include "extract/WebLinkfold.h"
#include "extract/WebURL.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace lf;
using detail::THTMLState;
using detail::TNamespace;

namespace {

const char* NamespaceName(TNamespace Ns)
{
    return Ns == TNamespace::HTML ? "html " : Ns == TNamespace::SVG ? "svg " : "math ";
}

std::string Show(const fuzzref::TTag& T)
{
    std::string S = "<" + T.Name;
    for (const auto& [N, V] : T.Attributes)
        S += " [" + N + "]=[" + V + "]";
    return S + (T.SelfClosing ? " />" : ">");
}

[[noreturn]] void Mismatch(
    const char* What, const std::vector<std::string>& A, const std::vector<std::string>& B)
{
    std::fprintf(stderr, "%s differ:\n", What);
    const std::size_t N = std::max(A.size(), B.size());
    for (std::size_t I = 0; I < N; ++I) {
        const std::string& X = I < A.size() ? A[I] : std::string("(none)");
        const std::string& Y = I < B.size() ? B[I] : std::string("(none)");
        std::fprintf(stderr, "%s fast: %s\n   ref:  %s\n", X == Y ? " " : "!", X.c_str(), Y.c_str());
    }
    std::abort();
}

void Expect(const char* What, const std::vector<std::string>& A, const std::vector<std::string>& B)
{
    if (A != B)
        Mismatch(What, A, B);
}

// The fast tokenizer's events as lines.
struct TFastEvents final : detail::THTMLTokenSink {
    std::vector<std::string> Lines;
    void StartTag(const detail::THTMLTag& Tag, TNamespace Ns) override
    {
        fuzzref::TTag T;
        T.Name = std::string(Tag.Name());
        T.SelfClosing = Tag.SelfClosing();
        std::string Buffer;
        for (std::size_t I = 0; I < Tag.Count(); ++I)
            T.Attributes.emplace_back(std::string(Tag.AttributeName(I)), std::string(Tag.Value(I, Buffer)));
        Lines.push_back(NamespaceName(Ns) + Show(T));
    }
    void RawText(std::string_view Name, std::string_view Text) override
    {
        Lines.push_back("raw " + std::string(Name) + " [" + std::string(Text) + "]");
    }
};

// The tree builder's state changes, kept plainly: a stack of the svg and math elements
// open, and of the HTML elements inside their integration points.
class TReferenceBuilder {
public:
    explicit TReferenceBuilder(bool Tree)
        : FTree(Tree)
    {
        Builder.StartTag = [this](const fuzzref::TTag& T) { return StartTag(T); };
        Builder.EndTag = [this](const std::string& N) { EndTag(N); };
        Builder.CDATAAllowed = [this] { return FTree && !FOpen.empty() && FOpen.back().Kind != kHtml; };
        Builder.RawChar = [this](char C) {
            if (FCollecting)
                FRaw.push_back(C);
        };
        Builder.Text = [this](const std::string& S) {
            if (FStyleAt != NoStyle && FStyleAt + 1 == FOpen.size())
                FStyle += S;
        };
    }
    fuzzref::TTreeBuilder Builder;
    std::vector<std::string> Lines;
    std::vector<std::pair<fuzzref::TTag, TNamespace>> Tags;
    std::vector<std::string> StyleTexts; // in the order of Lines
    std::vector<int> Order; // for each entry: tag index, or -1 - style text index

    void Finish()
    {
        FlushRaw();
        if (FStyleAt != NoStyle)
            RawLine("style", FStyle);
    }

private:
    enum TKind { kForeign, kPoint, kMathText, kHtml };
    struct TOpen {
        std::string Name;
        TKind Kind;
        bool Svg;
        bool Annotation;
    };

    static bool In(const std::string& N, std::initializer_list<const char*> L)
    {
        for (const char* X : L)
            if (N == X)
                return true;
        return false;
    }
    static bool Has(const fuzzref::TTag& T, const char* A)
    {
        for (const auto& [N, V] : T.Attributes)
            if (N == A)
                return true;
        return false;
    }
    static std::string LowerAscii(std::string S)
    {
        for (char& C : S)
            if (C >= 'A' && C <= 'Z')
                C = static_cast<char>(C + 32);
        return S;
    }

    void Record(const fuzzref::TTag& T, TNamespace Ns)
    {
        FlushRaw();
        Lines.push_back(NamespaceName(Ns) + Show(T));
        Order.push_back(static_cast<int>(Tags.size()));
        Tags.emplace_back(T, Ns);
    }
    void RawLine(const std::string& Name, const std::string& Text)
    {
        Lines.push_back("raw " + Name + " [" + Text + "]");
        Order.push_back(-1 - static_cast<int>(StyleTexts.size()));
        StyleTexts.push_back(Name == "style" ? Text : std::string());
    }
    void FlushRaw()
    {
        if (!FCollecting)
            return;
        FCollecting = false;
        RawLine(FRawName, FRaw);
    }
    // The SVG style element's text goes once it is closed.
    void CloseTo(std::size_t Size)
    {
        FOpen.resize(Size);
        if (FStyleAt != NoStyle && FStyleAt >= Size) {
            RawLine("style", FStyle);
            FStyle.clear();
            FStyleAt = NoStyle;
        }
    }
    std::size_t ForeignBelow() const
    {
        std::size_t Size = FOpen.size();
        while (Size > 0 && FOpen[Size - 1].Kind == kForeign)
            --Size;
        return Size;
    }

    void Push(const fuzzref::TTag& T, bool Svg)
    {
        TOpen O {T.Name, kForeign, Svg, false};
        if (Svg && In(T.Name, {"foreignobject", "desc", "title"}))
            O.Kind = kPoint;
        if (!Svg && In(T.Name, {"mi", "mo", "mn", "ms", "mtext"}))
            O.Kind = kMathText;
        if (Svg && T.Name == "style") {
            if (FStyleAt != NoStyle)
                RawLine("style", FStyle);
            FStyle.clear();
            FStyleAt = FOpen.size();
        }
        if (!Svg && T.Name == "annotation-xml") {
            O.Annotation = true;
            for (const auto& [N, V] : T.Attributes)
                if (N == "encoding"
                    && (LowerAscii(V) == "text/html" || LowerAscii(V) == "application/xhtml+xml"))
                    O.Kind = kPoint;
        }
        FOpen.push_back(O);
    }

    THTMLState Html(const fuzzref::TTag& T)
    {
        if (T.Name == "svg" || T.Name == "math") {
            Record(T, T.Name == "svg" ? TNamespace::SVG : TNamespace::MathML);
            if (!T.SelfClosing)
                Push(T, T.Name == "svg");
            return THTMLState::Data;
        }
        Record(T, TNamespace::HTML);
        // Inside an integration point, these close a p element in button scope.
        if (!FOpen.empty()
            && In(T.Name,
                {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div",
                    "dl", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5",
                    "h6", "header", "hgroup", "hr", "listing", "main", "menu", "nav", "ol", "p", "plaintext",
                    "pre", "search", "section", "summary", "table", "ul", "xmp"})) {
            for (std::size_t I = FOpen.size(); I-- > 0 && FOpen[I].Kind == kHtml;) {
                if (FOpen[I].Name == "p") {
                    CloseTo(I);
                    break;
                }
                if (In(FOpen[I].Name,
                        {"applet", "button", "caption", "html", "marquee", "object", "table", "td",
                            "template", "th"}))
                    break;
            }
        }
        THTMLState S = THTMLState::Data;
        if (In(T.Name, {"title", "textarea"}))
            S = THTMLState::RCDATA;
        else if (In(T.Name, {"style", "xmp", "iframe", "noembed", "noframes"}))
            S = THTMLState::RAWTEXT;
        else if (T.Name == "script")
            S = THTMLState::ScriptData;
        else if (T.Name == "plaintext")
            S = THTMLState::PLAINTEXT;
        // The text of RCDATA, RAWTEXT and script elements ends with their end tag, which
        // closes them and nothing else.
        FTextMode = S != THTMLState::Data && S != THTMLState::PLAINTEXT;
        if (S == THTMLState::RAWTEXT) {
            FCollecting = true;
            FRaw.clear();
            FRawName = T.Name;
        }
        if (S == THTMLState::Data && !FOpen.empty()
            && !In(T.Name,
                {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
                    "input", "keygen", "link", "meta", "param", "source", "track", "wbr"}))
            FOpen.push_back({T.Name, kHtml, false, false});
        return S;
    }

    THTMLState StartTag(const fuzzref::TTag& T)
    {
        if (!FTree) {
            Record(T, TNamespace::HTML);
            return THTMLState::Data;
        }
        if (FOpen.empty())
            return Html(T);
        const TOpen Cur = FOpen.back();
        bool AsHtml = Cur.Kind == kHtml || Cur.Kind == kPoint
            || (Cur.Kind == kMathText && T.Name != "mglyph" && T.Name != "malignmark")
            || (Cur.Annotation && T.Name == "svg");
        const bool Out
            = In(T.Name,
                  {"b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em",
                      "embed", "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing",
                      "menu", "meta", "nobr", "ol", "p", "pre", "ruby", "s", "small", "span", "strong",
                      "strike", "sub", "sup", "table", "tt", "u", "ul", "var"})
            || (T.Name == "font" && (Has(T, "color") || Has(T, "face") || Has(T, "size")));
        if (!AsHtml && Out) {
            CloseTo(ForeignBelow());
            AsHtml = true;
        }
        if (AsHtml)
            return Html(T);
        Record(T, Cur.Svg ? TNamespace::SVG : TNamespace::MathML);
        if (!T.SelfClosing)
            Push(T, Cur.Svg);
        return THTMLState::Data;
    }

    void EndTag(const std::string& N)
    {
        FlushRaw();
        if (FTextMode) {
            FTextMode = false;
            return;
        }
        if (!FTree || FOpen.empty())
            return;
        if (FOpen.back().Kind != kHtml) {
            if (N == "br" || N == "p") {
                CloseTo(ForeignBelow());
                return;
            }
            for (std::size_t I = FOpen.size(); I-- > 0;) {
                if (FOpen[I].Kind == kHtml)
                    break;
                if (FOpen[I].Name == N) {
                    CloseTo(I);
                    return;
                }
            }
        }
        for (std::size_t I = FOpen.size(); I-- > 0;) {
            if (FOpen[I].Kind == kHtml) {
                if (FOpen[I].Name == N) {
                    CloseTo(I);
                    return;
                }
            } else if (FOpen[I].Kind != kForeign || FOpen[I].Annotation) {
                return;
            }
        }
        // The end tag of an element outside that holds svg or math closes them.
        const bool Custom = N.find('-') != std::string::npos && N[0] >= 'a' && N[0] <= 'z'
            && !In(N,
                {"annotation-xml", "color-profile", "font-face", "font-face-src", "font-face-uri",
                    "font-face-format", "font-face-name", "missing-glyph"});
        if (Custom
            || In(N,
                {"a", "abbr", "address", "article", "aside", "audio", "b", "bdi", "bdo", "big", "blockquote",
                    "button", "canvas", "caption", "center", "cite", "code", "data", "dd", "del", "details",
                    "dfn", "dialog", "dir", "div", "dl", "dt", "em", "fieldset", "figcaption", "figure",
                    "font", "footer", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "i", "ins",
                    "kbd", "label", "legend", "li", "main", "map", "mark", "menu", "nav", "nobr", "noscript",
                    "object", "ol", "optgroup", "option", "output", "picture", "pre", "q", "rb", "rp", "rt",
                    "rtc", "ruby", "s", "samp", "search", "section", "select", "slot", "small", "span",
                    "strike", "strong", "sub", "summary", "sup", "table", "tbody", "td", "template", "tfoot",
                    "th", "thead", "time", "tr", "tt", "u", "ul", "var", "video"}))
            CloseTo(0);
    }

    bool FTree;
    std::vector<TOpen> FOpen;
    bool FCollecting = false;
    bool FTextMode = false;
    std::string FRaw, FRawName;
    static constexpr std::size_t NoStyle = static_cast<std::size_t>(-1);
    std::size_t FStyleAt = NoStyle; // the SVG style element open
    std::string FStyle;
};

std::string Upper(std::string S)
{
    for (char& C : S)
        if (C >= 'a' && C <= 'z')
            C = static_cast<char>(C - 32);
    return S;
}

bool IsWs(char C)
{
    return C == '\t' || C == '\n' || C == '\f' || C == '\r' || C == ' ';
}

std::string Strip(std::string S)
{
    while (!S.empty() && IsWs(S.back()))
        S.pop_back();
    std::size_t I = 0;
    while (I < S.size() && IsWs(S[I]))
        ++I;
    return S.substr(I);
}

struct TValues final : detail::TValueSink {
    std::vector<std::string>* Out;
    void Value(std::string_view V) override { Out->push_back(std::string(V)); }
};

// The reading step by step: the reference's tags through the link table, then resolved.
std::vector<std::string> StepByStep(const TReferenceBuilder& R, const std::string& DefaultURL)
{
    std::vector<std::pair<std::string, std::string>> Found; // label, stripped value
    std::optional<std::string> BaseHref;
    auto Add = [&](const std::string& Lab, const std::string& V) {
        const std::string S = Strip(V);
        if (!S.empty())
            Found.emplace_back(Lab, S);
    };
    auto AddAll = [&](const std::string& Lab, const std::vector<std::string>& Vs) {
        for (const std::string& V : Vs)
            Add(Lab, V);
    };
    for (int O : R.Order) {
        if (O < 0) {
            std::vector<std::string> Vs;
            TValues Sink;
            Sink.Out = &Vs;
            detail::CSSURLs(R.StyleTexts[static_cast<std::size_t>(-1 - O)], Sink);
            AddAll("STYLE URL", Vs);
            continue;
        }
        const auto& [T, Ns] = R.Tags[static_cast<std::size_t>(O)];
        if (Ns != TNamespace::HTML) {
            // The CSS of the style attribute; on SVG a, image, use, script and feImage the
            // href, or xlink:href without one, unless it points inside the page.
            const bool Fetches = Ns == TNamespace::SVG
                && (T.Name == "a" || T.Name == "image" || T.Name == "use" || T.Name == "script"
                    || T.Name == "feimage");
            const std::string* Reference = nullptr;
            for (const auto& [N, V] : T.Attributes)
                if (Fetches && (N == "href" || (N == "xlink:href" && !Reference)))
                    Reference = &V;
            for (const auto& [N, V] : T.Attributes) {
                if (N == "style") {
                    std::vector<std::string> Vs;
                    TValues Sink;
                    Sink.Out = &Vs;
                    detail::CSSURLs(V, Sink);
                    AddAll("STYLE URL", Vs);
                } else if (&V == Reference && Strip(V).rfind('#', 0) != 0) {
                    Add(Upper(T.Name) + " HREF", V);
                }
            }
            continue;
        }
        const std::string Name = T.Name == "image" ? "img" : T.Name;
        if (Name == "base" && !BaseHref)
            for (const auto& [N, V] : T.Attributes)
                if (N == "href")
                    BaseHref = Strip(V);
        bool Refresh = false;
        for (const auto& [N, V] : T.Attributes)
            if (N == "http-equiv")
                Refresh = Upper(V) == "REFRESH";
        for (const auto& [N, V] : T.Attributes) {
            std::vector<std::string> Vs;
            TValues Sink;
            Sink.Out = &Vs;
            if (N == "style") {
                detail::CSSURLs(V, Sink);
                AddAll("STYLE URL", Vs);
                continue;
            }
            if (Name == "meta") {
                std::string_view URL;
                if (N == "content" && Refresh && detail::RefreshURL(V, URL))
                    Add("META REFRESH", std::string(URL));
                continue;
            }
            const std::string Lab = Upper(Name) + " " + Upper(N);
            // The labels of SVG references are not those of HTML elements.
            if (Lab == "STYLE URL" || Lab == "USE HREF" || Lab == "SCRIPT HREF" || Lab == "FEIMAGE HREF"
                || !TWebLinkfold::IsTableLabel(Lab))
                continue;
            if (N.size() >= 6 && N.compare(N.size() - 6, 6, "srcset") == 0) {
                detail::SrcsetURLs(V, Sink);
                AddAll(Lab, Vs);
            } else {
                Add(Lab, V);
            }
        }
    }
    std::optional<TWebURL> Default;
    if (!DefaultURL.empty())
        Default = ParseWebURL(DefaultURL);
    const TWebURL* Base = Default ? &*Default : nullptr;
    std::optional<TWebURL> PageBase;
    if (BaseHref && (PageBase = ParseWebURL(*BaseHref, Base)))
        Base = &*PageBase;
    std::vector<std::string> Lines;
    for (const auto& [Lab, V] : Found) {
        if (auto U = ParseWebURL(V, Base)) {
            Lines.push_back(Lab + " " + std::string(U->HrefWithoutFragment()));
        } else {
            const std::string Cut = V.substr(0, V.find('#'));
            if (!Cut.empty())
                Lines.push_back(Lab + " " + Cut);
        }
    }
    return Lines;
}

struct TLines final : TWebLinkSink {
    std::vector<std::string> Lines;
    void Found(std::string_view L, std::string_view U) override
    {
        Lines.push_back(std::string(L) + " " + std::string(U));
    }
};

// Batches as lines, in the order of their numbers.
struct TBatchLines final : TWebLinkBatchSink {
    std::vector<TWebReportBatch> Taken;
    void Batches(std::size_t Count) override { Taken.resize(Count); }
    void Found(std::size_t Index, TWebReportBatch&& Batch) override { Taken.at(Index) = std::move(Batch); }
    std::vector<TPageBlock> Kept;
    void Keep(TPageBlock&& Memory) override { Kept.push_back(std::move(Memory)); }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> R;
        for (const TWebReportBatch& B : Taken) {
            std::size_t Start = 0;
            for (std::size_t J = 0; J < B.Ends.size(); ++J) {
                R.push_back(TWebLinkfold::TableLabels().at(B.Labels.at(J)) + " "
                    + std::string(B.Texts().substr(Start, B.Ends[J] - Start)));
                Start = B.Ends[J];
            }
        }
        return R;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size == 0)
        return 0;
    const std::uint8_t Flags = Data[0];
    const std::string_view Bytes(reinterpret_cast<const char*>(Data) + 1, Size - 1);
    static const THTMLState States[] = {THTMLState::Data, THTMLState::RCDATA, THTMLState::RAWTEXT,
        THTMLState::ScriptData, THTMLState::PLAINTEXT, THTMLState::CDATA, THTMLState::Data, THTMLState::Data};
    static const char* const Lasts[] = {"", "title", "style", "script", "xmp", "a", "textarea", "plaintext"};
    const TDecodedText Decoded = DecodeHTML(Bytes);
    const std::string_view Text = Decoded.Text;

    // Bare, in the state chosen.
    {
        detail::THTMLTokenizerOptions Options;
        Options.TreeBuilder = false;
        Options.State = States[Flags & 7];
        Options.LastStartTag = Lasts[(Flags >> 3) & 7];
        TFastEvents Fast;
        detail::TokenizeHTML(Text, Fast, Options);
        TReferenceBuilder Ref(false);
        fuzzref::TReferenceTokenizer(Text, Ref.Builder, Options.State, std::string(Options.LastStartTag))
            .Run();
        Ref.Finish();
        Expect("bare start tags", Fast.Lines, Ref.Lines);
    }

    // With the tree builder, from the data state.
    TReferenceBuilder Ref(true);
    {
        TFastEvents Fast;
        detail::TokenizeHTML(Text, Fast);
        fuzzref::TReferenceTokenizer(Text, Ref.Builder, THTMLState::Data, "").Run();
        Ref.Finish();
        Expect("tree-builder events", Fast.Lines, Ref.Lines);
    }

    // The reader: events, sink and the step-by-step reading.
    const std::string DefaultURL = (Flags & 64) ? "http://h.example/d/p.html?q#f" : "";
    TWebLinkfold Reader(nullptr);
    Reader.SetDocumentView(Bytes);
    Reader.SetBaseURL(DefaultURL);
    std::vector<std::string> Events;
    Reader.OnStartImport = [&](TObject*) { Events.push_back("start"); };
    Reader.OnImportURL = [&](TObject*, std::string L, std::string U) { Events.push_back(L + " " + U); };
    Reader.OnEndImport = [&](TObject*) { Events.push_back("end"); };
    Reader.ImportAll();
    TLines Sink;
    Reader.ImportAll(Sink);
    std::vector<std::string> Expected = StepByStep(Ref, DefaultURL);
    Expect("sink and step-by-step reports", Sink.Lines, Expected);
    Expected.insert(Expected.begin(), "start");
    Expected.push_back("end");
    Expect("events and step-by-step reports", Events, Expected);

    // Tokenized in tiny pieces on several threads: what one pass reports.
    Expected.erase(Expected.begin());
    Expected.pop_back();
    TWebLinkfold Pieces(nullptr);
    Pieces.SetDocumentView(Bytes);
    Pieces.SetBaseURL(DefaultURL);
    Pieces.SetThreads(3);
    Pieces.SetPartSize(1 + (Bytes.empty() ? 0 : static_cast<unsigned char>(Bytes.back()) % 24));
    TLines Pieced;
    Pieces.ImportAll(Pieced);
    Expect("reports read in pieces", Pieced.Lines, Expected);

    // Decoded in tiny parts on several threads, and read once into batches: the same.
    const std::size_t Part
        = 1 + (Bytes.size() < 2 ? 0 : static_cast<unsigned char>(Bytes[Bytes.size() / 2]) % 40);
    const TDecodedText Parted = DecodeHTML(Bytes, {}, TDecodeSplit {3, Part});
    if (Parted.Text != Text || Parted.Encoding != Decoded.Encoding)
        Mismatch("text decoded in parts", {std::string(Parted.Encoding), std::string(Parted.Text)},
            {std::string(Decoded.Encoding), std::string(Text)});
    TWebLinkfold Batched(nullptr);
    Batched.SetBaseURL(DefaultURL);
    Batched.SetThreads(3);
    Batched.SetPartSize(Part);
    Batched.SetDecodedText(DecodeHTML(Bytes, {}, TDecodeSplit {3, Part}));
    TBatchLines Batches;
    Batched.ImportAndDiscard(Batches);
    Expect("reports in batches", Batches.Lines(), Expected);

    // Read once into batches from the bytes, each value completed where it is found (as its
    // bytes stand where they can be): the same.
    TWebLinkfold Direct(nullptr);
    Direct.SetBaseURL(DefaultURL);
    Direct.SetThreads(3);
    Direct.SetPartSize(Part);
    Direct.SetDocumentView(Bytes);
    TBatchLines DirectBatches;
    Direct.ImportAndDiscard(DirectBatches);
    Expect("reports in batches from the bytes", DirectBatches.Lines(), Expected);
    return 0;
}
