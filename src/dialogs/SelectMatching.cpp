#include "SelectMatching.h"

#include "qtplatform/Forms.h"
#include "qtplatform/Graphics.h"
#include "qtplatform/QtStrings.h"
#include "ui_SelectMatching.h"

#include <QDoubleSpinBox>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lf {

namespace {
TSelectMatchingFunction& Replacement()
{
    static TSelectMatchingFunction F;
    return F;
}
} // namespace

const char* MatchColumnName(int Column) noexcept
{
    static const char* const Names[]
        = {"Whole URL", "Host", "Directory", "File name", "Text", "Type", "Size", "Status"};
    return Column >= 0 && Column < 8 ? Names[Column] : "";
}

std::int64_t TMatchChoice::SizeBytes() const noexcept
{
    return static_cast<std::int64_t>(std::llround(SizeAmount * (SizeUnit == 1 ? 1048576.0 : 1024.0)));
}

std::string TMatchChoice::Describe() const
{
    static const char* const Kinds[] = {"", "Images", "Audio", "Video", "Archives", "Documents", "Pages"};
    std::string Text = Pattern;
    const auto Add = [&Text](const std::string& Part) { Text += (Text.empty() ? "" : ", ") + Part; };
    if (Kind > 0 && Kind < 7)
        Add(Kinds[Kind]);
    if (SizeOp == 1 || SizeOp == 2) {
        char Amount[32];
        std::snprintf(Amount, sizeof Amount, "%.1f", SizeAmount);
        Add(std::string(SizeOp == 1 ? "at least " : "at most ") + Amount + (SizeUnit == 1 ? " MiB" : " KiB"));
    }
    return Text;
}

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
    cbKind = FUi->cbKind;
    cbSizeOp = FUi->cbSizeOp;
    seSize = FUi->seSize;
    cbSizeUnit = FUi->cbSizeUnit;
    rbReplace = FUi->rbReplace;
    rbAdd = FUi->rbAdd;
    bOk = FUi->bOk;
    bCancel = FUi->bCancel;
    NameFromLabel(ePattern, FUi->Label1);
    NameFromLabel(cbColumn, FUi->Label2);
    NameFromLabel(cbKind, FUi->Label3);
    NameFromLabel(cbSizeOp, FUi->Label4);
    seSize->setAccessibleName(QStringLiteral("Size"));
    cbSizeUnit->setAccessibleName(QStringLiteral("Size unit"));
    SetColumns({1, 2, 3});
    ePattern->setToolTip(QStringLiteral("* stands for any text, ? for any one character"));
    SetFontColor(ePattern, clBlack);

    connect(bOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(bCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(ePattern, &QLineEdit::textChanged, this, [this] { Guarded([this] { Check(ePattern); }); });
    connect(cbRegExp, &QCheckBox::toggled, this, [this] { Guarded([this] { Check(cbRegExp); }); });
    connect(
        cbSizeOp, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { Check(cbSizeOp); }); });
}

TSelectMatchingForm::~TSelectMatchingForm() = default;

void TSelectMatchingForm::Check(QObject*)
{
    const bool Good = !cbRegExp->isChecked() || QRegularExpression(ePattern->text()).isValid();
    SetFontColor(ePattern, Good ? clBlack : clMaroon);
    bOk->setEnabled(Good);
    const bool Sized = cbSizeOp->currentIndex() > 0;
    seSize->setEnabled(Sized);
    cbSizeUnit->setEnabled(Sized);
}

void TSelectMatchingForm::SetColumns(const std::vector<int>& Columns)
{
    const int Current = cbColumn->count() > 0 ? cbColumn->currentData().toInt() : 0;
    cbColumn->clear();
    cbColumn->addItem(QString::fromLatin1(MatchColumnName(0)), 0);
    for (const int C : Columns)
        if (C > 0)
            cbColumn->addItem(QString::fromLatin1(MatchColumnName(C)), C);
    cbColumn->setCurrentIndex(std::max(0, cbColumn->findData(Current)));
}

void TSelectMatchingForm::SetChoice(const TMatchChoice& Choice)
{
    ePattern->setText(ToQString(Choice.Pattern));
    ePattern->selectAll();
    // A column no longer shown gives way to the whole URL.
    cbColumn->setCurrentIndex(std::max(0, cbColumn->findData(Choice.Column)));
    cbRegExp->setChecked(Choice.RegExp);
    cbKind->setCurrentIndex(Choice.Kind >= 0 && Choice.Kind < cbKind->count() ? Choice.Kind : 0);
    cbSizeOp->setCurrentIndex(Choice.SizeOp >= 0 && Choice.SizeOp < cbSizeOp->count() ? Choice.SizeOp : 0);
    seSize->setValue(Choice.SizeAmount);
    cbSizeUnit->setCurrentIndex(Choice.SizeUnit == 1 ? 1 : 0);
    (Choice.Add ? rbAdd : rbReplace)->setChecked(true);
    Check(this);
}

TMatchChoice TSelectMatchingForm::Choice() const
{
    TMatchChoice C;
    C.Pattern = FromQString(ePattern->text());
    C.Column = cbColumn->currentData().toInt();
    C.RegExp = cbRegExp->isChecked();
    C.Kind = cbKind->currentIndex();
    C.SizeOp = cbSizeOp->currentIndex();
    C.SizeAmount = seSize->value();
    C.SizeUnit = cbSizeUnit->currentIndex();
    C.Add = rbAdd->isChecked();
    return C;
}

TSelectMatchingFunction SetSelectMatchingFunction(TSelectMatchingFunction Function)
{
    std::swap(Replacement(), Function);
    return Function;
}

int ExecuteSelectMatchingDialog(TMatchChoice& Choice, const std::vector<int>& Columns)
{
    if (Replacement())
        return Replacement()(Choice);
    TSelectMatchingForm Form(QApplication::activeWindow());
    if (!Columns.empty())
        Form.SetColumns(Columns);
    Form.SetChoice(Choice);
    Form.ePattern->setFocus();
    if (Form.exec() != 1)
        return 2;
    Choice = Form.Choice();
    return 1;
}

} // namespace lf
