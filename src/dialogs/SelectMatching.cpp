#include "SelectMatching.h"

#include "qtplatform/Forms.h"
#include "qtplatform/Graphics.h"
#include "qtplatform/QtStrings.h"
#include "ui_SelectMatching.h"

#include <QRegularExpression>

namespace lf {

namespace {
TSelectMatchingFunction& Replacement()
{
    static TSelectMatchingFunction F;
    return F;
}
} // namespace

TSelectMatchingForm::TSelectMatchingForm(QWidget* Parent)
    : QDialog(Parent)
    , FUi(std::make_unique<Ui::TSelectMatchingForm>())
{
    FUi->setupUi(this);
    setWindowFlags(
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    FitCaptions(this);
    ePattern = FUi->ePattern;
    cbColumn = FUi->cbColumn;
    cbRegExp = FUi->cbRegExp;
    rbReplace = FUi->rbReplace;
    rbAdd = FUi->rbAdd;
    bOk = FUi->bOk;
    bCancel = FUi->bCancel;
    NameFromLabel(ePattern, FUi->Label1);
    NameFromLabel(cbColumn, FUi->Label2);
    ePattern->setToolTip(QStringLiteral("* stands for any text, ? for any one character"));
    SetFontColor(ePattern, clBlack);

    connect(bOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(bCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(ePattern, &QLineEdit::textChanged, this, [this] { Guarded([this] { Check(ePattern); }); });
    connect(cbRegExp, &QCheckBox::toggled, this, [this] { Guarded([this] { Check(cbRegExp); }); });
}

TSelectMatchingForm::~TSelectMatchingForm() = default;

void TSelectMatchingForm::Check(QObject*)
{
    const bool Good = !cbRegExp->isChecked() || QRegularExpression(ePattern->text()).isValid();
    SetFontColor(ePattern, Good ? clBlack : clMaroon);
    bOk->setEnabled(Good);
}

void TSelectMatchingForm::SetChoice(const TMatchChoice& Choice)
{
    ePattern->setText(ToQString(Choice.Pattern));
    ePattern->selectAll();
    cbColumn->setCurrentIndex(Choice.Column >= 0 && Choice.Column < cbColumn->count() ? Choice.Column : 0);
    cbRegExp->setChecked(Choice.RegExp);
    (Choice.Add ? rbAdd : rbReplace)->setChecked(true);
    Check(this);
}

TMatchChoice TSelectMatchingForm::Choice() const
{
    TMatchChoice C;
    C.Pattern = FromQString(ePattern->text());
    C.Column = cbColumn->currentIndex();
    C.RegExp = cbRegExp->isChecked();
    C.Add = rbAdd->isChecked();
    return C;
}

TSelectMatchingFunction SetSelectMatchingFunction(TSelectMatchingFunction Function)
{
    std::swap(Replacement(), Function);
    return Function;
}

int ExecuteSelectMatchingDialog(TMatchChoice& Choice)
{
    if (Replacement())
        return Replacement()(Choice);
    TSelectMatchingForm Form(QApplication::activeWindow());
    Form.SetChoice(Choice);
    Form.ePattern->setFocus();
    if (Form.exec() != 1)
        return 2;
    Choice = Form.Choice();
    return 1;
}

} // namespace lf
