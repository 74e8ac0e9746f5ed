// fetchwell-shots [--dark] [--preferences] [--idle [--select-failed]]: the manager's
// window with live and past transfers, for screenshots (xvfb-run, then import -window
// root). The transfers are aria2 status objects made here; the window, its models and
// the dialog are the manager's own. --dark: Fusion with a dark palette. --preferences:
// the dialog open. --idle: no live transfer, and the past ones under 294 newer
// successes; --select-failed: History > Select failed run on it. It stays until it is
// closed.
#include "Downloads.h"
#include "Engine.h"
#include "History.h"
#include "MainWindow.h"
#include "Preferences.h"
#include "Transfers.h"

#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPalette>
#include <QSettings>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>

using namespace lf::fetchwell;

namespace {

QJsonObject Status(
    const QString& Gid, const char* State, qint64 Done, qint64 Total, qint64 Speed, const QString& Name)
{
    return QJsonObject {{QStringLiteral("gid"), Gid}, {QStringLiteral("status"), QLatin1String(State)},
        {QStringLiteral("completedLength"), QString::number(Done)},
        {QStringLiteral("totalLength"), QString::number(Total)},
        {QStringLiteral("downloadSpeed"), QString::number(Speed)},
        {QStringLiteral("dir"), QStringLiteral("/home/user/Downloads")},
        {QStringLiteral("files"),
            QJsonArray {QJsonObject {{QStringLiteral("path"), QStringLiteral("/home/user/Downloads/") + Name},
                {QStringLiteral("uris"),
                    QJsonArray {QJsonObject {{QStringLiteral("uri"),
                        QStringLiteral("https://mirror.example.org/pub/") + Name}}}}}}}};
}

QPalette Dark()
{
    QPalette P;
    const QColor Text(0xe8, 0xe8, 0xe8);
    P.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    P.setColor(QPalette::WindowText, Text);
    P.setColor(QPalette::Base, QColor(0x2b, 0x2b, 0x2b));
    P.setColor(QPalette::AlternateBase, QColor(0x32, 0x32, 0x32));
    P.setColor(QPalette::ToolTipBase, QColor(0x20, 0x20, 0x20));
    P.setColor(QPalette::ToolTipText, Text);
    P.setColor(QPalette::Text, Text);
    P.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    P.setColor(QPalette::ButtonText, Text);
    P.setColor(QPalette::BrightText, Qt::red);
    P.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    P.setColor(QPalette::HighlightedText, Qt::white);
    P.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    P.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    P.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    P.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    return P;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    const QStringList Args = QCoreApplication::arguments();
    if (Args.contains(QStringLiteral("--dark"))) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(Dark());
    }
    QTemporaryDir Dir;
    // The layout of this run only.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.path());
    TTransfers Model;
    THistory History(Dir.filePath(QStringLiteral("history.jsonl")));
    const qint64 Now = QDateTime::currentMSecsSinceEpoch();
    struct {
        const char* Name;
        TTransferState State;
        const char* Reason;
        qint64 Size;
        int MinutesAgo;
    } Past[] = {{"debian-12.5.0-amd64-netinst.iso", TTransferState::tsComplete, "", 658505728, 240},
        {"photos-2026.tar.gz", TTransferState::tsFailed,
            "cannot create the file: Permission denied (Download aborted.)", 0, 180},
        {"slides.pdf", TTransferState::tsRemoved, "", 2202009, 95},
        {"missing-page.html", TTransferState::tsFailed, "Resource not found", 0, 60},
        {"release-notes.txt", TTransferState::tsComplete, "", 18432, 12}};
    const bool Idle = Args.contains(QStringLiteral("--idle"));
    for (const auto& P : Past) {
        THistoryEntry E;
        E.URL = QStringLiteral("https://mirror.example.org/pub/") + QLatin1String(P.Name);
        E.Folder = QStringLiteral("/home/user/Downloads");
        E.File = P.State == TTransferState::tsFailed ? QString()
                                                     : E.Folder + QLatin1Char('/') + QLatin1String(P.Name);
        E.Size = P.Size;
        E.State = P.State;
        E.Reason = QLatin1String(P.Reason);
        E.Finished = Now - (P.MinutesAgo + (Idle ? 600 : 0)) * 60000LL;
        History.Add(E);
    }
    for (int I = 0; Idle && I < 294; ++I) {
        THistoryEntry E;
        const QString Name = QStringLiteral("scan-%1.pdf").arg(I + 1, 4, 10, QLatin1Char('0'));
        E.URL = QStringLiteral("https://archive.example.org/scans/") + Name;
        E.Folder = QStringLiteral("/home/user/Downloads/scans");
        E.File = E.Folder + QLatin1Char('/') + Name;
        E.Size = 180000 + I * 7919 % 900000;
        E.Finished = Now - (300 - I) * 60000LL;
        History.Add(E);
    }
    TEngine Engine(TEngineSettings {});
    TDownloads Downloads(
        Engine, Model, "/home/user/Downloads", [](const std::string&) { return true; }, &History);
    TMainWindow Window(Downloads);
    TPreferences Prefs;
    Prefs.LocalDir = "/home/user/Downloads";
    Prefs.MaxDownloads = 3;
    Prefs.SpeedLimitK = 2048;
    Prefs.Connections = 4;
    Window.SetPreferences(Dir.filePath(QStringLiteral("FETCHWELL.INI")).toStdString(), Prefs);
    qint64 Done = 0;
    auto Feed = [&] {
        Done += 3 << 20;
        Model.Update({Status(QStringLiteral("a1"), "active", (Done + (180LL << 20)) % (700LL << 20),
                          700LL << 20, 3276800, QStringLiteral("ubuntu-24.04-desktop-amd64.iso")),
            Status(QStringLiteral("a2"), "active", Done / 4 % (48LL << 20), 48LL << 20, 819200,
                QStringLiteral("libreoffice_24.2_amd64.deb")),
            Status(QStringLiteral("a3"), "paused", 5LL << 20, 20LL << 20, 0,
                QStringLiteral("podcast-episode-142.mp3")),
            Status(QStringLiteral("a4"), "waiting", 0, 0, 0, QStringLiteral("fonts.zip"))});
    };
    QTimer Tick;
    if (!Idle) {
        Feed();
        QObject::connect(&Tick, &QTimer::timeout, &Window, Feed);
        Tick.start(400);
    }
    Window.show();
    if (Args.contains(QStringLiteral("--select-failed")))
        QTimer::singleShot(300, &Window, [&] { Window.aSelectFailed->trigger(); });
    if (Args.contains(QStringLiteral("--preferences")))
        QTimer::singleShot(300, &Window, [&] { Window.ShowPreferences(); });
    return QApplication::exec();
}
