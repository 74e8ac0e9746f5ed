// "Keep the site's folders": the local names it proposes, the box remembered between
// runs, and pages of one site sent without asking arriving in their folders through
// the downloading manager and real aria2.
#include "DownloadFixture.h"
#include "HostFixture.h"

#include "host/Global.h"
#include "host/Send.h"
#include "host/SendMany.h"
#include "main/main.h"
#include "qtplatform/FileEdit.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace lf {
namespace {

TEST(SiteFolders, LocalNamesKeepHostFoldersAndFile)
{
    const std::string Long(300, 'x');
    std::string LongUTF8Encoded, LongUTF8Kept;
    for (int I = 0; I < 200; ++I)
        LongUTF8Encoded += "%C3%A9";
    for (int I = 0; I < 127; ++I)
        LongUTF8Kept += "\xC3\xA9"; // 254 bytes: the next character would pass 255
    const struct {
        std::string URL, Name;
    } Cases[] = {
        {"http://www.example.com/manual/intro/index.html", "www.example.com/manual/intro/index.html"},
        {"ftp://ftp.example.org/pub/x.tar.gz", "ftp.example.org/pub/x.tar.gz"},
        // The host as the URL parser gives it; a port not the scheme's own stays.
        {"http://WWW.Example.COM:8080/a/b.txt", "www.example.com_8080/a/b.txt"},
        {"http://h:80/a.txt", "h/a.txt"},
        {"https://user:secret@h/a.txt", "h/a.txt"},
        // Percent-decoded when that gives valid UTF-8, else as it stands.
        {"http://h/%C3%A9t%C3%A9/r%C3%A9sum%C3%A9%20final.pdf",
            "h/\xC3\xA9t\xC3\xA9/r\xC3\xA9sum\xC3\xA9 final.pdf"},
        {"http://h/\xE2\x82\xAC/x.txt", "h/\xE2\x82\xAC/x.txt"},
        {"http://h/%FF/a%E2%82.txt", "h/%FF/a%E2%82.txt"},
        {"http://h/%C0%AE%C0%AE/a.txt", "h/%C0%AE%C0%AE/a.txt"},
        // "." and ".." never climb: the parser resolves them, decoded ones are dropped.
        {"http://h/a/./b/../c/d.txt", "h/a/c/d.txt"},
        {"http://h/../../etc/passwd", "h/etc/passwd"},
        {"http://h/a/%2e%2E/d.txt", "h/d.txt"},
        {"http://h/a%2Fb/..%2F..%2Fx", "h/a_b/.._.._x"},
        {"http://h//a//b.txt", "h/a/b.txt"},
        {"http://h\\a\\b.txt", "h/a/b.txt"},
        // An empty file name.
        {"http://h/dir/", "h/dir/index.html"},
        {"http://h", "h/index.html"},
        {"http://h/a/..", "h/index.html"},
        // The query stays after a "_"; the fragment goes.
        {"http://h/list.php?page=2&sort=a%2Fb", "h/list.php_page=2&sort=a_b"},
        {"http://h/?q=1", "h/index.html_q=1"},
        {"http://h/a.html?", "h/a.html"},
        {"http://h/a.html#top", "h/a.html"},
        // Reserved characters and control characters (NUL, LF, DEL, NEL) become "_".
        {"http://h/x%3Ay%2A%3F%22%3C%3E%7C%5B%5D%5C.txt", "h/x_y_________.txt"},
        {"http://h/d%3Ae/a%00b%0A%7F%C2%85.txt", "h/d_e/a_b___.txt"},
        // Each name at most 255 bytes, cut between characters.
        {"http://h/" + Long + "/" + Long, "h/" + Long.substr(0, 255) + "/" + Long.substr(0, 255)},
        {"http://h/" + LongUTF8Encoded, "h/" + LongUTF8Kept},
        // A URL the parser refuses is split as written.
        {"http://exa mple.com:81/a b/c.txt?x", "exa mple.com_81/a b/c.txt_x"},
        // No host: the flat name.
        {"file:///home/u/a.txt", "flat.htm"},
        {"mailto:u@example.com", "flat.htm"},
        {"docs/a.html", "flat.htm"},
        {"http://?q", "flat.htm"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(SiteFolderLocalName(C.URL, "flat.htm"), C.Name) << C.URL;
}

class SiteFoldersBox : public testing::Test {
protected:
    void SetUp() override { FOldSendForm = SendForm; }
    void TearDown() override
    {
        SendForm = FOldSendForm;
        DownloadDir.clear();
    }
    TSendForm* FOldSendForm = nullptr;
};

TEST_F(SiteFoldersBox, IsRememberedAndSwapsTheProposedName)
{
    DownloadDir = "/dl/";
    {
        TSendForm F;
        EXPECT_FALSE(F.KeepSiteFolders->isChecked()) << "off until the user checks it";
        EXPECT_EQ(F.KeepSiteFolders->text().toStdString(), "Keep the site's &folders");
        EXPECT_LE(F.KeepSiteFolders->geometry().bottom(), F.height()) << "inside the dialog";
        F.ProposeLocalName("http://h/docs/index.html", "index.html");
        EXPECT_EQ(F.eFilename->Text(), "/dl/index.html");
        F.KeepSiteFolders->setChecked(true);
        EXPECT_EQ(F.eFilename->Text(), "/dl/h/docs/index.html");
        F.KeepSiteFolders->setChecked(false);
        EXPECT_EQ(F.eFilename->Text(), "/dl/index.html");
        // A name the user typed stays.
        F.eFilename->SetText("/dl/mine.html");
        F.KeepSiteFolders->setChecked(true);
        EXPECT_EQ(F.eFilename->Text(), "/dl/mine.html");
    }
    EXPECT_TRUE(KeepSiteFoldersRemembered());
    // The next run's dialog starts checked and proposes the folders.
    TSendForm Next;
    SendForm = &Next;
    std::string Shown;
    QTimer::singleShot(0, &Next, [&] {
        Shown = Next.eFilename->Text();
        QTest::mouseClick(Next.bSkip, Qt::LeftButton);
    });
    bool Delete = false;
    EXPECT_EQ(ExecuteSendDialog("http://h:8080/a/b/", "h_8080.htm", Delete), 5);
    EXPECT_EQ(Shown, "/dl/h_8080/a/b/index.html");
    EXPECT_TRUE(Next.KeepSiteFolders->isChecked());
    Next.KeepSiteFolders->setChecked(false);
    EXPECT_FALSE(KeepSiteFoldersRemembered());
}

// The eleven pages of a manual, and one that differs by its query, sent without
// asking: each arrives in its own folder, none renamed.
TEST(SiteFoldersDownload, PagesArriveInTheirSiteFolders)
{
    test::TWebServer Server;
    ASSERT_TRUE(Server.Running());
    test::TTempDir Dir;
    const std::string Downloads = Dir.File("downloads");
    test::TDownloadManager Manager({Dir.File("home"), Downloads, {}, "", false});
    ASSERT_TRUE(Manager.Offered());

    std::vector<std::string> Pages {"manual/index.html", "manual/a%20b/r%C3%A9sum%C3%A9.txt"};
    std::vector<std::string> Files {"manual/index.html", "manual/a b/r\xC3\xA9sum\xC3\xA9.txt"};
    for (int I = 1; I <= 9; ++I) {
        Pages.push_back("manual/ch" + std::to_string(I) + "/index.html");
        Files.push_back(Pages.back());
    }
    std::vector<std::string> Hashes;
    for (const std::string& F : Files)
        Hashes.push_back(test::FileHash(Server.Put(F, 1000 + Hashes.size())));
    Pages.push_back("manual/index.html?page=2");
    Files.push_back("manual/index.html_page=2");
    Hashes.push_back(Hashes.front());

    test::THostSetup Setup;
    test::TMessageBoxRecorder Boxes;
    TSendForm Dialog;
    TSendForm* const OldSendForm = SendForm;
    SendForm = &Dialog;
    Dialog.KeepSiteFolders->setChecked(true);
    auto Form = std::make_unique<TFetchwellAddonForm>();
    Form->show();
    // Linkfold proposes names in the manager's folder, as with the folder it found.
    DownloadDir = Downloads + "/";
    for (const std::string& P : Pages)
        Form->AddURL(Server.URL(P));
    Form->URLs().SelectOnly(0, Form->URLs().Count() - 1);
    Form->miSendSelectedClick(Form.get());
    QDeadlineTimer Deadline(60000);
    while (SendManyRun(*Form) && !Deadline.hasExpired())
        QTest::qWait(5);
    EXPECT_EQ(Boxes.Boxes.back().Text,
        "Fetchwell took 12 of 12 URLs.\r\n12 rows left the list (Delete after send).");

    const std::string Site = Downloads + "/127.0.0.1_" + std::to_string(Server.Port()) + "/";
    for (std::size_t I = 0; I < Pages.size(); ++I) {
        EXPECT_FALSE(Manager.WaitForState("complete", Server.URL(Pages[I])).empty()) << Pages[I];
        EXPECT_EQ(test::FileHash(Site + Files[I]), Hashes[I]) << Files[I];
    }
    // No file was renamed: no record line names another file in a third field.
    const std::string Record = Manager.Recorded();
    EXPECT_EQ(std::count(Record.begin(), Record.end(), '\t'), 12) << Record;
    Form.reset();
    SendForm = OldSendForm;
    DownloadDir.clear();
}

} // namespace
} // namespace lf
