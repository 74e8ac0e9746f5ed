#include "Send.h"

#include "extract/Linkfold.h"
#include "extract/WebURL.h"
#include "host/Global.h"
#include "host/SendMany.h"
#include "platform/SysUtils.h"
#include "qtplatform/FileEdit.h"
#include "qtplatform/Forms.h"
#include "qtplatform/Graphics.h"
#include "qtplatform/QtStrings.h"
#include "ui_Send.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace lf {

TSendForm* SendForm = nullptr;

namespace {

TSendDialogFunction& Replacement()
{
    static TSendDialogFunction F;
    return F;
}

} // namespace

std::string DefaultLocalName(const std::string& Host)
{
    const std::size_t Sep = Host.find("://");
    std::string Name = Sep == std::string::npos ? Host : Host.substr(Sep + 3);
    for (char& C : Name)
        if (C == '.')
            C = '_';
    return Name + ".htm";
}

std::string ProposedLocalName(const std::string& Host, const std::string& FileName)
{
    if (FileName.empty() || FileName == "." || FileName == "..")
        return DefaultLocalName(Host);
    return FileName;
}

namespace {

// Valid UTF-8 holding no "/", "\\" and no control character (C0, DEL or C1): a name
// that stays one file in the download folder and shows as it reads.
bool PlainFileName(std::string_view Name) noexcept
{
    std::size_t I = 0;
    while (I < Name.size()) {
        const auto C = static_cast<unsigned char>(Name[I]);
        if (C < 0x80) {
            if (C < 0x20 || C == 0x7F || C == '/' || C == '\\')
                return false;
            ++I;
            continue;
        }
        std::size_t Len = 0;
        std::uint32_t Code = 0;
        if (C >= 0xC2 && C <= 0xDF) {
            Len = 2;
            Code = C & 0x1F;
        } else if (C >= 0xE0 && C <= 0xEF) {
            Len = 3;
            Code = C & 0x0F;
        } else if (C >= 0xF0 && C <= 0xF4) {
            Len = 4;
            Code = C & 0x07;
        } else {
            return false;
        }
        if (I + Len > Name.size())
            return false;
        for (std::size_t K = 1; K < Len; ++K) {
            const auto T = static_cast<unsigned char>(Name[I + K]);
            if ((T & 0xC0) != 0x80)
                return false;
            Code = (Code << 6) | (T & 0x3F);
        }
        const std::uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (Code < Least[Len] || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
            return false;
        if (Code >= 0x80 && Code <= 0x9F)
            return false;
        I += Len;
    }
    return true;
}

std::string WebLocalName(const std::string& URL, const std::string& Host)
{
    // A URL that parses on its own gives its path; a relative row is its text up to
    // its query or fragment.
    const std::optional<TWebURL> Parsed = ParseWebURL(URL);
    std::string_view Path;
    if (Parsed) {
        if (!Parsed->HasOpaquePath())
            Path = Parsed->Path();
    } else {
        Path = URL;
        Path = Path.substr(0, Path.find_first_of("?#"));
    }
    const std::size_t Slash = Path.find_last_of("/\\");
    const std::string_view Segment = Slash == std::string_view::npos ? Path : Path.substr(Slash + 1);
    std::string Name = PercentDecode(Segment);
    if (!PlainFileName(Name))
        Name = std::string(Segment);
    if (Name.empty() || Name == "." || Name == ".." || !PlainFileName(Name))
        return DefaultLocalName(Host);
    return Name;
}

} // namespace

std::string ProposedLocalName(
    const std::string& URL, const std::string& Host, const std::string& FileName, TLinkRules Rules)
{
    return Rules == TLinkRules::Web ? WebLocalName(URL, Host) : ProposedLocalName(Host, FileName);
}

bool SendURLAcceptable(const std::string& URL)
{
    std::string Host, Dir, File;
    SplitURL(URL, Host, Dir, File);
    return NamesHost(Host);
}

bool LocalNameAcceptable(const std::string& LocalName)
{
    const std::string Name = ExtractFileName(LocalName);
    return !Name.empty() && Name.find_first_of("<>\"[]|") == std::string::npos;
}

TSendForm::TSendForm(QWidget* Parent)
    : QDialog(Parent)
    , FUi(std::make_unique<Ui::TSendForm>())
{
    FUi->setupUi(this);
    setWindowFlags(
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    FitCaptions(this);
    eURL = FUi->eURL;
    eFilename = FUi->eFilename;
    bSend = FUi->bSend;
    bSkip = FUi->bSkip;
    bCancel = FUi->bCancel;
    DeleteAfterSend = FUi->DeleteAfterSend;
    NameFromLabel(eURL, FUi->Label1);
    NameFromLabel(eFilename->Edit(), FUi->Label2);

    connect(eURL, &QLineEdit::textChanged, this, [this] { Guarded([this] { Check(eURL); }); });
    eFilename->OnChange = [this](QObject* Sender) { Check(Sender); };
    // A button with a result sets it first; its click handler may set it back to 0.
    connect(bSend, &QPushButton::clicked, this, [this] {
        FModalResult = 1;
        Guarded([this] { bSendClick(bSend); });
        if (FModalResult != 0)
            done(FModalResult);
    });
    connect(bSkip, &QPushButton::clicked, this, [this] { done(FModalResult = 5); });
    connect(bCancel, &QPushButton::clicked, this, [this] { done(FModalResult = 2); });
}

TSendForm::~TSendForm()
{
    if (SendForm == this)
        SendForm = nullptr;
}

void TSendForm::reject()
{
    done(FModalResult = 2);
}

int TSendForm::ShowModal()
{
    FModalResult = 0;
    const int Result = exec();
    return Result == 0 ? 2 : Result;
}

void TSendForm::Check(QObject*)
{
    const bool URLGood = SendURLAcceptable(FromQString(eURL->text()));
    SetFontColor(eURL, URLGood ? clBlack : clMaroon);
    bSend->setEnabled(URLGood && LocalNameAcceptable(eFilename->Text()));
}

void TSendForm::bSendClick(QObject*)
{
    const std::string Error = SendToHost(FromQString(eURL->text()), eFilename->Text());
    if (!Error.empty()) {
        FModalResult = 0;
        throw Exception(Error);
    }
}

TSendDialogFunction SetSendDialogFunction(TSendDialogFunction Function)
{
    std::swap(Replacement(), Function);
    return Function;
}

int ExecuteSendDialog(const std::string& URL, const std::string& LocalName, bool& DeleteAfterSendOut)
{
    if (Replacement())
        return Replacement()(URL, LocalName, DeleteAfterSendOut);
    if (!SendForm)
        SendForm = new TSendForm(nullptr);
    SendForm->eURL->setText(ToQString(URL));
    SendForm->eFilename->SetText(DownloadDir + LocalName);
    SendForm->Check(SendForm->eURL);
    SendForm->eURL->setFocus();
    const int Result = SendForm->ShowModal();
    DeleteAfterSendOut = SendForm->DeleteAfterSend->isChecked();
    return Result;
}

} // namespace lf
