#include "DownloadFixture.h"

#include "HostFixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>

namespace lf::test {

std::string FileHash(const std::string& File)
{
    QFile F(QString::fromStdString(File));
    if (!F.open(QIODevice::ReadOnly))
        return std::string();
    QCryptographicHash Hash(QCryptographicHash::Sha256);
    Hash.addData(&F);
    return Hash.result().toHex().toStdString();
}

bool ProcessGone(long Pid)
{
    std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string Line;
    if (!std::getline(Stat, Line))
        return true;
    const std::size_t Close = Line.rfind(')');
    return Close == std::string::npos || Line.substr(Close + 2, 1) == "Z";
}

namespace {
int FreePort()
{
    QTcpServer Probe;
    Probe.listen(QHostAddress::LocalHost, 0);
    return Probe.serverPort();
}
} // namespace

bool MakeSelfSignedCertificate(const std::string& CertFile, const std::string& KeyFile)
{
    QProcess OpenSSL;
    OpenSSL.setProcessChannelMode(QProcess::MergedChannels);
    OpenSSL.start(QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
            QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
            QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
            QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
            QStringLiteral("-keyout"), QString::fromStdString(KeyFile), QStringLiteral("-out"),
            QString::fromStdString(CertFile)});
    if (!OpenSSL.waitForFinished(30000) || OpenSSL.exitStatus() != QProcess::NormalExit
        || OpenSSL.exitCode() != 0) {
        ADD_FAILURE() << "openssl cannot make a certificate: " << OpenSSL.readAll().toStdString();
        return false;
    }
    return true;
}

void TrustCertificate(const std::string& CertFile)
{
    QSslConfiguration Config = QSslConfiguration::defaultConfiguration();
    Config.addCaCertificates(QSslCertificate::fromPath(QString::fromStdString(CertFile)));
    QSslConfiguration::setDefaultConfiguration(Config);
}

TWebServer::TWebServer()
    : TWebServer(TWebServerSetup())
{
}

TWebServer::TWebServer(const TWebServerSetup& Setup)
{
    const std::filesystem::path Root = FDir.Path() / "www";
    std::filesystem::create_directories(Root);
    // A port found free; lighttpd binds it a moment later, so try again if it lost it.
    for (int Try = 0; Try < 3 && !Running(); ++Try) {
        FPort = FreePort();
        std::string Tls;
        if (!Setup.CertFile.empty()) {
            do
                FTlsPort = FreePort();
            while (FTlsPort == FPort);
            Tls = "server.modules += (\"mod_openssl\")\n"
                  "$SERVER[\"socket\"] == \"127.0.0.1:"
                + std::to_string(FTlsPort) + "\" {\n  ssl.engine = \"enable\"\n  ssl.pemfile = \""
                + Setup.CertFile + "\"\n  ssl.privkey = \"" + Setup.KeyFile + "\"\n}\n";
        }
        WriteFile(FDir.File("lighttpd.conf"),
            "server.document-root = \"" + Root.string()
                + "\"\n"
                  "server.bind = \"127.0.0.1\"\n"
                  "server.port = "
                + std::to_string(FPort)
                + "\n"
                  "server.errorlog = \""
                + FDir.File("error.log")
                + "\"\n"
                  "server.modules = (\"mod_accesslog\")\n"
                  "accesslog.filename = \""
                + FDir.File("access.log")
                + "\"\n"
                  "accesslog.format = \"\\\"%r\\\" %>s range=%{Range}i enc=%{Content-Encoding}o\"\n"
                  "mimetype.assign = (\"\" => \"application/octet-stream\")\n"
                + Tls + Setup.Config);
        FProcess.setProgram(QStringLiteral(LINKFOLD_LIGHTTPD_BIN));
        FProcess.setArguments(
            {QStringLiteral("-D"), QStringLiteral("-f"), QString::fromStdString(FDir.File("lighttpd.conf"))});
        FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
        FProcess.start();
        if (!FProcess.waitForStarted(5000))
            break;
        // Up once it answers.
        WaitFor(
            [this] {
                if (!Running())
                    return true;
                QTcpSocket S;
                S.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(FPort));
                return S.waitForConnected(200);
            },
            5000);
    }
    if (!Running()) {
        const std::string Errors = std::filesystem::exists(FDir.File("error.log"))
            ? ReadFile(FDir.File("error.log"))
            : std::string();
        ADD_FAILURE() << "cannot start lighttpd (" << LINKFOLD_LIGHTTPD_BIN << "): " << Errors;
    }
}

TWebServer::~TWebServer()
{
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000))
            FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

std::string TWebServer::URL(const std::string& Path) const
{
    return "http://127.0.0.1:" + std::to_string(FPort) + "/" + Path;
}

std::string TWebServer::TlsURL(const std::string& Path) const
{
    return "https://127.0.0.1:" + std::to_string(FTlsPort) + "/" + Path;
}

std::string TWebServer::PutText(const std::string& Name, const std::string& Data)
{
    const std::filesystem::path P = FDir.Path() / "www" / Name;
    std::filesystem::create_directories(P.parent_path());
    WriteFile(P.string(), Data);
    return P.string();
}

std::string TWebServer::Put(const std::string& Name, std::size_t Size)
{
    const std::filesystem::path P = FDir.Path() / "www" / Name;
    std::filesystem::create_directories(P.parent_path());
    std::mt19937_64 Random(Size * 31 + Name.size());
    std::string Data(Size, '\0');
    for (char& C : Data)
        C = static_cast<char>(Random() & 0xFF);
    WriteFile(P.string(), Data);
    return P.string();
}

std::string TWebServer::Log() const
{
    return std::filesystem::exists(FDir.File("access.log")) ? ReadFile(FDir.File("access.log"))
                                                            : std::string();
}

TDownloadManager::TDownloadManager(TSetup Setup)
    : FSetup(std::move(Setup))
{
    const std::filesystem::path Home(FSetup.Home);
    std::filesystem::create_directories(Home);
    WriteFile((Home / "fetchwell.ini").string(), "[Job defaults]\r\nLocalDir=" + FSetup.LocalDir + "\r\n");
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString((Home / "state").string()));
    // Downloads from the loopback server go straight to it.
    for (const char* Proxy : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "HTTP_PROXY",
             "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY"})
        Env.remove(QLatin1String(Proxy));
    if (!FSetup.Path.empty())
        Env.insert(QStringLiteral("PATH"), QString::fromStdString(FSetup.Path));
    FProcess.setProcessEnvironment(Env);
    FProcess.setProgram(QString::fromStdString(FetchwellBin()));
    FProcess.setArguments(
        QStringList {QStringLiteral("--headless"), QStringLiteral("--settings"),
            QString::fromStdString((Home / "fetchwell.ini").string()), QStringLiteral("--record"),
            QString::fromStdString((Home / "record.txt").string())}
        + FSetup.Args);
    if (FSetup.WithoutOverride)
        FProcess.setChildProcessModifier([] {
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
            ::prctl(PR_CAPBSET_DROP, CAP_FOWNER, 0, 0, 0);
        });
    QObject::connect(&FProcess, &QProcess::readyReadStandardOutput, &FProcess, [this] { Read(); });
    QObject::connect(&FProcess, &QProcess::readyReadStandardError, &FProcess,
        [this] { FErrors += FProcess.readAllStandardError().toStdString(); });
    FProcess.start();
    if (!FProcess.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << FetchwellBin();
        return;
    }
    FOffered = WaitFor([this] { return ServiceOffered() || !Running(); }, 20000) && ServiceOffered();
    if (!FOffered)
        ADD_FAILURE() << "the manager does not offer its service: " << FErrors;
}

TDownloadManager::~TDownloadManager()
{
    StopManager(FProcess);
}

void TDownloadManager::Read()
{
    FPending += FProcess.readAllStandardOutput().toStdString();
    std::size_t End;
    while ((End = FPending.find('\n')) != std::string::npos) {
        FLines.push_back(FPending.substr(0, End));
        FPending.erase(0, End + 1);
    }
}

std::string TDownloadManager::WaitForLine(const std::string& Prefix, int Ms)
{
    std::string Found;
    WaitFor(
        [&] {
            for (const std::string& L : FLines)
                if (L.compare(0, Prefix.size(), Prefix) == 0) {
                    Found = L;
                    return true;
                }
            return false;
        },
        Ms);
    return Found;
}

std::string TDownloadManager::WaitForState(const std::string& State, const std::string& URL, int Ms)
{
    std::string Found;
    WaitFor(
        [&] {
            for (const std::string& L : FLines) {
                if (L.compare(0, State.size() + 1, State + '\t') != 0)
                    continue;
                const std::size_t UrlAt = L.find('\t', State.size() + 1);
                if (UrlAt != std::string::npos && L.compare(UrlAt + 1, URL.size() + 1, URL + '\t') == 0) {
                    Found = L;
                    return true;
                }
            }
            return false;
        },
        Ms);
    return Found;
}

std::string TDownloadManager::Recorded() const
{
    const std::string File = (std::filesystem::path(FSetup.Home) / "record.txt").string();
    return std::filesystem::exists(File) ? ReadFile(File) : std::string();
}

std::string TDownloadManager::WaitForNthLine(const std::string& Prefix, std::size_t Count, int Ms)
{
    std::string Found;
    WaitFor(
        [&] {
            std::size_t Seen = 0;
            for (const std::string& L : FLines)
                if (L.compare(0, Prefix.size(), Prefix) == 0 && ++Seen == Count) {
                    Found = L;
                    return true;
                }
            return false;
        },
        Ms);
    return Found;
}

long TDownloadManager::EnginePid(std::size_t Count)
{
    const std::string Line = WaitForNthLine("engine\tready\t", Count);
    return Line.empty() ? 0 : std::stol(Line.substr(13));
}

void TDownloadManager::Kill()
{
    const long Engine = EnginePid();
    FProcess.kill();
    FProcess.waitForFinished(10000);
    if (Engine > 0 && !WaitFor([Engine] { return ProcessGone(Engine); }, 15000))
        ADD_FAILURE() << "aria2 outlived the manager";
    WaitFor([] { return !ServiceOffered(); }, 10000);
}

} // namespace lf::test
