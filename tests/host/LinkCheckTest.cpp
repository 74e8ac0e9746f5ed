// Check links against real servers on the loopback interface: lighttpd with CGI scripts
// and a TLS listener, and tiny servers of the test's own that stall or hang up on HEAD
// and count their connections.
#include "HostFixture.h"
#include "LoopbackServerSuite.h"

#include "../support/MessageBoxRecorder.h"

#include "main/PageLoad.h"
#include "main/main.h"
#include "network/LinkCheck.h"
#include "qtplatform/ComCtrls.h"

#include <QAction>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lf {
namespace {

using test::TWebServer;
using TOutcome = TLinkCheckResult::TOutcome;

// An HTTP server on one loopback address that either says nothing at all, or hangs up
// on HEAD and answers a GET of the first byte; it counts the connections open at once.
class TTinyServer {
public:
    enum class TMode { Stall, HangUpOnHead };

    TTinyServer(const char* Address, TMode Mode)
        : FMode(Mode)
    {
        EXPECT_TRUE(FServer.listen(QHostAddress(QString::fromLatin1(Address)), 0)) << Address;
        QObject::connect(&FServer, &QTcpServer::newConnection, &FServer, [this] { Accept(); });
    }
    std::string URL(const std::string& Path) const
    {
        return "http://" + FServer.serverAddress().toString().toStdString() + ":"
            + std::to_string(FServer.serverPort()) + "/" + Path;
    }
    int Open = 0;
    int MostOpen = 0;
    int Accepted = 0;

private:
    void Accept()
    {
        while (QTcpSocket* Socket = FServer.nextPendingConnection()) {
            ++Accepted;
            MostOpen = std::max(MostOpen, ++Open);
            QObject::connect(Socket, &QTcpSocket::disconnected, Socket, [this, Socket] {
                --Open;
                Socket->deleteLater();
            });
            if (FMode == TMode::HangUpOnHead)
                QObject::connect(Socket, &QTcpSocket::readyRead, Socket, [Socket] {
                    const QByteArray Request = Socket->peek(4096);
                    if (!Request.contains("\r\n\r\n"))
                        return;
                    Socket->readAll();
                    if (Request.startsWith("HEAD ")) {
                        Socket->disconnectFromHost();
                        return;
                    }
                    const bool Ranged = Request.contains("\r\nRange: bytes=0-0\r\n");
                    Socket->write(Ranged
                            ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-0/777\r\n"
                              "Content-Type: Video/MP4; codecs=avc1\r\nContent-Length: 1\r\n\r\nx"
                            : "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
                });
        }
    }
    TMode FMode;
    QTcpServer FServer;
};

bool Same(const TLinkCheckResult& A, const TLinkCheckResult& B)
{
    return A.Outcome == B.Outcome && A.Status == B.Status && A.Type == B.Type && A.Size == B.Size
        && A.FinalURL == B.FinalURL;
}

std::string Shown(const TLinkCheckResult& R)
{
    return "{" + std::to_string(int(R.Outcome)) + ", \"" + R.Status + "\", \"" + R.Type + "\", "
        + std::to_string(R.Size) + ", \"" + R.FinalURL + "\"}";
}

// One server for the whole suite.
class LinkCheck : public test::TLoopbackServerSuite {
protected:
    static void SetUpTestSuite()
    {
        StartServer({},
            "server.modules += (\"mod_cgi\")\n"
            "cgi.assign = (\".cgi\" => \"/bin/sh\")\n"
            "mimetype.assign := (\".zip\" => \"application/zip\", \".html\" => \"text/html\")\n");
        if (!Server || !Server->Running())
            return;
        Server->Put("file.zip", 12345);
        Server->Put("dir/final.zip", 10);
        Server->PutText(
            "moved.cgi", "printf 'Status: 302 Found\\r\\nLocation: /dir/final.zip\\r\\n\\r\\n'\n");
        Server->PutText("moved2.cgi", "printf 'Status: 301 Moved\\r\\nLocation: /file.zip\\r\\n\\r\\n'\n");
        // HEAD refused; the first byte of a file of 4 GB given.
        Server->PutText("nohead.cgi",
            "if [ \"$REQUEST_METHOD\" = HEAD ]; then printf 'Status: 405 Method Not Allowed\\r\\n\\r\\n'; "
            "elif [ \"$HTTP_RANGE\" = bytes=0-0 ]; then printf 'Status: 206 Partial Content\\r\\n"
            "Content-Range: bytes 0-0/4000000000\\r\\nContent-Type: "
            "application/x-iso9660-image\\r\\n\\r\\nx'; "
            "else printf 'Status: 400 Bad Request\\r\\n\\r\\n'; fi\n");
        Server->PutText("fails.cgi", "printf 'Status: 500 Internal Server Error\\r\\n\\r\\n'\n");
        // Only the program's own user agent is served.
        Server->PutText("agent.cgi",
            "case \"$HTTP_USER_AGENT\" in Linkfold/*) printf 'Content-Type: text/plain\\r\\n\\r\\n';; "
            "*) printf 'Status: 403 Forbidden\\r\\n\\r\\n';; esac\n");
        Server->PutText("chain.cgi",
            "n=${QUERY_STRING:-0}\n"
            "if [ \"$n\" -gt 0 ]; then printf 'Status: 302 Found\\r\\nLocation: /chain.cgi?%d\\r\\n\\r\\n' "
            "$((n-1)); else printf 'Content-Type: text/html\\r\\n\\r\\n'; fi\n");
        Server->PutText("tls/down.cgi",
            "printf 'Status: 302 Found\\r\\nLocation: " + Server->URL("file.zip") + "\\r\\n\\r\\n'\n");
    }
    // Checks URLs to the end; the results by URL.
    std::map<std::string, TLinkCheckResult> Check(const std::vector<std::string>& URLs)
    {
        QObject Owner;
        TLinkCheck Checker(PageNetwork(&Owner), URLs);
        std::map<std::string, TLinkCheckResult> Results;
        bool Done = false;
        QObject::connect(&Checker, &TLinkCheck::Checked, &Owner,
            [&](const std::string& URL, const TLinkCheckResult& R) { Results.emplace(URL, R); });
        QObject::connect(&Checker, &TLinkCheck::Done, &Owner, [&] { Done = true; });
        Checker.Start();
        EXPECT_TRUE(test::WaitFor([&] { return Done; }, 20000));
        EXPECT_EQ(Results.size(), URLs.size());
        return Results;
    }
    void ExpectResults(const std::vector<std::pair<std::string, TLinkCheckResult>>& Cases)
    {
        std::vector<std::string> URLs;
        for (const auto& Case : Cases)
            URLs.push_back(Case.first);
        const std::map<std::string, TLinkCheckResult> Results = Check(URLs);
        for (const auto& [URL, Expected] : Cases) {
            const auto Found = Results.find(URL);
            ASSERT_NE(Found, Results.end()) << URL;
            EXPECT_TRUE(Same(Found->second, Expected))
                << URL << "\n  got  " << Shown(Found->second) << "\n  want " << Shown(Expected);
        }
    }
};

TEST_F(LinkCheck, EachURLGetsItsStateTypeSizeAndFinalAddress)
{
    const int Closed = [] {
        QTcpServer Probe;
        Probe.listen(QHostAddress::LocalHost, 0);
        return int(Probe.serverPort());
    }();
    const std::string NotWeb = "Cannot be checked: not an http or https address";
    ExpectResults({
        {Server->URL("file.zip"), {TOutcome::Alive, "200 OK", "application/zip", 12345, ""}},
        {Server->URL("nohead.cgi"),
            {TOutcome::Alive, "206 Partial Content", "application/x-iso9660-image", 4000000000, ""}},
        {Server->URL("moved.cgi"),
            {TOutcome::Alive, "200 OK", "application/zip", 10, Server->URL("dir/final.zip")}},
        {Server->URL("agent.cgi"), {TOutcome::Alive, "200 OK", "text/plain", -1, ""}},
        {Server->URL("missing.html"), {TOutcome::NotFound, "404 Not Found", "", -1, ""}},
        {Server->URL("fails.cgi"), {TOutcome::Failed, "500 Internal Server Error", "", -1, ""}},
        {Server->URL("chain.cgi?10"),
            {TOutcome::Alive, "200 OK", "text/html", -1, Server->URL("chain.cgi?0")}},
        {Server->URL("chain.cgi?11"),
            {TOutcome::Failed, "More than 10 redirects", "", -1, Server->URL("chain.cgi?1")}},
        {"http://127.0.0.1:" + std::to_string(Closed) + "/x",
            {TOutcome::Failed, "Connection refused", "", -1, ""}},
        {Server->TlsURL("file.zip"),
            {TOutcome::Failed, "The certificate is self-signed, and untrusted", "", -1, ""}},
        {"ftp://127.0.0.1/a.zip", {TOutcome::Failed, NotWeb, "", -1, ""}},
        {"file:///tmp/a.zip", {TOutcome::Failed, NotWeb, "", -1, ""}},
        {"images/a.gif", {TOutcome::Failed, NotWeb, "", -1, ""}},
    });
    // A HEAD each, a ranged GET only where HEAD was refused; nothing was downloaded. The
    // server writes its log a moment later.
    EXPECT_TRUE(
        test::WaitFor([&] { return Server->Log().find("GET /nohead.cgi") != std::string::npos; }, 10000));
    const std::string Log = Server->Log();
    EXPECT_NE(Log.find("\"HEAD /file.zip HTTP/1.1\" 200"), std::string::npos) << Log;
    EXPECT_NE(Log.find("\"HEAD /nohead.cgi HTTP/1.1\" 405"), std::string::npos) << Log;
    EXPECT_NE(Log.find("\"GET /nohead.cgi HTTP/1.1\" 206 range=bytes=0-0"), std::string::npos) << Log;
    EXPECT_EQ(Log.find("GET /file.zip"), std::string::npos) << Log;
}

TEST_F(LinkCheck, OverTlsATrustedCertificateIsCheckedAndARedirectToPlainHttpRefused)
{
    TrustTestCertificate();
    ExpectResults({
        {Server->TlsURL("file.zip"), {TOutcome::Alive, "200 OK", "application/zip", 12345, ""}},
        {Server->TlsURL("tls/down.cgi"),
            {TOutcome::Failed, "Refused the redirect from https to http (" + Server->URL("file.zip") + ")",
                "", -1, ""}},
    });
}

TEST_F(LinkCheck, AServerThatHangsUpOnHeadIsAskedForTheFirstByte)
{
    TTinyServer Tiny("127.0.0.1", TTinyServer::TMode::HangUpOnHead);
    ExpectResults({{Tiny.URL("clip"), {TOutcome::Alive, "206 Partial Content", "video/mp4", 777, ""}}});
}

TEST_F(LinkCheck, AServerThatSaysNothingFailsAfterTheIdleLimit)
{
    PageLimits().IdleMs = 300;
    TTinyServer Tiny("127.0.0.1", TTinyServer::TMode::Stall);
    ExpectResults({{Tiny.URL("x"), {TOutcome::Failed, "No data came for 300 ms", "", -1, ""}}});
}

// Hosts that stall: six connections a host at most, 32 in all; Stop closes them and
// leaves the rest unsent.
TEST_F(LinkCheck, ConnectionsAreLimitedAHostAndInAllAndStopClosesThem)
{
    // One host with ten URLs, then eight hosts with six each.
    for (const int HostCount : {1, 8}) {
        SCOPED_TRACE(HostCount);
        std::vector<std::unique_ptr<TTinyServer>> Hosts;
        std::vector<std::string> URLs;
        for (int H = 1; H <= HostCount; ++H) {
            const std::string Address = "127.0.0." + std::to_string(H);
            Hosts.push_back(std::make_unique<TTinyServer>(Address.c_str(), TTinyServer::TMode::Stall));
            for (int I = 0; I < (HostCount == 1 ? 10 : 6); ++I)
                URLs.push_back(Hosts.back()->URL("f" + std::to_string(I)));
        }
        const int Expected = HostCount == 1 ? 6 : 32;
        QObject Owner;
        TLinkCheck Checker(PageNetwork(&Owner), URLs);
        int Results = 0;
        QObject::connect(&Checker, &TLinkCheck::Checked, &Owner, [&] { ++Results; });
        const auto Count = [&](int TTinyServer::*Field) {
            int N = 0;
            for (const auto& H : Hosts)
                N += (*H).*Field;
            return N;
        };
        Checker.Start();
        ASSERT_TRUE(test::WaitFor([&] { return Count(&TTinyServer::Open) == Expected; }, 10000));
        // Time for a connection too many to show.
        QTest::qWait(300);
        for (const auto& H : Hosts)
            EXPECT_LE(H->MostOpen, 6);
        EXPECT_EQ(Count(&TTinyServer::Accepted), Expected);
        EXPECT_TRUE(Checker.Running());

        Checker.Stop();
        EXPECT_FALSE(Checker.Running());
        EXPECT_TRUE(test::WaitFor([&] { return Count(&TTinyServer::Open) == 0; }, 5000));
        QTest::qWait(200);
        EXPECT_EQ(Count(&TTinyServer::Accepted), Expected);
        EXPECT_EQ(Results, 0);
    }
}

// The command in the window.
class CheckLinks : public LinkCheck {
protected:
    void SetUp() override
    {
        LinkCheck::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Boxes = std::make_unique<test::TMessageBoxRecorder>();
        Form = std::make_unique<TFetchwellAddonForm>();
        Form->miClassicLinkRules->setChecked(false);
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        // The manager is not this test's.
        Boxes->Boxes.clear();
    }
    void TearDown() override
    {
        if (Form) {
            Form->Trash(nullptr);
            Form.reset();
        }
        Boxes.reset();
        LinkCheck::TearDown();
    }
    void Add(const std::vector<std::string>& URLs)
    {
        for (const std::string& URL : URLs)
            ASSERT_TRUE(Form->AddURL(URL)) << URL;
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> R;
        for (const TURLRow& Row : Form->URLs().Rows())
            R.push_back(Row.FullURL());
        std::sort(R.begin(), R.end());
        return R;
    }
    const TLinkCheckResult* ResultOf(const std::string& URL) const
    {
        const TURLList& L = Form->URLs();
        for (std::size_t I = 0; I < L.Count(); ++I)
            if (L.Row(I).FullURL() == URL)
                return L.CheckResult(I);
        return nullptr;
    }
    std::string ImportStatus() const { return Form->StatusBar->PanelText(0); }
    std::string ListStatus() const { return Form->StatusBar->PanelText(1); }
    QAction* Item(const char* Name) const { return Form->findChild<QAction*>(QString::fromLatin1(Name)); }

    std::unique_ptr<test::TMessageBoxRecorder> Boxes;
    std::unique_ptr<TFetchwellAddonForm> Form;
};

TEST_F(CheckLinks, CtrlKChecksAllRowsAndUseFinalAddressesReplacesTheRedirectedOnes)
{
    Add({Server->URL("file.zip"), Server->URL("missing.html"), Server->URL("moved.cgi"),
        Server->URL("moved2.cgi")});
    QTest::keyClick(Form->ListView, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(Form->CheckingLinks());
    EXPECT_EQ(ImportStatus(), "Checking 0 of 4");
    ASSERT_TRUE(test::WaitFor([&] { return !Form->CheckingLinks(); }, 20000));
    EXPECT_EQ(ListStatus(), "3 alive, 1 not found, 0 failed");
    EXPECT_EQ(ImportStatus(), "") << "the progress goes with the check";
    ASSERT_TRUE(ResultOf(Server->URL("missing.html")));
    EXPECT_EQ(ResultOf(Server->URL("missing.html"))->Status, "404 Not Found");
    ASSERT_TRUE(ResultOf(Server->URL("moved.cgi")));
    EXPECT_EQ(ResultOf(Server->URL("moved.cgi"))->FinalURL, Server->URL("dir/final.zip"));

    // Only the selected rows: moved2.cgi is left as it is.
    Form->URLs().SelectOnly(TURLList::npos, TURLList::npos);
    for (std::size_t I = 0; I < Form->URLs().Count(); ++I)
        if (Form->URLs().Row(I).FullURL() != Server->URL("moved2.cgi"))
            Form->URLs().SetSelected(I, true);
    Item("miUseFinalAddresses2")->trigger();
    EXPECT_EQ(Rows(),
        (std::vector<std::string> {Server->URL("dir/final.zip"), Server->URL("file.zip"),
            Server->URL("missing.html"), Server->URL("moved2.cgi")}));
    EXPECT_EQ(ListStatus(), "1 row changed to the final address");
    // The new row shows what the check found at its address.
    ASSERT_TRUE(ResultOf(Server->URL("dir/final.zip")));
    EXPECT_EQ(ResultOf(Server->URL("dir/final.zip"))->Size, 10);
    EXPECT_EQ(ResultOf(Server->URL("dir/final.zip"))->FinalURL, "");

    // Now all rows: moved2.cgi leads to a row the list has, and goes.
    Form->URLs().SelectOnly(TURLList::npos, TURLList::npos);
    Item("miUseFinalAddresses2")->trigger();
    EXPECT_EQ(Rows(),
        (std::vector<std::string> {
            Server->URL("dir/final.zip"), Server->URL("file.zip"), Server->URL("missing.html")}));
    EXPECT_EQ(ListStatus(), "0 rows changed to the final address, 1 dropped as repeats");
    Item("miUseFinalAddresses2")->trigger();
    EXPECT_EQ(ListStatus(), "No checked row was redirected");
    EXPECT_EQ(Boxes->Boxes.size(), 0u) << (Boxes->Boxes.empty() ? "" : Boxes->Boxes[0].Text);
}

TEST_F(CheckLinks, EscStopsACheckAndTheListMayChangeMeanwhile)
{
    for (const bool WithButton : {false, true}) {
        SCOPED_TRACE(WithButton ? "the Cancel button" : "Esc");
        TTinyServer Stalls("127.0.0.1", TTinyServer::TMode::Stall);
        Add({Stalls.URL("a"), Stalls.URL("b"), Stalls.URL("c"), Server->URL("file.zip")});
        Item("miCheckLinks2")->trigger();
        ASSERT_TRUE(
            test::WaitFor([&] { return ImportStatus() == "Checking 1 of 4" && Stalls.Open == 3; }, 10000))
            << ImportStatus();
        // A second Check links leaves the running one alone.
        Form->URLs().SelectOnly(0, 0);
        Item("miCheckLinks2")->trigger();
        QTest::qWait(300);
        EXPECT_EQ(ImportStatus(), "Checking 1 of 4");
        // Rows deleted and the list cleared while the check runs.
        Form->DeleteURL(nullptr);
        EXPECT_EQ(Form->URLs().Count(), 3u);
        Form->Trash(nullptr);
        auto* Cancel = Form->findChild<QToolButton*>(QStringLiteral("bCancelCheck"));
        ASSERT_TRUE(Cancel->isVisible());
        if (WithButton)
            QTest::mouseClick(Cancel, Qt::LeftButton);
        else
            QTest::keyClick(Form->ListView, Qt::Key_Escape);
        EXPECT_FALSE(Form->CheckingLinks());
        EXPECT_EQ(ListStatus(),
            std::string(WithButton ? "Stopped: " : "Stopped with Esc: ")
                + "1 alive, 0 not found, 0 failed, 3 not checked");
        EXPECT_FALSE(Cancel->isVisible());
        EXPECT_TRUE(test::WaitFor([&] { return Stalls.Open == 0; }, 5000));
        // The window goes on as before.
        Add({Server->URL("file.zip")});
        Item("miCheckLinks2")->trigger();
        ASSERT_TRUE(test::WaitFor([&] { return !Form->CheckingLinks(); }, 20000));
        EXPECT_EQ(ListStatus(), "1 alive, 0 not found, 0 failed");
        Form->Trash(nullptr);
    }
}

TEST_F(CheckLinks, EscStopsALoadAndACheckThatRunTogether)
{
    TTinyServer Stalls("127.0.0.1", TTinyServer::TMode::Stall);
    Add({Stalls.URL("a")});
    Form->OpenAddresses({Stalls.URL("page.html")});
    Item("miCheckLinks2")->trigger();
    ASSERT_TRUE(test::WaitFor([&] { return Stalls.Open == 2; }, 10000));
    QTest::keyClick(Form->ListView, Qt::Key_Escape);
    EXPECT_EQ(Form->LoadingAddress(), "");
    EXPECT_FALSE(Form->CheckingLinks());
    EXPECT_EQ(ListStatus(), "Stopped with Esc: 0 alive, 0 not found, 0 failed, 1 not checked");
    EXPECT_TRUE(test::WaitFor([&] { return Stalls.Open == 0; }, 5000));
    EXPECT_EQ(Boxes->Boxes.size(), 0u);
}

} // namespace
} // namespace lf
