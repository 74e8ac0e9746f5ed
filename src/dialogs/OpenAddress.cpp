#include "OpenAddress.h"

#include "Remembered.h"
#include "extract/WebURL.h"
#include "platform/FileUtils.h"
#include "platform/SysUtils.h"
#include "qtplatform/Forms.h"
#include "qtplatform/Graphics.h"
#include "qtplatform/QtStrings.h"
#include "ui_OpenAddress.h"

#include <QCompleter>

namespace lf {

namespace {
TOpenAddressFunction& Replacement()
{
    static TOpenAddressFunction F;
    return F;
}
} // namespace

bool AddressAcceptable(const std::string& Text)
{
    const std::optional<TWebURL> URL = ParseWebURL(Text);
    return URL && (URL->Scheme() == "http" || URL->Scheme() == "https") && !URL->Host().empty();
}

bool IsAddressArgument(const std::string& Arg)
{
    const std::string Lower = LowerCase(Arg.substr(0, 8));
    return (Lower.compare(0, 7, "http://") == 0 || Lower.compare(0, 8, "https://") == 0) && !FileExists(Arg)
        && AddressAcceptable(Arg);
}

TOpenAddressForm::TOpenAddressForm(QWidget* Parent)
    : QDialog(Parent)
    , FUi(std::make_unique<Ui::TOpenAddressForm>())
{
    FUi->setupUi(this);
    setWindowFlags(
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    FitCaptions(this);
    eAddress = FUi->eAddress;
    cbClearList = FUi->cbClearList;
    bOk = FUi->bOk;
    bCancel = FUi->bCancel;
    NameFromLabel(eAddress, FUi->Label1);
    OfferCompletions(eAddress, RememberedAddresses())->setObjectName(QStringLiteral("AddressCompleter"));
    // Nothing to open yet.
    bOk->setEnabled(false);

    connect(bOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(bCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(
        eAddress, &QLineEdit::textChanged, this, [this] { Guarded([this] { eAddressChange(eAddress); }); });
}

TOpenAddressForm::~TOpenAddressForm() = default;

void TOpenAddressForm::eAddressChange(QObject*)
{
    const std::string Text = FromQString(eAddress->text().trimmed());
    const bool Good = AddressAcceptable(Text);
    SetFontColor(eAddress, Good || Text.empty() ? clBlack : clMaroon);
    bOk->setEnabled(Good);
}

TOpenAddressFunction SetOpenAddressFunction(TOpenAddressFunction Function)
{
    std::swap(Replacement(), Function);
    return Function;
}

int ExecuteOpenAddressDialog(std::string& URL, bool& ClearList)
{
    if (Replacement())
        return Replacement()(URL, ClearList);
    TOpenAddressForm Form(QApplication::activeWindow());
    Form.eAddress->setFocus();
    if (Form.exec() != 1 || !Form.bOk->isEnabled())
        return 2;
    URL = FromQString(Form.eAddress->text().trimmed());
    ClearList = Form.cbClearList->isChecked();
    RememberAddress(URL);
    return 1;
}

} // namespace lf
