// What one reading of a page, or of a part of it, finds: the values of the link table's
// attributes as reports in document order, the first BASE's href, and when asked, the
// link's text of each report. The tokenizer hands its start tags to a collector;
// WebLinkfold.cpp hands the reports on.
#pragma once

#include "HTMLTokenizer.h"
#include "LinkText.h"
#include "RecentURLs.h"
#include "WebLinkRules.h"
#include "WebLinkfold.h"
#include "WebURL.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lf::detail {

// The labels, in the order of TWebLinkfold::TableLabels().
enum TLabel : std::uint8_t {
    lAHref,
    lAreaHref,
    lLinkHref,
    lImgSrc,
    lImgSrcset,
    lImgDataSrc,
    lImgDataSrcset,
    lSourceSrc,
    lSourceSrcset,
    lSourceDataSrcset,
    lVideoSrc,
    lVideoPoster,
    lAudioSrc,
    lTrackSrc,
    lIframeSrc,
    lFrameSrc,
    lEmbedSrc,
    lScriptSrc,
    lObjectData,
    lFormAction,
    lButtonFormaction,
    lInputSrc,
    lInputFormaction,
    lBodyBackground,
    lTableBackground,
    lTdBackground,
    lThBackground,
    lMetaRefresh,
    lStyleURL,
    lImageHref,
    lUseHref,
    lScriptHref,
    lFeImageHref,
    lCount
};

// The attribute names the tokenizer is to hand over (THTMLTokenizerOptions::Attributes), so
// that the collector knows them by their ids; WithTexts, also those that hold link texts.
const std::vector<std::string_view>& LinkAttributeNames(bool WithTexts = false);

// One reading's values, kept as offsets into the text or into an arena of their own, and the
// first BASE's href.
class TLinkCollector final : public THTMLTokenSink, public TValueSink {
public:
    // A value: where it stands in the text, or in the arena, and how long it is. Kept in 12
    // bytes, since a dense page has millions; the offset has 40 bits, split in two.
    class TReport {
    public:
        static constexpr std::uint64_t MaxWhere = (std::uint64_t(1) << 40) - 1;
        TReport() = default;
        // Throws length_error when Where is beyond MaxWhere.
        TReport(std::uint64_t Where, std::uint32_t Length, TLabel Label, bool InArena)
            : FWhereLow(static_cast<std::uint32_t>(Where))
            , FLength(Length)
            , FWhereHigh(static_cast<std::uint8_t>(Where >> 32))
            , FLabel(Label)
            , FInArena(InArena)
        {
            if (Where > MaxWhere)
                throw std::length_error("TWebLinkfold: too long a text");
        }
        // The offset into the text, or into the arena when InArena.
        std::uint64_t Where() const noexcept { return std::uint64_t(FWhereHigh) << 32 | FWhereLow; }
        std::uint32_t Length() const noexcept { return FLength; }
        TLabel Label() const noexcept { return FLabel; }
        bool InArena() const noexcept { return FInArena; }

    private:
        std::uint32_t FWhereLow;
        std::uint32_t FLength;
        std::uint8_t FWhereHigh;
        TLabel FLabel;
        bool FInArena;
    };
    static_assert(sizeof(TReport) == 12, "a report is to stay 12 bytes");

    // Enabled: which labels to report; it outlives the collector. With KeepTexts, each
    // report's link text is kept; AfterCut: the text is a part that starts where another
    // part ends, which may have left a link open (see EndLinks).
    TLinkCollector(
        std::string_view Text, const bool (&Enabled)[lCount], bool KeepTexts = false, bool AfterCut = false)
        : FText(Text)
        , FEnabled(Enabled)
        , FLinkTexts(KeepTexts)
        , FLeading(KeepTexts && AfterCut)
    {
        TextWanted = FLeading;
    }

    std::string Arena;
    bool HasBase = false;
    std::string Base;

    std::string_view ValueOf(const TReport& R) const noexcept
    {
        return std::string_view(R.InArena() ? std::string_view(Arena) : FText).substr(R.Where(), R.Length());
    }

    void StartTag(const THTMLTag& Tag, TNamespace Ns) override;
    void RawText(std::string_view TagName, std::string_view Text) override;
    void Text(std::string_view Piece) override;
    void EndTag(std::string_view Name) override;
    // A value found under FLabel.
    void Value(std::string_view V) override;

    // From now on each value is completed against Base as it is found, into Completed, while
    // it is still in the cache, instead of being kept as a report; the reports kept so far
    // are completed first. Bytes: about how much text is still to be read. With DropRepeats,
    // a URL that repeats one of a little before is left out.
    void CompleteFromNow(const TWebURL* Base, std::size_t Bytes, bool DropRepeats);
    TWebReportBatch Completed; // what the values completed to, as they came

    // With link texts: the text of each report that has one, by its number among the
    // reports (among Completed's values from CompleteFromNow on, in Completed.LinkTexts).
    TLinkTexts LinkTexts;
    // Ends the links of a reading after its parts are read: a link left open at the end of
    // a part goes on with the text at the start of the next, and one open at the end of the
    // text ends there. An a element ends at its end tag or at the next a start tag.
    static void EndLinks(TLinkCollector& First, const std::vector<std::unique_ptr<TLinkCollector>>& Later);

    // Whether the values in the text of First and the parts after it stand in the order of
    // their reports.
    static bool OrderedAcross(
        const TLinkCollector& First, const std::vector<std::unique_ptr<TLinkCollector>>& Later);

    // Where the values in the text of each block of ReachBlock reports begin and end: the
    // first one's offset and the end of the last (First > End when there are none).
    static constexpr std::size_t ReachBlock = std::size_t(1) << 12;
    struct TReach {
        std::uint64_t First = UINT64_MAX;
        std::uint64_t End = 0;
    };
    TReach Reach(std::size_t Block) const noexcept
    {
        return Block < FReach.size() ? FReach[Block] : TReach();
    }

    // The reports, in chunks that never move, so that a great many cost no copying.
    std::size_t Count() const noexcept { return FCount; }
    const TReport& At(std::size_t I) const noexcept { return FChunks[I >> ChunkBits][I & (ChunkSize - 1)]; }
    // Whether the values in the text stand in the order of the reports.
    bool Ordered() const noexcept { return FOrdered; }

private:
    static constexpr unsigned ChunkBits = 14;
    static constexpr std::size_t ChunkSize = std::size_t(1) << ChunkBits;
    // Not zeroed: the pages of a chunk are touched only as its reports are written.
    static std::unique_ptr<TReport[]> NewChunk()
    {
        return std::unique_ptr<TReport[]>(new TReport[ChunkSize]);
    }

    // What a value reports: the URL it completes to, or when it does not parse, the value
    // as it stands without its fragment; nothing when that is empty.
    void Complete(std::string_view V, TLabel Label);
    void Push(const TReport& R);
    void Meta(const THTMLTag& Tag);
    void ReportValues(const THTMLTag& Tag, TNamespace Ns);

    // The link texts. Reported: the number of the next report (or completed value).
    std::size_t Reported() const noexcept { return FCompleting ? Completed.Ends.size() : FCount; }
    TLinkTexts& TextStore() noexcept { return FCompleting ? Completed.LinkTexts : LinkTexts; }
    // The text that a tag's reports From to To - 1, of an element other than a, have.
    void TagText(const THTMLTag& Tag, std::size_t From, std::size_t To);
    void AppendToLink(std::string_view Piece);
    void EndLink();
    void UpdateTextWanted() noexcept
    {
        TextWanted = (FInLink && !FLinkText.Full()) || (FLeading && !FLeadText.Full());
    }
    // Attribute Id's value, empty when the tag has none; as a link text, in FTagText.
    std::string_view AttributeValue(const THTMLTag& Tag, std::uint8_t Id);
    std::string_view AttributeText(const THTMLTag& Tag, std::uint8_t Id);
    void ForeignTag(const THTMLTag& Tag, bool Svg);

    std::string_view FText;
    const bool (&FEnabled)[lCount];
    std::vector<std::unique_ptr<TReport[]>> FChunks;
    std::size_t FCount = 0;
    bool FOrdered = true;
    bool FInText = false; // whether a value lies in the text
    std::uint64_t FFirstWhere = 0; // of the first and last values in the text
    std::uint64_t FLastWhere = 0;
    std::string FBuffer;
    TLabel FLabel = lAHref;
    std::vector<TReach> FReach;
    bool FCompleting = false;
    const TWebURL* FBase = nullptr;
    std::unique_ptr<TRecentURLs> FRecent; // when repeats are left out

    const bool FLinkTexts;
    bool FLeading; // the text before the part's first a start or end tag is read into FLeadText
    TLinkText FLeadText;
    bool FInLink = false; // an a element with reports From to To - 1 is open
    std::size_t FLinkFrom = 0, FLinkTo = 0;
    TLinkText FLinkText;
    std::string FLinkTitle; // its title, for a link without text
    TLinkTexts FInnerTexts; // the texts of the reports within it, kept until its own
    TLinkText FTagText;
};

} // namespace lf::detail
