#include "WebLinkfold.h"

#include <algorithm>

namespace lf {

namespace {

struct TEventSink final : TWebLinkSink {
    TWebLinkfold& Owner;
    std::string Lab, URL;
    explicit TEventSink(TWebLinkfold& AOwner)
        : Owner(AOwner)
    {
    }
    void Found(std::string_view ALab, std::string_view AURL) override
    {
        if (Owner.OnImportURL)
            Owner.OnImportURL(&Owner, std::string(ALab), std::string(AURL));
    }
};

} // namespace

TWebLinkfold::TWebLinkfold(TComponent* AOwner)
    : TComponent(AOwner)
{
}

TWebLinkfold::~TWebLinkfold() = default;

void TWebLinkfold::SetDocument(std::string Bytes)
{
    FStore = std::move(Bytes);
    FDocument = FStore;
}

void TWebLinkfold::SetDocumentView(std::string_view Bytes)
{
    FStore.clear();
    FDocument = Bytes;
}

void TWebLinkfold::LoadFromFile(const std::string& FileName)
{
    TFileStream Stream(FileName);
    std::string Data;
    char Buffer[65536];
    for (;;) {
        const std::size_t N = Stream.Read(Buffer, sizeof Buffer);
        if (N == 0)
            break;
        Data.append(Buffer, N);
    }
    SetDocument(std::move(Data));
}

const std::vector<std::string>& TWebLinkfold::TableLabels()
{
    static const std::vector<std::string> Labels {"A HREF", "AREA HREF", "LINK HREF", "IMG SRC", "IMG SRCSET",
        "IMG DATA-SRC", "IMG DATA-SRCSET", "SOURCE SRC", "SOURCE SRCSET", "SOURCE DATA-SRCSET", "VIDEO SRC",
        "VIDEO POSTER", "AUDIO SRC", "TRACK SRC", "IFRAME SRC", "FRAME SRC", "EMBED SRC", "SCRIPT SRC",
        "OBJECT DATA", "FORM ACTION", "BUTTON FORMACTION", "INPUT SRC", "INPUT FORMACTION", "BODY BACKGROUND",
        "TABLE BACKGROUND", "TD BACKGROUND", "TH BACKGROUND", "META REFRESH", "STYLE URL"};
    return Labels;
}

bool TWebLinkfold::IsTableLabel(std::string_view Lab) noexcept
{
    const auto& L = TableLabels();
    return std::find(L.begin(), L.end(), Lab) != L.end();
}

void TWebLinkfold::ImportAll()
{
    if (OnStartImport)
        OnStartImport(this);
    TEventSink Sink(*this);
    ImportAll(Sink);
    if (OnEndImport)
        OnEndImport(this);
}

void TWebLinkfold::ImportAll(TWebLinkSink& Sink)
{
    (void)Sink; // the reading itself follows
}

} // namespace lf
