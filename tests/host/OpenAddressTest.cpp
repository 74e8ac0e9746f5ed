// File > Open address against a real web server on the loopback interface: lighttpd
// with CGI scripts for redirects, headers and stalls, on-the-fly compression, and a
// TLS listener with a certificate made for the test.
#include "HostFixture.h"
#include "LoopbackServerSuite.h"

#include "dialogs/OpenAddress.h"
#include "host/Send.h"
#include "main/PageLoad.h"
#include "main/main.h"
#include "platform/SysUtils.h"
#include "qtplatform/ComCtrls.h"
#include "qtplatform/QtStrings.h"

#include <QAction>
#include <QFile>
#include <QMimeData>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lf {
namespace {

using test::TScopedEnv;
using test::TWebServer;

// What Qt warns of while one lives: from any thread, debug and info lines aside.
class TQtWarnings {
public:
    TQtWarnings()
    {
        Current = this;
        FBefore = qInstallMessageHandler(&Note);
    }
    ~TQtWarnings()
    {
        qInstallMessageHandler(FBefore);
        Current = nullptr;
    }
    std::vector<std::string> Taken()
    {
        const std::lock_guard<std::mutex> Lock(FMutex);
        return FWarnings;
    }

private:
    static void Note(QtMsgType Type, const QMessageLogContext&, const QString& Text)
    {
        if (Type == QtDebugMsg || Type == QtInfoMsg)
            return;
        const std::lock_guard<std::mutex> Lock(Current->FMutex);
        Current->FWarnings.push_back(Text.toStdString());
    }
    static inline TQtWarnings* Current = nullptr;
    QtMessageHandler FBefore = nullptr;
    std::mutex FMutex;
    std::vector<std::string> FWarnings;
};

// One server for the whole suite; its scripts know both of its ports.
class OpenAddress : public test::TLoopbackServerSuite {
protected:
    static void SetUpTestSuite()
    {
        StartServer({"mod_deflate"},
            "server.modules += (\"mod_cgi\", \"mod_deflate\")\n"
            "server.stream-response-body = 2\n"
            "cgi.assign = (\".cgi\" => \"/bin/sh\")\n"
            "mimetype.assign := (\".html\" => \"text/html\", \".pdf\" => \"application/pdf\")\n"
            "deflate.mimetypes = (\"text/html\")\n"
            "$HTTP[\"url\"] =~ \"^/gzip/\" { deflate.allowed-encodings = (\"gzip\") }\n"
            "$HTTP[\"url\"] =~ \"^/deflate/\" { deflate.allowed-encodings = (\"deflate\") }\n"
            "$HTTP[\"url\"] =~ \"^/br/\" { deflate.allowed-encodings = (\"br\") }\n"
            "$HTTP[\"url\"] =~ \"^/zstd/\" { deflate.allowed-encodings = (\"zstd\") }\n"
            "$HTTP[\"url\"] =~ \"^/plain/\" { deflate.mimetypes = (\"none/none\") }\n"
            "$HTTP[\"url\"] =~ \"^/plain/slow/\" { connection.kbytes-per-second = 32 }\n");
        if (!Server || !Server->Running())
            return;
        const std::string Plain = std::to_string(Server->Port());
        const std::string Head = "printf 'Content-Type: text/html\\r\\n\\r\\n'\n";
        // Two redirects, the second to another folder; the page names what it was sent.
        Server->PutText("r1.cgi", "printf 'Status: 302 Found\\r\\nLocation: /r2.cgi\\r\\n\\r\\n'\n");
        Server->PutText("r2.cgi",
            "printf 'Status: 301 Moved Permanently\\r\\nLocation: /dir/final.cgi?x=1\\r\\n\\r\\n'\n");
        Server->PutText("dir/final.cgi",
            Head
                + "printf '<a href=\"next.html\">n</a> <img src=\"../img/a.png\">'\n"
                  "printf '<a href=\"/agent/%s\">a</a>' \"$HTTP_USER_AGENT\"\n"
                  "printf '<a href=\"/cookie?%s\">c</a>' \"$HTTP_COOKIE\"\n");
        Server->PutText(
            "fails.cgi", "printf 'Status: 500 Internal Server Error\\r\\n'\n" + Head + "echo oops\n");
        Server->PutText("setcookie.cgi", "printf 'Set-Cookie: visit=yes; Path=/\\r\\n'\n" + Head);
        // N redirects before the page.
        Server->PutText("chain.cgi",
            "n=${QUERY_STRING:-0}\n"
            "if [ \"$n\" -gt 0 ]; then printf 'Status: 302 Found\\r\\nLocation: /chain.cgi?%d\\r\\n\\r\\n' "
            "$((n-1)); exit 0; fi\n"
                + Head + "printf '<a href=\"end.html\">e</a>'\n");
        // The header says windows-1252, the page says UTF-8: the byte E9 is an e acute.
        const std::string Latin = "printf '<meta charset=\"utf-8\"><a href=\"caf\\351.html\">c</a>'\n";
        Server->PutText(
            "latin.cgi", "printf 'Content-Type: text/html; charset=windows-1252\\r\\n\\r\\n'\n" + Latin);
        Server->PutText("declared.cgi", Head + Latin);
        // Headers and part of the body, then nothing.
        Server->PutText("stall.cgi", Head + "printf '<a href=\"early.html\">e</a>'\nexec sleep 20\n");
        // A body without a length, larger than the test's limit.
        Server->PutText("endless.cgi", Head + "yes '<a href=\"x.html\">x</a>' | head -c 300000\n");
        std::string Page;
        for (int I = 0; I < 200; ++I)
            Page += "<a href=\"file" + std::to_string(I) + ".html\">link " + std::to_string(I) + "</a>\n";
        for (const char* Folder : {"gzip", "deflate", "br", "zstd", "plain"})
            Server->PutText(std::string(Folder) + "/page.html", Page);
        Server->PutText("big.html", std::string(200000, ' ') + "<a href=\"x.html\">x</a>");
        Server->PutText("plain/slow/page.html", std::string(300000, ' '));
        Server->PutText("doc.pdf", "%PDF-1.4\n%%EOF\n");
        Server->PutText("tls/page.html", "<a href=\"other.html\">o</a>");
        Server->PutText("tls/down.cgi",
            "printf 'Status: 302 Found\\r\\nLocation: http://127.0.0.1:" + Plain
                + "/dir/final.cgi\\r\\n\\r\\n'\n");
    }
    void SetUp() override
    {
        TLoopbackServerSuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        FOldAddress = SetOpenAddressFunction([this](std::string& URL, bool& Clear) {
            URL = AnswerAddress;
            Clear = AnswerClear;
            return 1;
        });
        FOldSend = SetSendDialogFunction([this](const std::string& URL, const std::string&, bool& Delete) {
            Offers.push_back(URL);
            Delete = false;
            return 1;
        });
        Boxes = std::make_unique<test::TMessageBoxRecorder>();
        Form = std::make_unique<TFetchwellAddonForm>();
        // The question whether a changed list is to be saved is not this test's.
        Form->miClassicLinkRules->setChecked(false);
        Form->show();
        Boxes->Boxes.clear();
    }
    void TearDown() override
    {
        if (Form) { // made last by SetUp
            Form->Trash(nullptr);
            Form.reset();
            Boxes.reset();
            SetOpenAddressFunction(FOldAddress);
            SetSendDialogFunction(FOldSend);
        }
        TLoopbackServerSuite::TearDown();
    }

    // File > Open address, as its menu item runs it, then the wait until it is done.
    void Open(const std::string& Address, bool Clear = false)
    {
        AnswerAddress = Address;
        AnswerClear = Clear;
        OpenItem()->trigger();
        EXPECT_FALSE(Form->LoadingAddress().empty());
        EXPECT_TRUE(test::WaitFor([&] { return Form->LoadingAddress().empty(); }, 20000)) << Address;
    }
    QAction* OpenItem() { return Form->findChild<QAction*>(QStringLiteral("miOpenAddress")); }

    std::vector<std::string> Rows() const
    {
        std::vector<std::string> R;
        for (const TURLRow& Row : Form->URLs().Rows())
            R.push_back(Row.FullURL());
        std::sort(R.begin(), R.end());
        return R;
    }
    bool HasRow(const std::string& URL) const
    {
        const std::vector<std::string> R = Rows();
        return std::find(R.begin(), R.end(), URL) != R.end();
    }
    // The text of the last error box, as shown (the full stop added), or empty.
    std::string LastError() const
    {
        for (auto B = Boxes->Boxes.rbegin(); B != Boxes->Boxes.rend(); ++B)
            if (B->Type == TMsgDlgType::mtError)
                return B->Text;
        return std::string();
    }
    // Rows that stand for a list the user had before.
    void FillEarlierRows()
    {
        Form->AddURL("http://earlier.example/a.html");
        Form->AddURL("http://earlier.example/b.html");
    }
    std::string AnswerAddress;
    bool AnswerClear = false;
    std::vector<std::string> Offers;
    std::unique_ptr<test::TMessageBoxRecorder> Boxes;
    std::unique_ptr<TFetchwellAddonForm> Form;
    TOpenAddressFunction FOldAddress;
    TSendDialogFunction FOldSend;
};

TEST_F(OpenAddress, APageAfterTwoRedirectsIsReadAgainstItsFinalAddressWithTheRunsCookies)
{
    Open(Server->URL("setcookie.cgi"));
    EXPECT_EQ(Boxes->Boxes.size(), 0u) << LastError();
    // No links there: said as for a file.
    EXPECT_EQ(Form->StatusBar->PanelText(1), "No links found in " + Server->URL("setcookie.cgi"));

    FillEarlierRows();
    Open(Server->URL("r1.cgi"), true);
    EXPECT_EQ(Boxes->Boxes.size(), 0u) << LastError();
    const std::vector<std::string> Expected {Server->URL("agent/Linkfold/" LINKFOLD_VERSION),
        Server->URL("cookie?visit=yes"), Server->URL("dir/next.html"), Server->URL("img/a.png")};
    EXPECT_EQ(Rows(), Expected);
    // Ended as an import ends: sorted by host part, the status panel free again.
    EXPECT_EQ(Form->SortColumn(), 0);
    EXPECT_TRUE(Form->SortAscending());
    EXPECT_EQ(Form->StatusBar->PanelText(0), "");
    EXPECT_FALSE(Form->findChild<QToolButton*>(QStringLiteral("bCancelAddress"))->isVisible());
}

TEST_F(OpenAddress, UnderTheClassicRulesThePagesFolderIsTheDefaultURL)
{
    Form->miClassicLinkRules->setChecked(true);
    Open(Server->URL("r1.cgi"));
    EXPECT_EQ(LastError(), "");
    EXPECT_TRUE(HasRow(Server->URL("dir/next.html")));
    for (const std::string& Row : Rows())
        EXPECT_EQ(Row, LowerCase(Row)) << "classic rows are in lower case";
    EXPECT_EQ(Form->URLs().Rules(), TLinkRules::Classic);
}

TEST_F(OpenAddress, TenRedirectsAreFollowedAndTheEleventhIsRefused)
{
    Open(Server->URL("chain.cgi?10"));
    EXPECT_EQ(LastError(), "");
    EXPECT_TRUE(HasRow(Server->URL("end.html")));

    Form->Trash(nullptr);
    Open(Server->URL("chain.cgi?11"));
    EXPECT_EQ(LastError(), "Cannot open " + Server->URL("chain.cgi?11") + ": more than 10 redirects.");
    EXPECT_EQ(Form->URLs().Count(), 0u);
}

TEST_F(OpenAddress, TheHeadersCharsetComesBeforeThePagesOwn)
{
    Open(Server->URL("latin.cgi"));
    Open(Server->URL("declared.cgi"));
    EXPECT_EQ(LastError(), "");
    // The header's windows-1252 reads E9 as an e acute; the page's UTF-8 alone cannot.
    EXPECT_EQ(
        Rows(), (std::vector<std::string> {Server->URL("caf%C3%A9.html"), Server->URL("caf%EF%BF%BD.html")}));
}

TEST_F(OpenAddress, CompressedBodiesAreReadAsTheirPages)
{
    const std::vector<std::string> Encodings {"gzip", "deflate", "br", "zstd", "plain"};
    for (const std::string& Encoding : Encodings) {
        SCOPED_TRACE(Encoding);
        Form->Trash(nullptr);
        Open(Server->URL(Encoding + "/page.html"));
        EXPECT_EQ(LastError(), "");
        ASSERT_EQ(Form->URLs().Count(), 200u);
        EXPECT_TRUE(HasRow(Server->URL(Encoding + "/file199.html")));
    }
    // The server did compress them; it writes its log a moment later.
    const auto Logged = [&] {
        for (const std::string& Encoding : Encodings)
            if (Server->Log().find("GET /" + Encoding + "/page.html") == std::string::npos)
                return false;
        return true;
    };
    EXPECT_TRUE(test::WaitFor(Logged, 10000));
    const std::string Log = Server->Log();
    for (const std::string& Encoding : Encodings) {
        const std::size_t Line = Log.rfind("GET /" + Encoding + "/page.html");
        ASSERT_NE(Line, std::string::npos);
        const std::string Text = Log.substr(Line, Log.find('\n', Line) - Line);
        EXPECT_NE(Text.find(" enc=" + (Encoding == "plain" ? std::string("-") : Encoding)), std::string::npos)
            << Text;
    }
}

TEST_F(OpenAddress, ErrorsAreToldAndLeaveTheListAsItWas)
{
    PageLimits().MaxBytes = 64 * 1024;
    PageLimits().IdleMs = 700;
    struct TCase {
        std::string Address;
        std::string Error;
    };
    const std::vector<TCase> Cases {
        {Server->URL("missing.html"), ": 404 Not Found"},
        {Server->URL("fails.cgi"), ": 500 Internal Server Error"},
        // Known from its length, and found while it comes.
        {Server->URL("big.html"), ": the page is larger than 64 KB"},
        {Server->URL("endless.cgi"), ": the page is larger than 64 KB"},
        {Server->URL("stall.cgi"), ": no data came for 700 ms"},
        {"http://127.0.0.1:1/", ": Connection refused"},
    };
    FillEarlierRows();
    const std::vector<std::string> Before = Rows();
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Address);
        Boxes->Boxes.clear();
        Open(C.Address, true);
        ASSERT_EQ(Boxes->Boxes.size(), 1u);
        EXPECT_EQ(Boxes->Boxes[0].Type, TMsgDlgType::mtError);
        EXPECT_EQ(LastError(), "Cannot open " + C.Address + C.Error + ".");
        EXPECT_EQ(Rows(), Before);
        EXPECT_EQ(Form->StatusBar->PanelText(0), "");
    }
}

TEST_F(OpenAddress, NoAnswerOfAServerMakesQtWarn)
{
    PageLimits().MaxBytes = 64 * 1024;
    PageLimits().IdleMs = 700;
    const std::vector<std::string> Addresses {
        Server->URL("r1.cgi"),
        Server->URL("missing.html"),
        Server->URL("fails.cgi"),
        Server->URL("chain.cgi?11"),
        Server->URL("big.html"),
        Server->URL("endless.cgi"),
        Server->URL("stall.cgi"),
        Server->URL("doc.pdf"),
        "http://127.0.0.1:1/",
        Server->TlsURL("tls/page.html"),
    };
    for (const std::string& Address : Addresses) {
        SCOPED_TRACE(Address);
        TQtWarnings Warnings;
        Open(Address);
        // What the network still had queued for the load is delivered too.
        QTest::qWait(200);
        EXPECT_EQ(Warnings.Taken(), std::vector<std::string> {});
    }
}

TEST_F(OpenAddress, AFileThatIsNoPageIsOfferedToTheDownloadManager)
{
    FillEarlierRows();
    Open(Server->URL("doc.pdf"), true);
    ASSERT_EQ(Boxes->Boxes.size(), 1u);
    EXPECT_EQ(Boxes->Boxes[0].Type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(Boxes->Boxes[0].Text,
        "This address is not a page but application/pdf:\r\n" + Server->URL("doc.pdf")
            + "\r\nSend this URL to Fetchwell?");
    // Yes, the default: the send dialog offers it, as the open dialog's web mode does.
    EXPECT_EQ(Offers, std::vector<std::string> {Server->URL("doc.pdf")});
    EXPECT_TRUE(HasRow(Server->URL("doc.pdf")));
    EXPECT_TRUE(HasRow("http://earlier.example/a.html"));
}

TEST_F(OpenAddress, OverTlsATrustedCertificateLoadsAndARedirectToPlainHttpIsRefused)
{
    TrustTestCertificate();
    Open(Server->TlsURL("tls/page.html"));
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(Rows(), std::vector<std::string> {Server->TlsURL("tls/other.html")});

    Open(Server->TlsURL("tls/down.cgi"));
    EXPECT_EQ(LastError(),
        "Cannot open " + Server->TlsURL("tls/down.cgi") + ": refused the redirect from https to http ("
            + Server->URL("dir/final.cgi") + ")");
    EXPECT_EQ(Rows(), std::vector<std::string> {Server->TlsURL("tls/other.html")});
}

TEST_F(OpenAddress, AnUntrustedCertificateIsRefusedWithItsReason)
{
    Open(Server->TlsURL("tls/page.html"));
    EXPECT_EQ(LastError(),
        "Cannot open " + Server->TlsURL("tls/page.html")
            + ": the certificate of 127.0.0.1 is not trusted: The certificate is self-signed, and "
              "untrusted.");
    EXPECT_EQ(Form->URLs().Count(), 0u);
}

TEST_F(OpenAddress, CancelPartWayLeavesTheListAsItWas)
{
    for (const bool WithButton : {false, true}) {
        SCOPED_TRACE(WithButton ? "the Cancel button" : "Esc");
        FillEarlierRows();
        const std::vector<std::string> Before = Rows();
        AnswerAddress = Server->URL("stall.cgi");
        AnswerClear = true;
        OpenItem()->trigger();
        // Part of the page has come: the status bar counts it.
        ASSERT_TRUE(test::WaitFor(
            [&] { return Form->StatusBar->PanelText(0).find(" bytes") != std::string::npos; }, 10000));
        EXPECT_EQ(Form->StatusBar->PanelText(0).rfind("Loading " + AnswerAddress + "... ", 0), 0u)
            << Form->StatusBar->PanelText(0);
        auto* Cancel = Form->findChild<QToolButton*>(QStringLiteral("bCancelAddress"));
        ASSERT_TRUE(Cancel->isVisible());
        if (WithButton)
            QTest::mouseClick(Cancel, Qt::LeftButton);
        else
            QTest::keyClick(Form->ListView, Qt::Key_Escape);
        EXPECT_EQ(Form->LoadingAddress(), "");
        QTest::qWait(100);
        EXPECT_EQ(Rows(), Before);
        EXPECT_EQ(Boxes->Boxes.size(), 0u) << LastError();
        EXPECT_EQ(Form->StatusBar->PanelText(0), "");
        EXPECT_FALSE(Cancel->isVisible());
    }
}

TEST_F(OpenAddress, ThePagesSizeIsShownWhenTheServerGivesIt)
{
    AnswerAddress = Server->URL("plain/slow/page.html");
    OpenItem()->trigger();
    // Part of it has come: one decimal, the unit of the whole.
    const QRegularExpression Expected(QLatin1String("^")
        + QRegularExpression::escape(ToQString("Loading " + AnswerAddress))
        + QLatin1String("\\.\\.\\. [0-9]+\\.[0-9] of 300\\.0 kB$"));
    const auto Shown = [&] { return Expected.match(ToQString(Form->StatusBar->PanelText(0))).hasMatch(); };
    EXPECT_TRUE(test::WaitFor(Shown, 10000)) << Form->StatusBar->PanelText(0);
    QTest::keyClick(Form->ListView, Qt::Key_Escape);
    EXPECT_EQ(Form->LoadingAddress(), "");
}

TEST_F(OpenAddress, AWebLinkDroppedWithShiftIsOpenedAsAPage)
{
    QMimeData Data;
    Data.setUrls({QUrl(QString::fromStdString(Server->URL("dir/final.cgi")))});
    for (const bool Shift : {false, true}) {
        Form->Trash(nullptr);
        // As the window system delivers a drop onto the list.
        const Qt::KeyboardModifiers Keys = Shift ? Qt::ShiftModifier : Qt::NoModifier;
        QDragEnterEvent Enter(QPoint(20, 20), Qt::CopyAction, &Data, Qt::LeftButton, Keys);
        QCoreApplication::sendEvent(Form->ListView->viewport(), &Enter);
        ASSERT_TRUE(Enter.isAccepted());
        QDropEvent Drop(QPointF(20, 20), Qt::CopyAction, &Data, Qt::LeftButton, Keys);
        QCoreApplication::sendEvent(Form->ListView->viewport(), &Drop);
        if (!Shift) {
            // The link itself is the row.
            EXPECT_EQ(Rows(), std::vector<std::string> {Server->URL("dir/final.cgi")});
            continue;
        }
        EXPECT_EQ(Form->LoadingAddress(), Server->URL("dir/final.cgi"));
        EXPECT_TRUE(test::WaitFor([&] { return Form->LoadingAddress().empty(); }, 20000));
        EXPECT_TRUE(HasRow(Server->URL("dir/next.html")));
    }
}

TEST(OpenAddressArguments, OnlyHttpAndHttpsAddressesAreFetched)
{
    test::TTempDir Dir;
    EXPECT_TRUE(IsAddressArgument("http://h.example/page.html"));
    EXPECT_TRUE(IsAddressArgument("HTTPS://h.example/"));
    EXPECT_FALSE(IsAddressArgument("page.html"));
    EXPECT_FALSE(IsAddressArgument("ftp://h.example/page.html"));
    EXPECT_FALSE(IsAddressArgument("http://"));
    // A file of that name is a file.
    const std::filesystem::path Odd = Dir.Path() / "http:" / "h.example";
    std::filesystem::create_directories(Odd.parent_path());
    test::WriteFile(Odd.string(), "<a href=x>");
    const TScopedEnv Here("PWD", Dir.Path().string());
    std::filesystem::current_path(Dir.Path());
    EXPECT_FALSE(IsAddressArgument("http://h.example"));
    std::filesystem::current_path("/");
}

TEST(OpenAddressProgress, TheSizeIsInKilobytesOrMegabytesWhenKnownElseInBytes)
{
    struct TCase {
        std::int64_t Received;
        std::int64_t Total;
        std::string Text;
    };
    const std::vector<TCase> Cases {
        {0, 0, ""},
        {999, 0, "999 bytes"},
        {16383781, 0, "16,383,781 bytes"},
        {16383781, 50000000, "16.4 of 50.0 MB"},
        {16349999, 50000000, "16.3 of 50.0 MB"},
        {512000, 900000, "512.0 of 900.0 kB"},
        {0, 900000, "0.0 of 900.0 kB"},
        {50, 100, "0.1 of 0.1 kB"},
        // Below a megabyte as it is rounded: kB; from there on MB.
        {999949, 999949, "999.9 of 999.9 kB"},
        {999950, 999950, "1.0 of 1.0 MB"},
        {1000000, 1000000, "1.0 of 1.0 MB"},
        {0, 268435456, "0.0 of 268.4 MB"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(LoadedText(C.Received, C.Total), C.Text) << C.Received << " of " << C.Total;
}

} // namespace
} // namespace lf
