#include "Remembered.h"

#include "qtplatform/QtStrings.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSettings>
#include <QStringList>
#include <QStringListModel>

namespace lf {

namespace {

QString FolderKey(TRememberedDialog Dialog)
{
    switch (Dialog) {
    case TRememberedDialog::rdOpen:
        return QStringLiteral("Dialogs/OpenFolder");
    case TRememberedDialog::rdSave:
        return QStringLiteral("Dialogs/SaveFolder");
    case TRememberedDialog::rdShortcut:
        break;
    }
    return QStringLiteral("Dialogs/ShortcutFolder");
}

const QString URLsKey = QStringLiteral("Dialogs/DefaultURLs");
const QString AddressesKey = QStringLiteral("Dialogs/Addresses");

std::vector<std::string> RememberedList(const QString& Key)
{
    std::vector<std::string> URLs;
    for (const QString& U : QSettings().value(Key).toStringList())
        if (!U.isEmpty() && URLs.size() < MaxRememberedURLs)
            URLs.push_back(FromQString(U));
    return URLs;
}

void RememberIn(const QString& Key, const std::string& URL)
{
    if (URL.empty())
        return;
    QSettings Settings;
    QStringList URLs = Settings.value(Key).toStringList();
    const QString New = ToQString(URL);
    URLs.removeAll(New);
    URLs.prepend(New);
    while (URLs.size() > static_cast<qsizetype>(MaxRememberedURLs))
        URLs.removeLast();
    Settings.setValue(Key, URLs);
}

// Down in the edit lists the items that begin with its text, all of them when it is
// empty.
class TShowCompletions : public QObject {
public:
    TShowCompletions(QLineEdit* Edit, QCompleter* Completer)
        : QObject(Edit)
        , FCompleter(Completer)
    {
        Edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Down
            && static_cast<QKeyEvent*>(Event)->modifiers() == Qt::NoModifier
            && !FCompleter->popup()->isVisible() && FCompleter->model()->rowCount() > 0) {
            FCompleter->setCompletionPrefix(static_cast<QLineEdit*>(Watched)->text());
            FCompleter->complete();
            return true;
        }
        return false;
    }

private:
    QCompleter* FCompleter;
};

// Enter in the popup takes the entry chosen with the arrows, as the completer does; when
// none is chosen and the text is itself one of the entries, nothing would change, so the
// popup closes and the edit gets the key: the dialog's default button is pressed at once
// rather than on a second Enter.
class TEnterWhenWhole : public QObject {
public:
    TEnterWhenWhole(QLineEdit* Edit, QCompleter* Completer)
        : QObject(Edit)
        , FEdit(Edit)
        , FCompleter(Completer)
    {
        // Filters run latest first: this one sees the key before the completer's own.
        Completer->popup()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() != QEvent::KeyPress)
            return false;
        auto* Key = static_cast<QKeyEvent*>(Event);
        if ((Key->key() != Qt::Key_Return && Key->key() != Qt::Key_Enter)
            || (Key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !TextIsWhole())
            return false;
        FCompleter->popup()->hide();
        QKeyEvent Copy(QEvent::KeyPress, Key->key(), Key->modifiers(), Key->text());
        // Sent through the application, an Enter the edit ignores goes on to the dialog.
        QCoreApplication::sendEvent(FEdit, &Copy);
        return true;
    }

private:
    // No entry is chosen with the arrows and the text is one of the entries shown.
    bool TextIsWhole() const
    {
        if (FCompleter->popup()->currentIndex().isValid())
            return false;
        const QString Text = FEdit->text();
        const QAbstractItemModel* Shown = FCompleter->completionModel();
        for (int Row = 0; Row < Shown->rowCount(); ++Row)
            if (Shown->index(Row, 0).data(FCompleter->completionRole()).toString() == Text)
                return true;
        return false;
    }

    QLineEdit* FEdit;
    QCompleter* FCompleter;
};

} // namespace

std::string RememberedFolder(TRememberedDialog Dialog)
{
    return FromQString(QSettings().value(FolderKey(Dialog)).toString());
}

void RememberFolderOf(TRememberedDialog Dialog, const std::string& FileName)
{
    if (FileName.empty())
        return;
    const QFileInfo Info(ToQString(FileName));
    QSettings().setValue(FolderKey(Dialog), Info.absolutePath());
}

std::vector<std::string> RememberedDefaultURLs()
{
    return RememberedList(URLsKey);
}

void RememberDefaultURL(const std::string& URL)
{
    RememberIn(URLsKey, URL);
}

std::vector<std::string> RememberedAddresses()
{
    return RememberedList(AddressesKey);
}

void RememberAddress(const std::string& URL)
{
    RememberIn(AddressesKey, URL);
}

QCompleter* OfferCompletions(QLineEdit* Edit, const std::vector<std::string>& Items)
{
    QStringList Typed;
    for (const std::string& U : Items)
        Typed << ToQString(U);
    auto* Completer = new QCompleter(new QStringListModel(Typed, Edit), Edit);
    Completer->setCaseSensitivity(Qt::CaseInsensitive);
    Completer->setCompletionMode(QCompleter::PopupCompletion);
    Edit->setCompleter(Completer);
    new TShowCompletions(Edit, Completer);
    new TEnterWhenWhole(Edit, Completer);
    // The popup is a list view: a screen reader announces it as a list of its entries.
    Completer->popup()->setAccessibleName(QCoreApplication::translate("Remembered", "Completions"));
    return Completer;
}

} // namespace lf
