// lighttpd on the loopback interface for the benchmarks that download, in a scratch
// folder of the benchmark's own; stopped with its object.
#pragma once

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

namespace lf::bench {

// A port on 127.0.0.1 that is free when asked.
inline quint16 FreePort()
{
    QTcpServer S;
    S.listen(QHostAddress::LocalHost, 0);
    return S.serverPort();
}

// Dir/www with 20 small files, f0.bin to f19.bin; returns the folder.
inline QString PutSmallFiles(const QTemporaryDir& Dir)
{
    const QString Www = Dir.filePath(QStringLiteral("www"));
    QDir().mkpath(Www);
    for (int I = 0; I < 20; ++I) {
        QFile F(Www + QStringLiteral("/f%1.bin").arg(I));
        F.open(QIODevice::WriteOnly);
        F.write(QByteArray(2048 + I, 'x'));
    }
    return Www;
}

// lighttpd serving Root on 127.0.0.1, with Config appended to its configuration, which
// goes into Dir.
class TLighttpd {
public:
    TLighttpd(const QTemporaryDir& Dir, const QString& Root, const QString& Config = QString())
        : FPort(FreePort())
    {
        QFile Conf(Dir.filePath(QStringLiteral("lighttpd.conf")));
        Conf.open(QIODevice::WriteOnly);
        Conf.write(
            QStringLiteral("server.document-root = \"%1\"\nserver.bind = \"127.0.0.1\"\nserver.port = %2\n%3")
                .arg(Root, QString::number(FPort), Config)
                .toUtf8());
        Conf.close();
        FProcess.start(QStringLiteral(LINKFOLD_LIGHTTPD_BIN),
            {QStringLiteral("-D"), QStringLiteral("-f"), Conf.fileName()});
    }
    ~TLighttpd() { Stop(); }
    TLighttpd(const TLighttpd&) = delete;
    TLighttpd& operator=(const TLighttpd&) = delete;

    quint16 Port() const noexcept { return FPort; }
    // Whether it takes connections within about 12 seconds.
    bool WaitUntilServing()
    {
        for (int I = 0; I < 100; ++I) {
            QTcpSocket S;
            S.connectToHost(QHostAddress::LocalHost, FPort);
            if (S.waitForConnected(100))
                return true;
            QThread::msleep(20);
        }
        return false;
    }
    void Stop()
    {
        FProcess.terminate();
        FProcess.waitForFinished(5000);
    }

private:
    quint16 FPort;
    QProcess FProcess;
};

} // namespace lf::bench
