#include "Preferences.h"

#include "Downloads.h"

#include "platform/IniFiles.h"
#include "qtplatform/Dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <functional>

namespace lf::fetchwell {

namespace {

int Number(const std::string& Text, int Default, int Low, int High)
{
    if (Text.empty() || Text.size() > 9
        || !std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; }))
        return Default;
    return std::clamp(std::stoi(Text), Low, High);
}

TPreferencesDialog::TChooseFolder& ChooseFolder()
{
    static TPreferencesDialog::TChooseFolder Handler = [](QWidget* Parent, const QString& Start) {
        return QFileDialog::getExistingDirectory(Parent, QStringLiteral("Download folder"), Start);
    };
    return Handler;
}

} // namespace

std::string TPreferences::SpeedLimit() const
{
    return SpeedLimitK > 0 ? std::to_string(SpeedLimitK) + "K" : std::string();
}

bool TPreferences::operator==(const TPreferences& O) const
{
    return LocalDir == O.LocalDir && MaxDownloads == O.MaxDownloads && SpeedLimitK == O.SpeedLimitK
        && Connections == O.Connections && Notify == O.Notify;
}

int SpeedLimitKB(const std::string& Text)
{
    if (Text.empty())
        return 0;
    std::string Digits = Text;
    long long Unit = 1;
    const char Last = static_cast<char>(std::toupper(static_cast<unsigned char>(Text.back())));
    if (Last == 'K' || Last == 'M') {
        Unit = Last == 'K' ? 1024 : 1024 * 1024;
        Digits.pop_back();
    }
    if (Digits.empty() || Digits.size() > 12
        || !std::all_of(Digits.begin(), Digits.end(), [](char C) { return C >= '0' && C <= '9'; }))
        return -1;
    const long long Bytes = std::stoll(Digits) * Unit;
    return static_cast<int>(std::min<long long>((Bytes + 1023) / 1024, 100LL * 1024 * 1024));
}

TPreferences ReadPreferences(const std::string& IniFile, const std::string& LocalDir)
{
    const TIniFile Ini(IniFile);
    TPreferences P;
    P.LocalDir = LocalDir;
    P.MaxDownloads = Number(Ini.ReadString(PreferencesSection, "MaxDownloads", ""), 5, 1, MaxDownloadsLimit);
    // The older key of the [Service] section still counts when the new one is missing.
    const std::string Limit
        = Ini.ReadString(PreferencesSection, "SpeedLimit", Ini.ReadString("Service", "SpeedLimit", ""));
    P.SpeedLimitK = std::max(0, SpeedLimitKB(Limit));
    P.Connections = Number(Ini.ReadString(PreferencesSection, "Connections", ""), 1, 1, ConnectionsLimit);
    P.Notify = Ini.ReadString(PreferencesSection, "Notify", "1") != "0";
    return P;
}

void WritePreferences(const std::string& IniFile, const TPreferences& Old, const TPreferences& New)
{
    TIniFile Ini(IniFile);
    if (New.LocalDir != Old.LocalDir)
        Ini.WriteString("Job defaults", "LocalDir", New.LocalDir);
    if (New.MaxDownloads != Old.MaxDownloads)
        Ini.WriteString(PreferencesSection, "MaxDownloads", std::to_string(New.MaxDownloads));
    if (New.SpeedLimitK != Old.SpeedLimitK)
        Ini.WriteString(PreferencesSection, "SpeedLimit", New.SpeedLimitK > 0 ? New.SpeedLimit() : "0");
    if (New.Connections != Old.Connections)
        Ini.WriteString(PreferencesSection, "Connections", std::to_string(New.Connections));
    if (New.Notify != Old.Notify)
        Ini.WriteString(PreferencesSection, "Notify", New.Notify ? "1" : "0");
}

void ApplyPreferences(
    TDownloads& Downloads, const TPreferences& Prefs, std::function<void(const QString&)> Done)
{
    Downloads.SetLocalDir(Prefs.LocalDir);
    TEngineSettings S = Downloads.Engine().Settings();
    S.DownloadDir = QString::fromStdString(Prefs.LocalDir);
    S.SpeedLimit = QString::fromStdString(Prefs.SpeedLimit());
    S.MaxDownloads = Prefs.MaxDownloads;
    S.Connections = Prefs.Connections;
    Downloads.Engine().ChangeOptions(S, std::move(Done));
}

TPreferencesDialog::TChooseFolder TPreferencesDialog::SetChooseFolderHandler(TChooseFolder Handler)
{
    TChooseFolder Old = std::move(ChooseFolder());
    ChooseFolder() = std::move(Handler);
    return Old;
}

TPreferencesDialog::TPreferencesDialog(const TPreferences& Prefs, QWidget* Parent)
    : QDialog(Parent)
    , FStart(Prefs)
{
    setObjectName(QStringLiteral("PreferencesDialog"));
    setWindowTitle(QStringLiteral("Fetchwell Preferences"));
    auto* Form = new QFormLayout;
    Form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);

    eFolder = new QLineEdit(QString::fromStdString(Prefs.LocalDir), this);
    eFolder->setObjectName(QStringLiteral("eFolder"));
    eFolder->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    auto* Browse = new QPushButton(QStringLiteral("&Browse..."), this);
    Browse->setObjectName(QStringLiteral("bBrowse"));
    Browse->setAccessibleName(QStringLiteral("Browse for the download folder"));
    auto* FolderRow = new QHBoxLayout;
    FolderRow->addWidget(eFolder, 1);
    FolderRow->addWidget(Browse);
    Form->addRow(QStringLiteral("Download &folder:"), FolderRow);
    static_cast<QLabel*>(Form->labelForField(FolderRow))->setBuddy(eFolder);

    seMaxDownloads = new QSpinBox(this);
    seMaxDownloads->setObjectName(QStringLiteral("seMaxDownloads"));
    seMaxDownloads->setRange(1, MaxDownloadsLimit);
    seMaxDownloads->setValue(Prefs.MaxDownloads);
    Form->addRow(QStringLiteral("&At most this many at once:"), seMaxDownloads);

    seSpeedLimit = new QSpinBox(this);
    seSpeedLimit->setObjectName(QStringLiteral("seSpeedLimit"));
    seSpeedLimit->setRange(0, 100 * 1024 * 1024);
    seSpeedLimit->setSingleStep(64);
    seSpeedLimit->setSuffix(QStringLiteral(" KiB/s"));
    seSpeedLimit->setSpecialValueText(QStringLiteral("No limit"));
    seSpeedLimit->setValue(Prefs.SpeedLimitK);
    Form->addRow(QStringLiteral("&Speed limit in all:"), seSpeedLimit);

    seConnections = new QSpinBox(this);
    seConnections->setObjectName(QStringLiteral("seConnections"));
    seConnections->setRange(1, ConnectionsLimit);
    seConnections->setValue(Prefs.Connections);
    Form->addRow(QStringLiteral("&Connections per server:"), seConnections);

    cbNotify = new QCheckBox(QStringLiteral("&Tell the desktop when a download ends"), this);
    cbNotify->setObjectName(QStringLiteral("cbNotify"));
    cbNotify->setChecked(Prefs.Notify);
    Form->addRow(cbNotify);

    // Screen readers read each field by its label.
    for (QWidget* Field : {static_cast<QWidget*>(eFolder), static_cast<QWidget*>(seMaxDownloads),
             static_cast<QWidget*>(seSpeedLimit), static_cast<QWidget*>(seConnections)}) {
        const QWidget* Label = Field == eFolder ? Form->labelForField(FolderRow) : Form->labelForField(Field);
        if (const auto* L = qobject_cast<const QLabel*>(Label))
            Field->setAccessibleName(L->text().remove(QLatin1Char('&')).remove(QLatin1Char(':')));
    }

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->setObjectName(QStringLiteral("bbButtons"));
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Form);
    Layout->addStretch(1);
    Layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Browse, &QPushButton::clicked, this, [this] {
        const QString Chosen = ChooseFolder()(this, eFolder->text());
        if (!Chosen.isEmpty())
            eFolder->setText(QDir::cleanPath(Chosen));
    });
}

TPreferences TPreferencesDialog::Preferences() const
{
    TPreferences P = FStart;
    QString Folder = QDir::cleanPath(eFolder->text().trimmed());
    P.LocalDir = Folder.toStdString();
    P.MaxDownloads = seMaxDownloads->value();
    P.SpeedLimitK = seSpeedLimit->value();
    P.Connections = seConnections->value();
    P.Notify = cbNotify->isChecked();
    return P;
}

void TPreferencesDialog::accept()
{
    const QString Folder = eFolder->text().trimmed();
    auto Refuse = [this](const std::string& Why) {
        MessageDlg(Why, TMsgDlgType::mtError, mbOK);
        eFolder->setFocus();
        eFolder->selectAll();
    };
    if (Folder.isEmpty() || !QDir::isAbsolutePath(Folder)) {
        Refuse("The download folder must be a full path, beginning with \"/\".");
        return;
    }
    if (Folder.contains(QLatin1Char('\n')) || Folder.contains(QLatin1Char('\r'))) {
        Refuse("The download folder must not hold a line break.");
        return;
    }
    const QFileInfo Info(Folder);
    if (Info.exists() && !Info.isDir()) {
        Refuse("The download folder " + Folder.toStdString() + " is a file.");
        return;
    }
    if (!Info.exists() && !QDir().mkpath(Folder)) {
        Refuse("Cannot create the download folder " + Folder.toStdString() + ".");
        return;
    }
    QDialog::accept();
}

} // namespace lf::fetchwell
