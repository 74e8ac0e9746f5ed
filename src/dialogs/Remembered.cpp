#include "Remembered.h"

#include "platform/QtStrings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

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
    std::vector<std::string> URLs;
    for (const QString& U : QSettings().value(URLsKey).toStringList())
        if (!U.isEmpty() && URLs.size() < MaxRememberedURLs)
            URLs.push_back(FromQString(U));
    return URLs;
}

void RememberDefaultURL(const std::string& URL)
{
    if (URL.empty())
        return;
    QSettings Settings;
    QStringList URLs = Settings.value(URLsKey).toStringList();
    const QString New = ToQString(URL);
    URLs.removeAll(New);
    URLs.prepend(New);
    while (URLs.size() > static_cast<qsizetype>(MaxRememberedURLs))
        URLs.removeLast();
    Settings.setValue(URLsKey, URLs);
}

} // namespace lf
