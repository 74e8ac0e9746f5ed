// The send dialog for real: the window's send command, the dialog typed into, and the
// reference download manager on this test's own session bus.
#include "HostFixture.h"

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

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lf {
namespace {

using test::TFetchwell;
using test::THostSetup;
using test::TMessageBoxRecorder;

QColor TextColor(QLineEdit* E)
{
    return E->palette().color(QPalette::Text);
}

class SendDialog : public testing::Test {
protected:
    void SetUp() override
    {
        if (!SendForm) {
            FSendForm = std::make_unique<TSendForm>();
            SendForm = FSendForm.get();
        }
        SendForm->DeleteAfterSend->setChecked(true);
    }
    void TearDown() override
    {
        Form.reset();
        HostExePath.clear();
        DownloadDir.clear();
    }
    // The window, made once the hive is in place so that it finds what the test set up.
    void MakeForm(const std::vector<std::string>& URLs)
    {
        Form = std::make_unique<TFetchwellAddonForm>();
        for (const std::string& U : URLs)
            Form->AddURL(U);
    }
    // Runs the send command; each time the dialog is up, the next step acts on it.
    void Send(std::vector<std::function<void(TSendForm&)>> Steps)
    {
        std::size_t Next = 0;
        QTimer Poll;
        Poll.setInterval(10);
        QObject::connect(&Poll, &QTimer::timeout, &Poll, [&] {
            if (!SendForm->isVisible() || QApplication::activeModalWidget() != SendForm
                || Next >= Steps.size())
                return;
            Poll.stop();
            Steps[Next++](*SendForm);
            Poll.start();
        });
        Poll.start();
        Form->miSendClick(Form.get());
        EXPECT_EQ(Next, Steps.size()) << "the dialog came up as often as expected";
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> R;
        for (const TURLRow& Row : Form->URLs().Rows())
            R.push_back(Row.FullURL());
        return R;
    }
    static void Click(QPushButton* B) { QTest::mouseClick(B, Qt::LeftButton); }

    THostSetup Setup;
    TMessageBoxRecorder Boxes;
    std::unique_ptr<TFetchwellAddonForm> Form;

private:
    std::unique_ptr<TSendForm> FSendForm;
};

TEST_F(SendDialog, AcceptedWithAndWithoutDeleteAfterSend)
{
    TFetchwell Manager;
    ASSERT_TRUE(Manager.Offered());
    MakeForm({"http://h/a.html", "http://h/b.html", "http://h/c.html"});
    ASSERT_EQ(Boxes.Boxes.size(), 1u) << "no manager registered: the warning";
    Form->URLs().SetSelected(0, true);
    Form->URLs().SetSelected(2, true);
    Send({
        [](TSendForm& F) {
            EXPECT_EQ(F.eURL->text().toStdString(), "http://h/c.html");
            EXPECT_EQ(F.eFilename->Text(), "c.html") << "no download folder was found";
            EXPECT_EQ(F.windowTitle().toStdString(), "Send URL to Fetchwell");
            EXPECT_TRUE(F.bSend->isEnabled());
            EXPECT_EQ(F.focusWidget(), F.eURL) << "the URL has the focus when the dialog shows";
            Click(F.bSend);
        },
        [](TSendForm& F) {
            F.DeleteAfterSend->setChecked(false);
            F.eFilename->SetText("/tmp/renamed.html");
            QTest::keyClick(F.eURL, Qt::Key_Return); // Enter sends
        },
    });
    EXPECT_EQ(Rows(), (std::vector<std::string> {"http://h/a.html", "http://h/b.html"}));
    EXPECT_EQ(Manager.Recorded(), "http://h/c.html\tc.html\nhttp://h/a.html\t/tmp/renamed.html\n");
    EXPECT_EQ(Boxes.Boxes.size(), 1u);
    // The cleared box stays cleared for the next send command.
    Send({[](TSendForm& F) {
        EXPECT_FALSE(F.DeleteAfterSend->isChecked());
        Click(F.bSkip);
    }});
}

TEST_F(SendDialog, AnErrorReplyKeepsTheDialogAsTheUserLeftIt)
{
    TFetchwell Manager({QStringLiteral("--error"), QStringLiteral("Disk full")});
    MakeForm({"http://h/a.html"});
    Form->URLs().SetSelected(0, true);
    const std::size_t Before = Boxes.Boxes.size();
    Send({
        [](TSendForm& F) {
            F.eURL->setText(QStringLiteral("http://h/edited.html"));
            Click(F.bSend);
            EXPECT_TRUE(F.isVisible());
            EXPECT_EQ(F.eURL->text().toStdString(), "http://h/edited.html");
            Click(F.bCancel);
        },
    });
    ASSERT_EQ(Boxes.Boxes.size(), Before + 1);
    EXPECT_EQ(Boxes.Boxes.back().Text, "Fetchwell Error: Disk full.");
    EXPECT_EQ(Boxes.Boxes.back().Caption, "Linkfold");
    EXPECT_EQ(Rows(), (std::vector<std::string> {"http://h/a.html"})) << "nothing deleted";
}

TEST_F(SendDialog, NoReplyIsNotResponding)
{
    TFetchwell Manager({QStringLiteral("--no-reply")});
    test::TScopedDdeTimeouts Short({300, 2000, 3000});
    MakeForm({"http://h/a.html"});
    Form->URLs().SetSelected(0, true);
    Send({[](TSendForm& F) {
        Click(F.bSend);
        EXPECT_TRUE(F.isVisible());
        QTest::keyClick(&F, Qt::Key_Escape);
    }});
    EXPECT_EQ(Boxes.Boxes.back().Text, "Fetchwell is not responding.");
    EXPECT_EQ(Form->URLs().Count(), 1u);
}

TEST_F(SendDialog, TheLayerStartsAManagerThatIsNotRunning)
{
    const std::string Record = Setup.Path("record.txt");
    const std::string Downloads = Setup.Path("my downloads") + "/";
    Setup.RegisterHost(
        Setup.InstallManager("bin dir/fetchwell", "Mode=record\r\nRecord=" + Record, Downloads));
    ASSERT_FALSE(test::ServiceOffered());
    MakeForm({"http://h/a.html"});
    EXPECT_EQ(DownloadDir, Downloads);
    Form->URLs().SetSelected(0, true);
    Send({[&](TSendForm& F) {
        EXPECT_EQ(F.eFilename->Text(), Downloads + "a.html") << "a proposed name is never quoted";
        Click(F.bSend);
    }});
    EXPECT_EQ(Form->URLs().Count(), 0u);
    EXPECT_EQ(test::ReadFile(Record), "http://h/a.html\t" + Downloads + "a.html\n");
    test::StopServiceOwner();
}

TEST_F(SendDialog, AMissingManagerCannotBeConnected)
{
    Setup.RegisterHost(Setup.Path("nowhere/fetchwell"));
    test::TScopedDdeTimeouts Short({1000, 1000, 1000});
    MakeForm({"http://h/a.html"});
    Form->URLs().SetSelected(0, true);
    Send({[](TSendForm& F) {
        Click(F.bSend);
        EXPECT_TRUE(F.isVisible());
        Click(F.bCancel);
    }});
    EXPECT_EQ(Boxes.Boxes.back().Text, "Cannot connect to Fetchwell.");
}

TEST_F(SendDialog, LiveChecksOfBothFields)
{
    TSendForm F;
    struct TCase {
        const char* URL;
        const char* Name;
        bool URLGood, Enabled;
    };
    const TCase Cases[] = {
        {"http://h/a.html", "a.html", true, true},
        {"h/a.html", "a.html", false, false},
        {"http://", "a.html", false, false},
        {"http://h/", "/home/u/", true, false},
        {"http://h/", "x|y", true, false},
        {"http://h/", "why?*.html", true, true},
        {"http://h/", "\"/tmp/a b.html\"", true, false},
    };
    for (const TCase& C : Cases) {
        F.eURL->setText(QString::fromUtf8(C.URL));
        F.eFilename->SetText(C.Name);
        EXPECT_EQ(TextColor(F.eURL), C.URLGood ? QColor(0, 0, 0) : QColor(128, 0, 0)) << C.URL;
        EXPECT_EQ(F.bSend->isEnabled(), C.Enabled) << C.URL << " " << C.Name;
    }
    // A file chosen with the browse button whose path holds a blank comes back quoted.
    const auto Old = SetOpenDialogHandler([](TOpenDialog& D) {
        D.FileName = "/tmp/my files/a.html";
        return true;
    });
    F.eFilename->SetText("a.html");
    F.eFilename->DoClick();
    SetOpenDialogHandler(Old);
    EXPECT_EQ(F.eFilename->Text(), "\"/tmp/my files/a.html\"");
    EXPECT_FALSE(F.bSend->isEnabled());
}

TEST_F(SendDialog, ADoubleQuoteInTheURLCannotChangeTheRequest)
{
    TFetchwell Manager;
    MakeForm({});
    Form->URLs().AddURL("http://h/a\",\"/etc/passwd");
    Form->URLs().SetSelected(0, true);
    Send({[](TSendForm& F) {
        F.eFilename->SetText("safe.html");
        Click(F.bSend);
    }});
    EXPECT_EQ(Manager.Recorded(), "http://h/a%22,%22/etc/passwd\tsafe.html\n");
}

} // namespace
} // namespace lf
