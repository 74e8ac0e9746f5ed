#include "Linkfold.h"

#include "HTMLPars.h"
#include "ImportPass.h"
#include "LinkIndex.h"
#include "platform/Threads.h"

#include <exception>
#include <typeinfo>

namespace lf {

// ---- SplitURL

bool NamesHost(std::string_view Host) noexcept
{
    const std::size_t Sep = Host.find("://");
    return !Host.empty() && !(Sep != std::string_view::npos && Sep + 3 == Host.size());
}

TURLSplit SplitURLLengths(std::string_view URL) noexcept
{
    TURLSplit R;
    std::size_t Rest = 0; // where the directory part may begin
    const std::size_t Scheme = URL.find("://");
    if (Scheme != std::string_view::npos) {
        const std::size_t Slash = URL.find('/', Scheme + 3);
        if (Slash == std::string_view::npos) {
            R.HostLen = URL.size();
            return R;
        }
        R.HostLen = Slash;
        Rest = Slash;
    }
    const std::size_t LastSlash = URL.rfind('/');
    const std::size_t Tail = (LastSlash == std::string_view::npos || LastSlash < Rest) ? Rest : LastSlash + 1;
    if (URL.find('.', Tail) != std::string_view::npos)
        R.DirLen = Tail - Rest;
    else
        R.DirLen = URL.size() - Rest;
    return R;
}

void SplitURL(std::string_view URL, std::string& Host, std::string& Dir, std::string& FileName)
{
    const TURLSplit S = SplitURLLengths(URL);
    Host.assign(URL.substr(0, S.HostLen));
    Dir.assign(URL.substr(S.HostLen, S.DirLen));
    FileName.assign(URL.substr(S.HostLen + S.DirLen));
}

// ---- one pass, read by the scanner

namespace detail {

std::vector<std::string> LabelWords(const std::string& Lab)
{
    std::vector<std::string> Words;
    TStringStream Stream(Lab);
    THTMLParser Parser(Stream);
    while (Parser.Token() != toEOF) {
        Words.push_back(Parser.TokenString());
        Parser.NextToken();
    }
    return Words;
}

namespace {

class TScannerSource {
public:
    TScannerSource(THTMLParser& P, const std::vector<std::string>& Words)
        : FP(P)
        , FWords(Words)
    {
    }
    void Next() { FP.NextToken(); }
    bool AtEnd() const noexcept { return FP.Token() == toEOF; }
    bool Is(char C) const noexcept { return FP.Token() == static_cast<unsigned char>(C); }
    bool IsBase() const { return SameText(FP.TokenString(), "BASE"); }
    bool IsHref() const { return SameText(FP.TokenString(), "HREF"); }
    bool IsWord(std::size_t K) const { return SameText(FP.TokenString(), FWords[K]); }
    std::string_view ReadValue()
    {
        FP.NextToken();
        if (FP.Token() != '"') {
            FValue = FP.TokenString();
            return FValue;
        }
        FValue.clear();
        for (;;) {
            FP.NextToken();
            if (FP.Token() == '"' || FP.Token() == '>' || FP.Token() == toEOF)
                break;
            FValue += FP.TokenString();
        }
        return FValue;
    }
    static bool ValueLasts() noexcept { return false; }

private:
    THTMLParser& FP;
    const std::vector<std::string>& FWords;
    std::string FValue;
};

// Hands each value found to the importer under the label as the table writes it.
class TImporterReport final : public TPassReport {
public:
    TImporterReport(TLinkfold& Owner, const std::vector<std::string>& Words)
        : FOwner(Owner)
    {
        for (std::size_t I = 0; I < Words.size(); ++I)
            FLabels.push_back(I == 0 ? Words[0] : Words[0] + " " + Words[I]);
    }
    void Found(const std::string& BaseHref, std::size_t WordIndex, std::string_view Value, bool) override
    {
        FValue.assign(Value);
        FOwner.DoImportURL(BaseHref, FLabels[WordIndex], FValue);
    }
    const std::string& Label(std::size_t WordIndex) const { return FLabels[WordIndex]; }

private:
    TLinkfold& FOwner;
    std::vector<std::string> FLabels;
    std::string FValue;
};

} // namespace
} // namespace detail

// ---- TLinkfold

TLinkfold::TLinkfold(TComponent* AOwner)
    : TComponent(AOwner)
    , FLabels(DefaultLabels())
{
}

TLinkfold::~TLinkfold() = default;

TStringList TLinkfold::DefaultLabels()
{
    return {
        "A HREF",
        "AREA HREF",
        "BGSOUND SRC",
        "BODY BACKGROUND",
        "EMBED SRC",
        "FORM TARGET",
        "FRAME SRC",
        "IFRAME SRC",
        "IMG SRC",
        "INPUT SRC",
        "ISINDEX ACTION",
        "LINK HREF",
        "META URL",
        "OBJECT CLASSID CODEBASE DATA NAME USEMAP",
        "SCRIPT SRC",
        "TD BACKGROUND",
        "TH BACKGROUND",
    };
}

void TLinkfold::DoStartImport()
{
    if (OnStartImport)
        OnStartImport(this);
}

void TLinkfold::DoEndImport()
{
    if (OnEndImport)
        OnEndImport(this);
}

bool TLinkfold::CompleteURL(
    const std::string& BaseHref, const std::string& BaseURL, const std::string& URL, std::string& Completed)
{
    Completed.clear();
    if (URL.find("://") == std::string::npos) {
        std::string_view Prefix = BaseHref.empty() ? BaseURL : BaseHref;
        if (!Prefix.empty()) {
            if (URL.empty())
                return false; // an empty value names nothing to fetch
            const bool PrefixSlash = Prefix.back() == '/';
            const bool URLSlash = URL.front() == '/';
            if (PrefixSlash && URLSlash)
                Prefix.remove_suffix(1);
            Completed.reserve(Prefix.size() + 1 + URL.size());
            Completed.append(Prefix);
            if (!PrefixSlash && !URLSlash)
                Completed.push_back('/');
        }
    }
    Completed.append(URL);
    return true;
}

void TLinkfold::DoImportURL(const std::string& BaseHref, const std::string& Lab, const std::string& URL)
{
    if (!OnImportURL)
        return;
    std::string Completed;
    if (CompleteURL(BaseHref, FBaseURL, URL, Completed))
        OnImportURL(this, Lab, std::move(Completed));
}

void TLinkfold::ScanLabel(const std::string& Lab)
{
    const std::vector<std::string> Words = detail::LabelWords(Lab);
    TStringStream Stream(FHTML.Text());
    THTMLParser Parser(Stream);
    detail::TScannerSource Source(Parser, Words);
    detail::TImporterReport Report(*this, Words);
    detail::TPassLogic<detail::TScannerSource>(Source, Words.size(), Report).Run();
}

void TLinkfold::ScanLabelIndexed(const std::string& Lab, const detail::TLinkIndex& Index)
{
    const std::vector<std::string> Words = detail::LabelWords(Lab);
    std::vector<std::uint8_t> Classes;
    Classes.reserve(Words.size());
    for (const std::string& W : Words) {
        const auto C = Index.ClassOfWord(W);
        if (!C) {
            ScanLabel(Lab);
            return;
        }
        Classes.push_back(*C);
    }
    detail::TImporterReport Report(*this, Words);
    Index.RunPass(Classes, Report);
}

void TLinkfold::ImportLabel(const std::string& Lab)
{
    DoStartImport();
    ScanLabel(Lab);
    DoEndImport();
}

namespace {

// What one pass found, kept to be reported later: values that stand in the document
// as they are point into it, the others are kept in the pass's own text.
struct TPassAhead final : detail::TPassReport {
    struct TFound {
        std::size_t Where; // the value's first byte in the document, or its offset in Text
        std::uint32_t BaseHref; // into BaseHrefs
        std::uint32_t WordIndex;
        std::uint32_t Length;
        bool Lasting;
    };
    std::vector<std::string> Words;
    std::vector<std::string> BaseHrefs {std::string()};
    std::vector<TFound> Values;
    std::vector<std::string> Completed; // the URLs as DoImportURL would hand them on
    std::vector<bool> Reported; // and whether it would
    std::string Text;
    std::exception_ptr Error;
    bool Unindexed = false; // a word the index does not know: read this pass the slow way

    void Found(
        const std::string& BaseHref, std::size_t WordIndex, std::string_view Value, bool Lasting) override
    {
        if (BaseHref != BaseHrefs.back())
            BaseHrefs.push_back(BaseHref);
        TFound F {0, static_cast<std::uint32_t>(BaseHrefs.size() - 1), static_cast<std::uint32_t>(WordIndex),
            static_cast<std::uint32_t>(Value.size()), Lasting && Value.size() <= UINT32_MAX};
        if (F.Lasting)
            F.Where = reinterpret_cast<std::size_t>(Value.data());
        else {
            F.Where = Text.size();
            Text.append(Value);
        }
        Values.push_back(F);
    }
    std::string_view ValueOf(const TFound& F) const
    {
        if (F.Lasting)
            return std::string_view(reinterpret_cast<const char*>(F.Where), F.Length);
        return std::string_view(Text).substr(F.Where, F.Length);
    }
};

} // namespace

std::size_t TLinkfold::ImportAhead(std::unique_ptr<detail::TLinkIndex> Index, std::size_t Count)
{
    std::vector<std::string> Labs(Count);
    for (std::size_t I = 0; I < Count; ++I)
        Labs[I] = std::string(FLabels[I]);
    std::vector<TPassAhead> Passes(Count);
    // With DoImportURL as this class has it, the URLs are completed on the threads too,
    // against the base of now; they are handed on as they are while the base stays so.
    const bool Complete = typeid(*this) == typeid(TLinkfold) && OnImportURL;
    const std::string BaseURL = FBaseURL;
    const std::uint64_t BaseURLChange = FBaseURLChange;
    RunParallel(Count, FThreads, [&](std::size_t I) {
        TPassAhead& P = Passes[I];
        try {
            P.Words = detail::LabelWords(Labs[I]);
            std::vector<std::uint8_t> Classes;
            for (const std::string& W : P.Words) {
                const auto C = Index->ClassOfWord(W);
                if (!C) {
                    P.Unindexed = true;
                    return;
                }
                Classes.push_back(*C);
            }
            Index->RunPass(Classes, P);
        } catch (...) {
            P.Error = std::current_exception();
        }
    });
    // The values found point into the document, which the lists keep alive: the
    // index itself is no longer needed.
    const TStringList Document = FHTML;
    const std::uint64_t HTMLChange = FHTML.ChangeCount(), LabelsChange = FLabels.ChangeCount();
    Index.reset();
    if (Complete)
        RunParallel(Count, FThreads, [&](std::size_t I) {
            TPassAhead& P = Passes[I];
            P.Completed.resize(P.Values.size());
            P.Reported.resize(P.Values.size());
            std::string Value;
            for (std::size_t V = 0; V < P.Values.size(); ++V) {
                Value.assign(P.ValueOf(P.Values[V]));
                P.Reported[V]
                    = CompleteURL(P.BaseHrefs[P.Values[V].BaseHref], BaseURL, Value, P.Completed[V]);
            }
        });
    for (std::size_t I = 0; I < Count; ++I) {
        TPassAhead& P = Passes[I];
        if (P.Unindexed)
            ScanLabel(Labs[I]);
        else {
            detail::TImporterReport Report(*this, P.Words);
            for (std::size_t V = 0; V < P.Values.size(); ++V) {
                const TPassAhead::TFound& F = P.Values[V];
                if (Complete && FBaseURLChange == BaseURLChange && OnImportURL) {
                    if (P.Reported[V]) // what DoImportURL would do
                        OnImportURL(this, Report.Label(F.WordIndex), std::move(P.Completed[V]));
                } else
                    Report.Found(P.BaseHrefs[F.BaseHref], F.WordIndex, P.ValueOf(F), true);
            }
            if (P.Error)
                std::rethrow_exception(P.Error);
        }
        P = TPassAhead();
        if (FHTML.ChangeCount() != HTMLChange || FLabels.ChangeCount() != LabelsChange)
            return I + 1;
    }
    return Count;
}

void TLinkfold::ImportAll()
{
    DoStartImport();
    const std::size_t Count = FLabels.Count();
    std::unique_ptr<detail::TLinkIndex> Index;
    bool Indexable = true;
    std::size_t I = 0;
    if (FThreads > 1 && Count > 1) {
        Index = detail::TLinkIndex::Build(FHTML, FLabels, FThreads);
        Indexable = Index != nullptr;
        if (Index)
            I = ImportAhead(std::move(Index), Count);
    }
    for (; I < Count; ++I) {
        const std::string Lab(FLabels.Strings(static_cast<std::int64_t>(I)));
        // A handler that changed the document or the labels gets passes over the new ones.
        if (Index && Index->Stale(FHTML, FLabels)) {
            Index.reset();
            Indexable = true;
        }
        if (!Index && Indexable) {
            Index = detail::TLinkIndex::Build(FHTML, FLabels);
            Indexable = Index != nullptr;
        }
        if (Index)
            ScanLabelIndexed(Lab, *Index);
        else
            ScanLabel(Lab);
    }
    DoEndImport();
}

} // namespace lf
