#include "openHTML.h"

#include "Remembered.h"
#include "extract/Linkfold.h"
#include "extract/WebURL.h"
#include "platform/SysUtils.h"
#include "qtplatform/FileEdit.h"
#include "qtplatform/Forms.h"
#include "qtplatform/Graphics.h"
#include "qtplatform/QtStrings.h"
#include "ui_openHTML.h"

#include <QCompleter>

namespace lf {

TOpenHTMLForm* OpenHTMLForm = nullptr;

namespace {

TOpenDialogFunction& Replacement()
{
    static TOpenDialogFunction F;
    return F;
}

} // namespace

bool DefaultURLAcceptable(const std::string& Text)
{
    if (Text.empty())
        return true;
    std::string Host, Dir, File;
    SplitURL(Text, Host, Dir, File);
    // A bare scheme names neither a host nor a file.
    return NamesHost(Host) && File.empty();
}

bool WebURLAcceptable(const std::string& Text)
{
    const std::string Lower = LowerCase(Text);
    if (Lower.empty())
        return true;
    std::string Host, Dir, File;
    SplitURL(Lower, Host, Dir, File);
    return Host.size() > 7 && Host.compare(0, 7, "http://") == 0;
}

bool WebRulesURLAcceptable(const std::string& Text)
{
    if (Text.empty())
        return true;
    const std::optional<TWebURL> URL = ParseWebURL(Text);
    if (!URL)
        return false;
    const std::string_view Scheme = URL->Scheme();
    return Scheme == "http" || Scheme == "https" || Scheme == "ftp" || Scheme == "file";
}

TOpenHTMLForm::TOpenHTMLForm(QWidget* Parent)
    : QDialog(Parent)
    , FUi(std::make_unique<Ui::TOpenHTMLForm>())
{
    FUi->setupUi(this);
    setWindowFlags(
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    FitCaptions(this);
    gbFromFile = FUi->gbFromFile;
    gbFromWeb = FUi->gbFromWeb;
    HTMLName = FUi->HTMLName;
    eDefaultURL = FUi->eDefaultURL;
    eURL = FUi->eURL;
    bOk = FUi->bOk;
    Button2 = FUi->Button2;
    cbClearList = FUi->cbClearList;
    rbFromFile = FUi->rbFromFile;
    rbFromWeb = FUi->rbFromWeb;
    SetFontColor(eDefaultURL, clMaroon);
    NameFromLabel(HTMLName->Edit(), rbFromFile);
    NameFromLabel(eDefaultURL, FUi->Label1);
    NameFromLabel(eURL, FUi->Label2);
    // The option boxes are titled by the radio buttons that lie over them.
    NameFromLabel(gbFromFile, rbFromFile);
    NameFromLabel(gbFromWeb, rbFromWeb);
    // The default URLs typed before, offered as the user types; the edit itself
    // starts empty.
    OfferCompletions(eDefaultURL, RememberedDefaultURLs())
        ->setObjectName(QStringLiteral("DefaultURLCompleter"));
    HTMLName->SetInitialDir(RememberedFolder(TRememberedDialog::rdOpen));
    // The radio buttons lie over the group boxes' top edges as their titles.
    rbFromFile->raise();
    rbFromWeb->raise();

    connect(bOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(Button2, &QPushButton::clicked, this, [this] { done(2); });
    connect(rbFromFile, &QRadioButton::clicked, this,
        [this] { Guarded([this] { rbFromFileClick(rbFromFile); }); });
    connect(
        rbFromWeb, &QRadioButton::clicked, this, [this] { Guarded([this] { rbFromWebClick(rbFromWeb); }); });
    connect(eDefaultURL, &QLineEdit::textChanged, this,
        [this] { Guarded([this] { eDefaultURLChange(eDefaultURL); }); });
    connect(eURL, &QLineEdit::textChanged, this, [this] { Guarded([this] { eURLChange(eURL); }); });
}

TOpenHTMLForm::~TOpenHTMLForm()
{
    if (OpenHTMLForm == this)
        OpenHTMLForm = nullptr;
}

void TOpenHTMLForm::rbFromFileClick(QObject*)
{
    SetFromWeb(false);
}

void TOpenHTMLForm::rbFromWebClick(QObject*)
{
    SetFromWeb(true);
}

void TOpenHTMLForm::SetFromWeb(bool Value)
{
    gbFromFile->setEnabled(!Value);
    gbFromWeb->setEnabled(Value);
}

namespace {
// The live check of a URL edit: an empty text enables Ok and leaves the colour; any
// other text is shown black and enables Ok when usable, maroon and disables it when not.
void CheckURLEdit(QObject* Sender, QPushButton* Ok, bool (*Acceptable)(const std::string&))
{
    auto* Edit = qobject_cast<QLineEdit*>(Sender);
    const std::string Text = FromQString(Edit->text());
    if (Text.empty()) {
        Ok->setEnabled(true);
        return;
    }
    const bool Good = Acceptable(Text);
    SetFontColor(Edit, Good ? clBlack : clMaroon);
    Ok->setEnabled(Good);
}
} // namespace

void TOpenHTMLForm::eDefaultURLChange(QObject* Sender)
{
    CheckURLEdit(Sender, bOk, FRules == TLinkRules::Web ? WebRulesURLAcceptable : DefaultURLAcceptable);
}

void TOpenHTMLForm::eURLChange(QObject* Sender)
{
    CheckURLEdit(Sender, bOk, FRules == TLinkRules::Web ? WebRulesURLAcceptable : WebURLAcceptable);
}

TOpenDialogFunction SetOpenDialogFunction(TOpenDialogFunction Function)
{
    std::swap(Replacement(), Function);
    return Function;
}

int ExecuteOpenDialog(std::string& URL, std::string& FileName, bool& ClearList, bool& FromWeb)
{
    return ExecuteOpenDialog(URL, FileName, ClearList, FromWeb, TLinkRules::Classic);
}

int ExecuteOpenDialog(
    std::string& URL, std::string& FileName, bool& ClearList, bool& FromWeb, TLinkRules Rules)
{
    if (Replacement())
        return Replacement()(URL, FileName, ClearList, FromWeb);
    auto Form = std::make_unique<TOpenHTMLForm>(QApplication::activeWindow());
    Form->SetLinkRules(Rules);
    OpenHTMLForm = Form.get();
    Form->HTMLName->SetText(std::string());
    Form->eURL->clear();
    Form->HTMLName->SetFileName(std::string());
    int Result = Form->exec();
    if (Result != 1)
        Result = 2;
    ClearList = Form->cbClearList->isChecked();
    FromWeb = Form->rbFromWeb->isChecked();
    if (Form->rbFromFile->isChecked()) {
        if (Form->HTMLName->FileName().empty()) {
            Result = 2;
        } else {
            FileName = Form->HTMLName->Text();
            URL = FromQString(Form->eDefaultURL->text());
            if (!FileName.empty() && FileName.front() == '"')
                FileName = FileName.size() >= 2 ? FileName.substr(1, FileName.size() - 2) : std::string();
            if (Result == 1) {
                RememberFolderOf(TRememberedDialog::rdOpen, FileName);
                RememberDefaultURL(URL);
            }
        }
    } else {
        URL = FromQString(Form->eURL->text());
        if (URL.empty())
            Result = 2;
    }
    return Result;
}

} // namespace lf
