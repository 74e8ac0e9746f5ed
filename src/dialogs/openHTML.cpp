#include "openHTML.h"

#include "extract/Linkfold.h"
#include "platform/FileEdit.h"
#include "platform/Forms.h"
#include "platform/QtStrings.h"
#include "platform/SysUtils.h"
#include "ui_openHTML.h"

namespace lf {

TOpenHTMLForm* OpenHTMLForm = nullptr;

namespace {

const QColor clMaroon(128, 0, 0);
const QColor clBlack(0, 0, 0);

void SetTextColor(QLineEdit* Edit, const QColor& Color)
{
    QPalette P = Edit->palette();
    P.setColor(QPalette::Text, Color);
    Edit->setPalette(P);
}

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
    const std::size_t Sep = Host.find("://");
    if (Sep != std::string::npos && Sep + 3 == Host.size()) {
        Host.clear();
        File.clear();
    }
    return !Host.empty() && File.empty();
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
    SetTextColor(eDefaultURL, clMaroon);
    NameFromLabel(HTMLName->Edit(), rbFromFile);
    NameFromLabel(eDefaultURL, FUi->Label1);
    NameFromLabel(eURL, FUi->Label2);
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

void TOpenHTMLForm::eDefaultURLChange(QObject* Sender)
{
    auto* Edit = qobject_cast<QLineEdit*>(Sender);
    const std::string Text = FromQString(Edit->text());
    if (Text.empty()) {
        bOk->setEnabled(true);
        return;
    }
    const bool Good = DefaultURLAcceptable(Text);
    SetTextColor(Edit, Good ? clBlack : clMaroon);
    bOk->setEnabled(Good);
}

void TOpenHTMLForm::eURLChange(QObject* Sender)
{
    auto* Edit = qobject_cast<QLineEdit*>(Sender);
    const std::string Text = FromQString(Edit->text());
    if (Text.empty()) {
        bOk->setEnabled(true);
        return;
    }
    const bool Good = WebURLAcceptable(Text);
    SetTextColor(Edit, Good ? clBlack : clMaroon);
    bOk->setEnabled(Good);
}

TOpenDialogFunction SetOpenDialogFunction(TOpenDialogFunction Function)
{
    std::swap(Replacement(), Function);
    return Function;
}

int ExecuteOpenDialog(std::string& URL, std::string& FileName, bool& ClearList, bool& FromWeb)
{
    if (Replacement())
        return Replacement()(URL, FileName, ClearList, FromWeb);
    auto Form = std::make_unique<TOpenHTMLForm>(QApplication::activeWindow());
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
        }
    } else {
        URL = FromQString(Form->eURL->text());
        if (URL.empty())
            Result = 2;
    }
    return Result;
}

} // namespace lf
