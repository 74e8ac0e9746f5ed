#include "Send.h"

#include "extract/Linkfold.h"
#include "host/Global.h"
#include "host/SendMany.h"
#include "platform/FileEdit.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/QtStrings.h"
#include "platform/SysUtils.h"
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
