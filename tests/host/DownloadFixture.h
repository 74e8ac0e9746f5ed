// What the downloading tests share: a real web server on the loopback interface
// (lighttpd, with a configuration the test writes), and the reference manager in
// downloading mode, headless, whose lines the test reads.
#pragma once

#include "HostFixture.h"

#include "../support/TestFiles.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTcpSocket>

#include <functional>
#include <string>
#include <vector>

namespace lf::test {

// The SHA-256 of a file's bytes, in hex; empty when it cannot be read.
std::string FileHash(const std::string& File);

// What a test adds to the server: configuration lines, and a TLS listener.
struct TWebServerSetup {
    // Appended to the configuration (server.modules += (...), mimetype.assign := (...)).
    std::string Config;
    // PEM files of a certificate and its key: a second port then speaks TLS.
    std::string CertFile;
    std::string KeyFile;
};

// Makes a self-signed certificate for 127.0.0.1 with openssl, valid for a day, into
// CertFile and KeyFile; false (with the reason added as a failure) when it cannot.
bool MakeSelfSignedCertificate(const std::string& CertFile, const std::string& KeyFile);

// Trusts the certificate in CertFile (PEM) for the TLS connections from now on: it is
// added to the default configuration's authorities.
void TrustCertificate(const std::string& CertFile);

// Loopback is reached straight while one lives, whatever proxies the machine names.
struct TNoProxies {
    const TScopedEnv P1 {"http_proxy", std::nullopt};
    const TScopedEnv P2 {"HTTP_PROXY", std::nullopt};
    const TScopedEnv P3 {"https_proxy", std::nullopt};
    const TScopedEnv P4 {"HTTPS_PROXY", std::nullopt};
    const TScopedEnv P5 {"all_proxy", std::nullopt};
    const TScopedEnv P6 {"ALL_PROXY", std::nullopt};
};

// lighttpd serving a folder of the test's own on 127.0.0.1, with Range requests
// and an access log that names each request's Range and Content-Encoding headers.
class TWebServer {
public:
    TWebServer();
    explicit TWebServer(const TWebServerSetup& Setup);
    ~TWebServer();
    TWebServer(const TWebServer&) = delete;
    TWebServer& operator=(const TWebServer&) = delete;

    bool Running() const { return FProcess.state() == QProcess::Running; }
    int Port() const noexcept { return FPort; }
    std::string URL(const std::string& Path) const;
    // The same on the TLS listener.
    int TlsPort() const noexcept { return FTlsPort; }
    std::string TlsURL(const std::string& Path) const;
    // The document root.
    std::string Root() const { return (FDir.Path() / "www").string(); }
    // Puts Data at Name under the document root; returns its path.
    std::string PutText(const std::string& Name, const std::string& Data);
    // Puts a file of Size random bytes at Name under the document root; returns its path.
    std::string Put(const std::string& Name, std::size_t Size);
    // The access log so far: per request the method line, the status and the Range header.
    std::string Log() const;

private:
    TTempDir FDir;
    QProcess FProcess;
    int FPort = 0;
    int FTlsPort = 0;
};

// The reference manager in downloading mode, with a state folder, settings and a
// record of its own in Home; LocalDir is its download folder.
class TDownloadManager {
public:
    struct TSetup {
        std::string Home;
        std::string LocalDir;
        QStringList Args;
        // PATH for the manager; the test's own when empty.
        std::string Path;
        // Start it without the right to override file permissions, which root has:
        // a folder without write permission is then one for the manager too.
        bool WithoutOverride = false;
    };
    explicit TDownloadManager(TSetup Setup);
    ~TDownloadManager();
    TDownloadManager(const TDownloadManager&) = delete;
    TDownloadManager& operator=(const TDownloadManager&) = delete;

    bool Offered() const noexcept { return FOffered; }
    bool Running() const { return FProcess.state() == QProcess::Running; }
    // Waits for a line of its output that begins with Prefix; returns it, or empty.
    std::string WaitForLine(const std::string& Prefix, int Ms = 20000);
    // Waits for the state line (complete, failed...) of the download of URL.
    std::string WaitForState(const std::string& State, const std::string& URL, int Ms = 20000);
    const std::vector<std::string>& Lines() const noexcept { return FLines; }
    std::string Errors() const { return FErrors; }
    std::string Recorded() const;
    // Waits until Count lines begin with Prefix; returns the Count-th, or empty.
    std::string WaitForNthLine(const std::string& Prefix, std::size_t Count, int Ms = 20000);
    // The pid of its aria2, from the line that says the engine is ready (the Count-th
    // such line: aria2 is started again when it ends).
    long EnginePid(std::size_t Count = 1);
    long Pid() const { return static_cast<long>(FProcess.processId()); }
    // Kills it (SIGKILL) and waits until its aria2 has gone too.
    void Kill();

private:
    void Read();
    TSetup FSetup;
    QProcess FProcess;
    std::string FPending;
    std::vector<std::string> FLines;
    std::string FErrors;
    bool FOffered = false;
};

// Whether the process is gone (or a zombie, which no longer holds any file).
bool ProcessGone(long Pid);

} // namespace lf::test
