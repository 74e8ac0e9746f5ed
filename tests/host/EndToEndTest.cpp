// End to end on the loopback interface: a page imported into Linkfold, its rows sent
// through the real send dialog to the manager that Linkfold starts, and the files
// fetched by aria2 from a real web server.
#include "DownloadFixture.h"
#include "HostFixture.h"

#include "dialogs/openHTML.h"
#include "host/Global.h"
#include "host/Send.h"
#include "main/main.h"
#include "qtplatform/FileEdit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace lf {
namespace {

using test::FileHash;
using test::TScopedEnv;

TEST(EndToEnd, APagesLinksSentThroughTheDialogArriveByteForByte)
{
    test::TWebServer Server;
    ASSERT_TRUE(Server.Running());
    std::map<std::string, std::string> Served; // URL -> the served file's hash
    for (const auto& [Name, Size] : std::map<std::string, std::size_t> {{"files/report.pdf", 150000},
             {"files/data set.csv", 4000}, {"files/archive.tar.gz", 600000}, {"pictures/photo.jpg", 30000}})
        Served[Server.URL(Name)] = FileHash(Server.Put(Name, Size));
    Served[Server.URL("files/data%20set.csv")] = Served[Server.URL("files/data set.csv")];
    Served.erase(Server.URL("files/data set.csv"));

    test::THostSetup Setup;
    const std::string Downloads = Setup.Path("downloads") + "/";
    const std::string Record = Setup.Path("record.txt");
    const TScopedEnv State("XDG_STATE_HOME", Setup.Path("state"));
    const TScopedEnv NoProxy("http_proxy", std::nullopt);
    const TScopedEnv NoProxy2("HTTP_PROXY", std::nullopt);
    const TScopedEnv NoProxy3("all_proxy", std::nullopt);
    Setup.RegisterHost(
        Setup.InstallManager("bin/fetchwell", "Mode=download\r\nHeadless=1\r\nRecord=" + Record, Downloads));

    std::string Page = test::ReadFile(std::string(LINKFOLD_TEST_DATA) + "/downloads-page.html");
    Page.replace(Page.find("@BASE@"), 6, Server.URL(""));
    const std::string PageFile = Setup.Path("page.html");
    test::WriteFile(PageFile, Page);

    test::TMessageBoxRecorder Boxes;
    auto Form = std::make_unique<TFetchwellAddonForm>();
    EXPECT_EQ(DownloadDir, Downloads);
    const auto OldOpen
        = SetOpenDialogFunction([&](std::string& URL, std::string& FileName, bool& Clear, bool& Web) {
              URL.clear();
              FileName = PageFile;
              Clear = true;
              Web = false;
              return 1;
          });
    Form->ImportHTML(Form.get());
    SetOpenDialogFunction(OldOpen);
    ASSERT_EQ(Form->URLs().Count(), Served.size());
    for (std::size_t I = 0; I < Form->URLs().Count(); ++I) {
        EXPECT_EQ(Served.count(Form->URLs().Row(I).FullURL()), 1u) << Form->URLs().Row(I).FullURL();
        Form->URLs().SetSelected(I, true);
    }

    std::unique_ptr<TSendForm> OwnSendForm;
    if (!SendForm) {
        OwnSendForm = std::make_unique<TSendForm>();
        SendForm = OwnSendForm.get();
    }
    // Every row with the proposed name; the photo's row is kept in the list.
    std::map<std::string, std::string> Proposed; // URL -> local name
    QTimer Poll;
    Poll.setInterval(10);
    QObject::connect(&Poll, &QTimer::timeout, &Poll, [&] {
        if (!SendForm->isVisible() || QApplication::activeModalWidget() != SendForm)
            return;
        const std::string URL = SendForm->eURL->text().toStdString();
        if (Proposed.count(URL))
            return; // still answering the last one
        Proposed[URL] = SendForm->eFilename->Text();
        SendForm->DeleteAfterSend->setChecked(URL.find("photo") == std::string::npos);
        QTest::mouseClick(SendForm->bSend, Qt::LeftButton);
    });
    Poll.start();
    Form->miSendClick(Form.get());
    Poll.stop();

    EXPECT_EQ(Boxes.Boxes.size(), 0u) << (Boxes.Boxes.empty() ? "" : Boxes.Boxes.back().Text);
    ASSERT_EQ(Proposed.size(), Served.size());
    ASSERT_EQ(Form->URLs().Count(), 1u) << "the rows sent with Delete after send are gone";
    EXPECT_EQ(Form->URLs().Row(0).FullURL(), Server.URL("pictures/photo.jpg"));
    for (const auto& [URL, Hash] : Served) {
        const std::string& Local = Proposed[URL];
        EXPECT_EQ(Local.rfind(Downloads, 0), 0u) << Local;
        EXPECT_TRUE(test::WaitFor(
            [&] { return FileHash(Local) == Hash && !std::filesystem::exists(Local + ".aria2"); }, 20000))
            << URL << " -> " << Local;
    }
    const std::string Recorded = test::ReadFile(Record);
    for (const auto& [URL, Local] : Proposed)
        EXPECT_NE(Recorded.find(URL + "\t" + Local + "\n"), std::string::npos) << Recorded;
    test::StopServiceOwner();
}

} // namespace
} // namespace lf
