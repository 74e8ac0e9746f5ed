// The link table of the web rules (the elements and attributes that name what a page
// fetches) and the collector that keeps a reading's values as reports, with their texts.
#include "WebLinkCollector.h"

#include "platform/Ascii.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace lf::detail {

namespace {

enum class TValueKind : std::uint8_t { URL, Srcset };

// The attributes the tokenizer hands over, by their ids (THTMLTag::AttributeId).
enum TAttr : std::uint8_t {
    aHref,
    aSrc,
    aSrcset,
    aDataSrc,
    aDataSrcset,
    aPoster,
    aData,
    aAction,
    aFormaction,
    aBackground,
    aContent,
    aHttpEquiv,
    aStyle,
    aXlinkHref,
    aAlt, // the attributes of link texts, handed over only when texts are kept
    aTitle,
    aCount
};

struct TLinkAttribute {
    TAttr Id;
    TLabel Label;
    TValueKind Kind;
};

struct TElement {
    std::string_view Name;
    TLinkAttribute Attributes[4];
    std::uint8_t Count;
};

constexpr TValueKind vURL = TValueKind::URL;
constexpr TValueKind vSet = TValueKind::Srcset;

// The link table: the elements and their attributes that name what a page fetches.
const TElement Elements[] = {
    {"a", {{aHref, lAHref, vURL}}, 1},
    {"area", {{aHref, lAreaHref, vURL}}, 1},
    {"link", {{aHref, lLinkHref, vURL}}, 1},
    {"img",
        {{aSrc, lImgSrc, vURL}, {aSrcset, lImgSrcset, vSet}, {aDataSrc, lImgDataSrc, vURL},
            {aDataSrcset, lImgDataSrcset, vSet}},
        4},
    {"source",
        {{aSrc, lSourceSrc, vURL}, {aSrcset, lSourceSrcset, vSet}, {aDataSrcset, lSourceDataSrcset, vSet}},
        3},
    {"video", {{aSrc, lVideoSrc, vURL}, {aPoster, lVideoPoster, vURL}}, 2},
    {"audio", {{aSrc, lAudioSrc, vURL}}, 1},
    {"track", {{aSrc, lTrackSrc, vURL}}, 1},
    {"iframe", {{aSrc, lIframeSrc, vURL}}, 1},
    {"frame", {{aSrc, lFrameSrc, vURL}}, 1},
    {"embed", {{aSrc, lEmbedSrc, vURL}}, 1},
    {"script", {{aSrc, lScriptSrc, vURL}}, 1},
    {"object", {{aData, lObjectData, vURL}}, 1},
    {"form", {{aAction, lFormAction, vURL}}, 1},
    {"button", {{aFormaction, lButtonFormaction, vURL}}, 1},
    {"input", {{aSrc, lInputSrc, vURL}, {aFormaction, lInputFormaction, vURL}}, 2},
    {"body", {{aBackground, lBodyBackground, vURL}}, 1},
    {"table", {{aBackground, lTableBackground, vURL}}, 1},
    {"td", {{aBackground, lTdBackground, vURL}}, 1},
    {"th", {{aBackground, lThBackground, vURL}}, 1},
};

// The elements of the table by the first letter of their names.
struct TElementIndex {
    const TElement* ByLetter[26][4] = {};
    TElementIndex()
    {
        for (const TElement& E : Elements) {
            const TElement** Slot = ByLetter[E.Name[0] - 'a'];
            while (*Slot)
                ++Slot;
            *Slot = &E;
        }
    }
};
const TElementIndex ElementIndex;

const TElement* FindElement(std::string_view Name) noexcept
{
    if (Name.empty() || Name.size() > 6 || Name[0] < 'a' || Name[0] > 'z')
        return nullptr;
    for (const TElement* E : ElementIndex.ByLetter[Name[0] - 'a']) {
        if (!E)
            break;
        if (E->Name.size() != Name.size())
            continue;
        std::size_t I = 1; // the first letters are the same
        while (I < Name.size() && E->Name[I] == Name[I])
            ++I;
        if (I == Name.size())
            return E;
    }
    return nullptr;
}

std::string_view Strip(std::string_view V) noexcept
{
    while (!V.empty() && IsAsciiWhitespace(V.front()))
        V.remove_prefix(1);
    while (!V.empty() && IsAsciiWhitespace(V.back()))
        V.remove_suffix(1);
    return V;
}

} // namespace

const std::vector<std::string_view>& LinkAttributeNames(bool WithTexts)
{
    // In the order of TAttr.
    static const std::vector<std::string_view> Names {"href", "src", "srcset", "data-src", "data-srcset",
        "poster", "data", "action", "formaction", "background", "content", "http-equiv", "style",
        "xlink:href"};
    static const std::vector<std::string_view> WithTextNames = [] {
        std::vector<std::string_view> All = Names;
        All.insert(All.end(), {"alt", "title"});
        return All;
    }();
    return WithTexts ? WithTextNames : Names;
}

void TLinkCollector::StartTag(const THTMLTag& Tag, TNamespace Ns)
{
    // Foreign elements give no link text: their a elements report their href alone.
    if (!FLinkTexts || Ns != TNamespace::HTML) {
        ReportValues(Tag, Ns);
        return;
    }
    const std::string_view Name = Tag.Name();
    const bool Link = Name == "a";
    if (Link)
        EndLink(); // HTML Standard, 13.2.6.4.7 "in body": an a start tag closes the a open
    else if ((FInLink || FLeading) && (Name == "img" || Name == "image"))
        AppendToLink(AttributeValue(Tag, aAlt)); // an image's alt stands in the text where it is
    const std::size_t From = Reported();
    ReportValues(Tag, Ns);
    const std::size_t To = Reported();
    if (To == From)
        return;
    if (!Link) {
        TagText(Tag, From, To);
        return;
    }
    FInLink = true;
    FLinkFrom = From;
    FLinkTo = To;
    FLinkTitle.assign(AttributeText(Tag, aTitle));
    FLinkText.Clear();
    UpdateTextWanted();
}

void TLinkCollector::ReportValues(const THTMLTag& Tag, TNamespace Ns)
{
    if (Tag.Count() == 0) // nothing to report without attributes
        return;
    if (Ns != TNamespace::HTML) {
        ForeignTag(Tag, Ns == TNamespace::SVG);
        return;
    }
    const std::string_view Name = Tag.Name();
    const TElement* E = FindElement(Name == "image" ? std::string_view("img") : Name);
    if (!E) {
        if (Name == "meta") {
            Meta(Tag);
            return;
        }
        if (Name == "base" && !HasBase) {
            const std::size_t H = Tag.Find("href");
            if (H < Tag.Count()) {
                HasBase = true;
                Base.assign(Strip(Tag.Value(H, FBuffer)));
            }
        }
    }
    const std::size_t N = Tag.Count();
    for (std::size_t I = 0; I < N; ++I) {
        const std::uint8_t Id = Tag.AttributeId(I);
        if (Id == aStyle) {
            if (FEnabled[lStyleURL]) {
                FLabel = lStyleURL;
                CSSURLs(Tag.Value(I, FBuffer), *this);
            }
            continue;
        }
        if (!E)
            continue;
        for (std::uint8_t K = 0; K < E->Count; ++K) {
            const TLinkAttribute& L = E->Attributes[K];
            if (L.Id != Id)
                continue;
            if (!FEnabled[L.Label])
                break;
            FLabel = L.Label;
            if (L.Kind == TValueKind::Srcset)
                SrcsetURLs(Tag.Value(I, FBuffer), *this);
            else
                Value(Tag.Value(I, FBuffer));
            break;
        }
    }
}

// An svg or math element: the CSS of its style attribute, and on the SVG elements that fetch
// what they name, the href (xlink:href when there is none) that is no reference inside the page.
void TLinkCollector::ForeignTag(const THTMLTag& Tag, bool Svg)
{
    static constexpr std::pair<std::string_view, TLabel> Fetching[] = {{"a", lAHref}, {"image", lImageHref},
        {"use", lUseHref}, {"script", lScriptHref}, {"feimage", lFeImageHref}};
    TLabel Label = lCount;
    for (const auto& [Name, L] : Fetching)
        if (Svg && Tag.Name() == Name && FEnabled[L])
            Label = L;
    const std::size_t N = Tag.Count();
    std::size_t Href = N, XlinkHref = N;
    for (std::size_t I = 0; I < N && Label != lCount; ++I) {
        if (Tag.AttributeId(I) == aHref)
            Href = I;
        else if (Tag.AttributeId(I) == aXlinkHref)
            XlinkHref = I;
    }
    const std::size_t Reference = Href < N ? Href : XlinkHref;
    for (std::size_t I = 0; I < N; ++I) {
        if (Tag.AttributeId(I) == aStyle && FEnabled[lStyleURL]) {
            FLabel = lStyleURL;
            CSSURLs(Tag.Value(I, FBuffer), *this);
        } else if (I == Reference) {
            const std::string_view V = Strip(Tag.Value(I, FBuffer));
            FLabel = Label;
            if (V.empty() || V[0] != '#')
                Value(V);
        }
    }
}

void TLinkCollector::RawText(std::string_view TagName, std::string_view Text)
{
    if (TagName == "style" && FEnabled[lStyleURL]) {
        FLabel = lStyleURL;
        CSSURLs(Text, *this);
    }
}

void TLinkCollector::Text(std::string_view Piece)
{
    AppendToLink(Piece);
}

void TLinkCollector::EndTag(std::string_view Name)
{
    if (Name == "a")
        EndLink();
}

void TLinkCollector::TagText(const THTMLTag& Tag, std::size_t From, std::size_t To)
{
    const std::string_view Name = Tag.Name();
    std::string_view Text;
    if (Name == "img" || Name == "image" || Name == "area" || Name == "input")
        Text = AttributeText(Tag, aAlt);
    if (Text.empty())
        Text = AttributeText(Tag, aTitle);
    TLinkTexts& Store = FInLink ? FInnerTexts : TextStore();
    for (std::size_t N = From; N < To; ++N)
        Store.Add(N, Text);
}

void TLinkCollector::AppendToLink(std::string_view Piece)
{
    if (FInLink) {
        FLinkText.Append(Piece);
        if (FLinkText.Full())
            EndLink(); // nothing more goes in
    } else if (FLeading) {
        FLeadText.Append(Piece);
    }
    UpdateTextWanted();
}

void TLinkCollector::EndLink()
{
    FLeading = false;
    if (FInLink) {
        FInLink = false;
        const std::string_view Text = FLinkText.Text().empty() ? FLinkTitle : FLinkText.Text();
        TLinkTexts& Store = TextStore();
        for (std::size_t N = FLinkFrom; N < FLinkTo; ++N)
            Store.Add(N, Text);
        Store.Append(FInnerTexts, 0);
        FInnerTexts.Clear();
    }
    UpdateTextWanted();
}

void TLinkCollector::EndLinks(
    TLinkCollector& First, const std::vector<std::unique_ptr<TLinkCollector>>& Later)
{
    if (!First.FLinkTexts)
        return;
    TLinkCollector* Open = First.FInLink ? &First : nullptr;
    for (const auto& P : Later) {
        if (Open) {
            Open->FLinkText.Append(P->FLeadText);
            // A part that met no a start or end tag leaves the link open for the next.
            if (!P->FLeading || Open->FLinkText.Full()) {
                Open->EndLink();
                Open = nullptr;
            }
        }
        P->FLeading = false;
        P->FLeadText = TLinkText();
        if (P->FInLink)
            Open = P.get();
    }
    if (Open)
        Open->EndLink();
}

std::string_view TLinkCollector::AttributeValue(const THTMLTag& Tag, std::uint8_t Id)
{
    for (std::size_t I = 0; I < Tag.Count(); ++I)
        if (Tag.AttributeId(I) == Id)
            return Tag.Value(I, FBuffer);
    return {};
}

std::string_view TLinkCollector::AttributeText(const THTMLTag& Tag, std::uint8_t Id)
{
    FTagText.Clear();
    FTagText.Append(AttributeValue(Tag, Id));
    return FTagText.Text();
}

void TLinkCollector::Value(std::string_view V)
{
    V = Strip(V);
    if (V.empty() || V.size() > UINT32_MAX)
        return;
    if (FCompleting) {
        Complete(V, FLabel);
        return;
    }
    const auto Length = static_cast<std::uint32_t>(V.size());
    if (V.data() >= FText.data() && V.data() + V.size() <= FText.data() + FText.size()) {
        Push(TReport(static_cast<std::uint64_t>(V.data() - FText.data()), Length, FLabel, false));
    } else {
        Push(TReport(Arena.size(), Length, FLabel, true));
        Arena.append(V);
    }
}

void TLinkCollector::CompleteFromNow(const TWebURL* Base, std::size_t Bytes, bool DropRepeats)
{
    FCompleting = true;
    FBase = Base;
    if (DropRepeats)
        FRecent = std::make_unique<TRecentURLs>();
    Completed.Text.reserve(Bytes / 2);
    Completed.Ends.reserve(Bytes / 64);
    Completed.Labels.reserve(Bytes / 64);
    // Entry[I]: the number of the completed value of report I, when it makes one.
    std::vector<std::size_t> Entry(FLinkTexts ? FCount + 1 : 0);
    for (std::size_t I = 0; I < FCount; ++I) {
        if (FLinkTexts)
            Entry[I] = Completed.Ends.size();
        Complete(ValueOf(At(I)), At(I).Label());
    }
    if (FLinkTexts) {
        Entry[FCount] = Completed.Ends.size();
        auto Renumber = [&Entry](const TLinkTexts& From, TLinkTexts& To) {
            for (std::size_t K = 0; K < From.Count(); ++K)
                if (Entry[From.Of[K] + 1] > Entry[From.Of[K]])
                    To.Add(Entry[From.Of[K]], From.At(K));
        };
        Renumber(LinkTexts, Completed.LinkTexts);
        LinkTexts = TLinkTexts();
        TLinkTexts Inner;
        Renumber(FInnerTexts, Inner);
        FInnerTexts = std::move(Inner);
        FLinkFrom = Entry[FLinkFrom];
        FLinkTo = Entry[FLinkTo];
    }
    FChunks.clear();
    FCount = 0;
    FReach.clear();
    Arena = std::string();
}

bool TLinkCollector::OrderedAcross(
    const TLinkCollector& First, const std::vector<std::unique_ptr<TLinkCollector>>& Later)
{
    bool Ordered = First.FOrdered, InText = First.FInText;
    std::uint64_t Last = First.FLastWhere;
    for (const auto& P : Later) {
        Ordered = Ordered && P->FOrdered;
        if (P->FInText) {
            Ordered = Ordered && (!InText || P->FFirstWhere >= Last);
            InText = true;
            Last = P->FLastWhere;
        }
    }
    return Ordered;
}

void TLinkCollector::Complete(std::string_view V, TLabel Label)
{
    std::string& Out = Completed.Text;
    const std::size_t Start = Out.size();
    if (!AppendWebURL(V, FBase, Out, false))
        Out.append(V.substr(0, V.find('#')));
    if (Out.size() == Start)
        return;
    if (FRecent && FRecent->Find(std::string_view(Out).substr(Start), Start, [&Out](std::uint64_t At) {
            return Out.data() + At;
        }) != TRecentURLs::None) {
        Out.resize(Start);
        return;
    }
    if (Out.size() > UINT32_MAX)
        throw std::length_error("TWebLinkfold: too long a piece");
    Completed.Ends.push_back(static_cast<std::uint32_t>(Out.size()));
    Completed.Labels.push_back(Label);
}

void TLinkCollector::Push(const TReport& R)
{
    if (!R.InArena()) {
        const std::uint64_t Where = R.Where();
        FOrdered = FOrdered && Where >= FLastWhere;
        FLastWhere = Where;
        if (!FInText) {
            FInText = true;
            FFirstWhere = Where;
        }
        const std::size_t Block = FCount / ReachBlock;
        if (Block >= FReach.size())
            FReach.resize(Block + 1);
        TReach& Q = FReach[Block];
        Q.First = std::min(Q.First, Where);
        Q.End = std::max(Q.End, Where + R.Length());
    }
    if ((FCount & (ChunkSize - 1)) == 0)
        FChunks.push_back(NewChunk());
    FChunks.back()[FCount & (ChunkSize - 1)] = R;
    ++FCount;
}

void TLinkCollector::Meta(const THTMLTag& Tag)
{
    const std::size_t N = Tag.Count();
    std::size_t Content = N;
    bool Refresh = false;
    for (std::size_t I = 0; I < N; ++I) {
        if (Tag.AttributeIs(I, "http-equiv"))
            Refresh = SameText(Tag.Value(I, FBuffer), "refresh");
        else if (Tag.AttributeIs(I, "content"))
            Content = I;
    }
    // A style attribute's URLs and the refresh's stand in the order of the tag.
    for (std::size_t I = 0; I < N; ++I) {
        if (I == Content && Refresh && FEnabled[lMetaRefresh]) {
            std::string_view URL;
            if (RefreshURL(Tag.Value(I, FBuffer), URL)) {
                FLabel = lMetaRefresh;
                Value(URL);
            }
        } else if (Tag.AttributeIs(I, "style") && FEnabled[lStyleURL]) {
            FLabel = lStyleURL;
            CSSURLs(Tag.Value(I, FBuffer), *this);
        }
    }
}

} // namespace lf::detail
