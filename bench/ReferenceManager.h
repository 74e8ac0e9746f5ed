// The reference download manager, for the benchmarks that send it requests.
#pragma once

#include "hostcontract/HostContract.h"
#include "platform/DdeManBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

namespace lf::bench {

// The reference download manager, headless, started with Args before the options that
// put its downloads in Dir/dl, its state in Dir/state and its record in Dir/record.txt.
// It reaches the loopback interface straight, whatever proxies the machine names.
class TManager {
public:
    TManager(const QTemporaryDir& Dir, QStringList Args)
    {
        QFile Ini(Dir.filePath(QStringLiteral("fetchwell.ini")));
        Ini.open(QIODevice::WriteOnly);
        Ini.write(
            QStringLiteral("[Job defaults]\nLocalDir=%1\n").arg(Dir.filePath(QStringLiteral("dl"))).toUtf8());
        Ini.close();
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("XDG_STATE_HOME"), Dir.filePath(QStringLiteral("state")));
        for (const char* Proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            Env.remove(QLatin1String(Proxy));
        FProcess.setProcessEnvironment(Env);
        FProcess.setStandardOutputFile(QProcess::nullDevice());
        Args << QStringLiteral("--headless") << QStringLiteral("--settings") << Ini.fileName()
             << QStringLiteral("--record") << Dir.filePath(QStringLiteral("record.txt"));
        FProcess.start(QStringLiteral(LINKFOLD_FETCHWELL_BIN), Args);
    }
    ~TManager() { Stop(); }
    TManager(const TManager&) = delete;
    TManager& operator=(const TManager&) = delete;

    // Whether it offers its service on the session bus within Ms milliseconds.
    bool WaitUntilOffered(int Ms)
    {
        const QString Name = QString::fromStdString(DdeBusName(HostService));
        QElapsedTimer T;
        T.start();
        while (!QDBusConnection::sessionBus().interface()->isServiceRegistered(Name).value()) {
            if (T.elapsed() > Ms)
                return false;
            QThread::msleep(20);
        }
        return true;
    }
    void Stop()
    {
        FProcess.terminate();
        FProcess.waitForFinished(10000);
    }

private:
    QProcess FProcess;
};

} // namespace lf::bench
