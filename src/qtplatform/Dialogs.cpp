#include "Dialogs.h"

#include "Forms.h"
#include "QtStrings.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace lf {

namespace {

// The stand-in for the user of one kind of dialog; empty while the user answers.
template <class THandler> THandler& Seam()
{
    static THandler H;
    return H;
}

TMessageBoxHandler& Handler()
{
    return Seam<TMessageBoxHandler>();
}

// Runs a prepared file dialog on FileName; true with FileName set to the choice.
bool RunFileDialog(QFileDialog& Dialog, std::string& FileName, const std::string& InitialDir)
{
    if (!InitialDir.empty())
        Dialog.setDirectory(QFile::decodeName(QByteArray::fromStdString(InitialDir)));
    if (!FileName.empty())
        Dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(FileName)));
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return false;
    FileName = QFile::encodeName(Dialog.selectedFiles().constFirst()).toStdString();
    return true;
}

QString DisplayText(const std::string& Text)
{
    QString S = ToQString(Text);
    S.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    S.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return S;
}

QMessageBox::Icon IconOf(TMsgDlgType Type)
{
    switch (Type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler H)
{
    std::swap(Handler(), H);
    return H;
}

int ShowMessageBox(const TMessageBox& Box)
{
    if (Handler())
        return Handler()(Box);

    QMessageBox M(QApplication::activeWindow());
    M.setWindowTitle(ToQString(Box.Caption));
    M.setIcon(IconOf(Box.Type));
    // Messages carry file names and URLs: never read them as markup.
    M.setTextFormat(Qt::PlainText);
    M.setText(DisplayText(Box.Text));
    struct TButton {
        TMsgDlgButtons Flag;
        const char* Caption;
        QMessageBox::ButtonRole Role;
        int Result;
    };
    static const TButton Buttons[] = {
        {mbYes, "&Yes", QMessageBox::YesRole, mrYes},
        {mbNo, "&No", QMessageBox::NoRole, mrNo},
        {mbOK, "OK", QMessageBox::AcceptRole, mrOk},
        {mbCancel, "Cancel", QMessageBox::RejectRole, mrCancel},
    };
    std::vector<std::pair<QAbstractButton*, int>> Made;
    for (const TButton& B : Buttons) {
        if (!(Box.Buttons & B.Flag))
            continue;
        QPushButton* P = M.addButton(QString::fromLatin1(B.Caption), B.Role);
        Made.emplace_back(P, B.Result);
        if (B.Result == Box.DefaultResult)
            M.setDefaultButton(P);
        if (B.Result == Box.EscapeResult)
            M.setEscapeButton(P);
    }
    M.exec();
    for (const auto& [Button, Result] : Made)
        if (M.clickedButton() == Button)
            return Result;
    return Box.EscapeResult;
}

TMessageBox StandardMessageBox(const std::string& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons)
{
    TMessageBox Box;
    switch (Type) {
    case TMsgDlgType::mtWarning:
        Box.Caption = "Warning";
        break;
    case TMsgDlgType::mtError:
        Box.Caption = "Error";
        break;
    case TMsgDlgType::mtInformation:
        Box.Caption = "Information";
        break;
    case TMsgDlgType::mtConfirmation:
        Box.Caption = "Confirm";
        break;
    case TMsgDlgType::mtCustom:
        Box.Caption = Application() ? Application()->Title() : std::string();
        break;
    }
    Box.Text = Msg;
    Box.Type = Type;
    Box.Buttons = Buttons;
    Box.DefaultResult = (Buttons & mbOK) ? mrOk : (Buttons & mbYes) ? mrYes : mrNone;
    Box.EscapeResult = (Buttons & mbCancel) ? mrCancel : (Buttons & mbNo) ? mrNo : mrOk;
    return Box;
}

int MessageDlg(const std::string& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons)
{
    return ShowMessageBox(StandardMessageBox(Msg, Type, Buttons));
}

TSaveDialogHandler SetSaveDialogHandler(TSaveDialogHandler H)
{
    std::swap(Seam<TSaveDialogHandler>(), H);
    return H;
}

QStringList TSaveDialog::NameFilters() const
{
    return NameFiltersOf(Filter);
}

QStringList NameFiltersOf(const std::string& Filter)
{
    QStringList Filters;
    const QStringList Parts = ToQString(Filter).split(QLatin1Char('|'));
    for (int I = 0; I + 1 < Parts.size(); I += 2) {
        QString Text = Parts[I];
        QString Patterns = Parts[I + 1];
        Patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt's dialog takes the patterns from the parentheses of the text.
        if (!Text.contains(QLatin1Char('(') + Patterns + QLatin1Char(')')))
            Text += QStringLiteral(" (") + Patterns + QLatin1Char(')');
        Filters << Text;
    }
    return Filters;
}

bool TSaveDialog::Execute()
{
    if (const TSaveDialogHandler& User = Seam<TSaveDialogHandler>())
        return User(*this);
    QFileDialog Dialog(
        QApplication::activeWindow(), Title.empty() ? QStringLiteral("Save As") : ToQString(Title));
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setFileMode(QFileDialog::AnyFile);
    Dialog.setOption(QFileDialog::DontConfirmOverwrite);
    Dialog.setDefaultSuffix(ToQString(DefaultExt));
    Dialog.setNameFilters(NameFilters());
    return RunFileDialog(Dialog, FileName, InitialDir);
}

TOpenDialogHandler SetOpenDialogHandler(TOpenDialogHandler H)
{
    std::swap(Seam<TOpenDialogHandler>(), H);
    return H;
}

bool TOpenDialog::Execute()
{
    if (const TOpenDialogHandler& User = Seam<TOpenDialogHandler>())
        return User(*this);
    QFileDialog Dialog(
        QApplication::activeWindow(), Title.empty() ? QStringLiteral("Open") : ToQString(Title));
    Dialog.setAcceptMode(QFileDialog::AcceptOpen);
    Dialog.setFileMode((Options & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QStringList Filters = NameFiltersOf(Filter);
    Dialog.setNameFilters(Filters);
    if (FilterIndex >= 0 && FilterIndex < Filters.size())
        Dialog.selectNameFilter(Filters[FilterIndex]);
    return RunFileDialog(Dialog, FileName, InitialDir);
}

} // namespace lf
