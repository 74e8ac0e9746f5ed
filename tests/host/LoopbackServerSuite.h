// A suite against one lighttpd on loopback for all of its tests, on plain HTTP and on TLS
// with a certificate the suite makes: StartServer in SetUpTestSuite; each test is skipped,
// with the reason, when a module or openssl is missing, and the run's page limits and
// default TLS configuration are put back after it, whatever it changed.
#pragma once

#include "DownloadFixture.h"

#include "main/PageLoad.h"

#include <QSslConfiguration>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

namespace lf::test {

class TLoopbackServerSuite : public testing::Test {
protected:
    // Modules: lighttpd's modules the suite needs besides mod_openssl ("mod_deflate");
    // Config: its own lines of the server's configuration. Leaves Server null or not
    // running when the server cannot start, and Skip set when the machine lacks a part.
    static void StartServer(std::initializer_list<const char*> Modules, const std::string& Config)
    {
        Dir = new TTempDir;
        Skip.clear();
        for (const std::string Module : Modules)
            if (!std::filesystem::exists("/usr/lib/lighttpd/" + Module + ".so"))
                Skip = MissingModule(Module);
        if (!std::filesystem::exists("/usr/lib/lighttpd/mod_openssl.so"))
            Skip = MissingModule("mod_openssl");
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            Skip = "openssl is missing (Debian: openssl)";
        if (!Skip.empty())
            return;
        TWebServerSetup Setup;
        Setup.CertFile = Dir->File("cert.pem");
        Setup.KeyFile = Dir->File("key.pem");
        if (!MakeSelfSignedCertificate(Setup.CertFile, Setup.KeyFile))
            return;
        Setup.Config = Config;
        Server = new TWebServer(Setup);
    }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
        delete Dir;
        Dir = nullptr;
    }
    // A fixture that adds to these checks them first: when the test is skipped or its
    // server is not there, it returns at once.
    void SetUp() override
    {
        if (!Skip.empty())
            GTEST_SKIP() << Skip;
        ASSERT_TRUE(Server && Server->Running());
        FLimits = PageLimits();
        FSslDefault = QSslConfiguration::defaultConfiguration();
        FSaved = true;
    }
    void TearDown() override
    {
        if (!FSaved)
            return;
        PageLimits() = FLimits;
        QSslConfiguration::setDefaultConfiguration(FSslDefault);
    }
    void TrustTestCertificate() { TrustCertificate(Dir->File("cert.pem")); }

    static inline TTempDir* Dir = nullptr;
    static inline TWebServer* Server = nullptr;
    static inline std::string Skip;
    const TNoProxies NoProxies;

private:
    static std::string MissingModule(std::string Module)
    {
        std::string Package = "lighttpd-" + Module;
        for (char& C : Package)
            C = C == '_' ? '-' : C;
        return "lighttpd's " + Module + " is missing (Debian: " + Package + ")";
    }

    TPageLimits FLimits;
    QSslConfiguration FSslDefault;
    bool FSaved = false;
};

} // namespace lf::test
