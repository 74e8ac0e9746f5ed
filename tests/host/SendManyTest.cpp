// "Send selected without asking" in the real window, on this test's own session bus:
// the reference download manager records what it takes, or refuses, or is not there;
// the summary box is read through the message-box seam.
#include "../support/TestSettings.h"
#include "HostFixture.h"

#include "dialogs/openHTML.h"
#include "host/Global.h"
#include "host/Send.h"
#include "host/SendMany.h"
#include "main/main.h"

#include <QAction>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace lf {
namespace {

using test::TFetchwell;
using test::THostSetup;
using test::TMessageBoxRecorder;

std::vector<std::string> Lines(const std::string& Text)
{
    std::vector<std::string> R;
    std::size_t Start = 0;
    for (std::size_t End; (End = Text.find('\n', Start)) != std::string::npos; Start = End + 1)
        R.push_back(Text.substr(Start, End - Start));
    return R;
}

std::string Numbered(const char* Pattern, int I)
{
    char Buf[64];
    std::snprintf(Buf, sizeof Buf, Pattern, I);
    return Buf;
}

class SendMany : public testing::Test {
protected:
    void SetUp() override
    {
        FOldSendForm = SendForm;
        FSendForm = std::make_unique<TSendForm>();
        SendForm = FSendForm.get();
        // No send dialog may come up for any row, and no other command may run.
        FOldDialog = SetSendDialogFunction([this](const std::string&, const std::string&, bool&) {
            ++Dialogs;
            return 2;
        });
        FOldOpen = SetOpenDialogFunction([this](std::string&, std::string&, bool&, bool&) {
            ++Dialogs;
            return 2;
        });
    }
    void TearDown() override
    {
        Form.reset();
        SetSendDialogFunction(FOldDialog);
        SetOpenDialogFunction(FOldOpen);
        SendForm = FOldSendForm;
        HostExePath.clear();
        DownloadDir.clear();
        EXPECT_EQ(Dialogs, 0);
    }

    // The window, made once the hive is in place, with Rows selected.
    void MakeForm(const std::vector<std::string>& Rows)
    {
        Form = std::make_unique<TFetchwellAddonForm>();
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Form->ListView->setFocus();
        for (const std::string& U : Rows)
            Form->AddURL(U);
        Form->URLs().SelectOnly(0, Form->URLs().Count() - 1);
    }
    static std::vector<std::string> Rows(int N, const char* Pattern = "http://h.example/f%03d.zip")
    {
        std::vector<std::string> R;
        for (int I = 0; I < N; ++I)
            R.push_back(Numbered(Pattern, I));
        return R;
    }
    // Waits for the run to end with its one summary box and returns it.
    TMessageBox Summary()
    {
        QDeadlineTimer Deadline(60000);
        while (SendManyRun(*Form) && !Deadline.hasExpired())
            QTest::qWait(5);
        EXPECT_EQ(SendManyRun(*Form), nullptr) << "the run did not end";
        std::vector<TMessageBox> Found;
        for (const TMessageBox& B : Boxes.Boxes)
            if (B.Text.rfind("Fetchwell took ", 0) == 0)
                Found.push_back(B);
        EXPECT_EQ(Found.size(), 1u);
        return Found.empty() ? TMessageBox() : Found.back();
    }
    std::vector<std::string> SelectedRows() const
    {
        std::vector<std::string> R;
        for (std::size_t I = 0; I < Form->URLs().Count(); ++I)
            if (Form->URLs().Selected(I))
                R.push_back(Form->URLs().Row(I).FullURL());
        return R;
    }

    THostSetup Setup;
    TMessageBoxRecorder Boxes;
    test::TClassicRules ClassicRules; // rows of any scheme, as the classic rules keep them
    std::unique_ptr<TFetchwellAddonForm> Form;
    int Dialogs = 0;

private:
    TSendForm* FOldSendForm = nullptr;
    std::unique_ptr<TSendForm> FSendForm;
    TSendDialogFunction FOldDialog;
    TOpenDialogFunction FOldOpen;
};

TEST_F(SendMany, TwoHundredRowsStartTheManagerAndArriveInOrder)
{
    const std::string Downloads = Setup.Path("downloads") + "/";
    const std::string Record = Setup.Path("record.txt");
    Setup.RegisterHost(Setup.InstallManager("bin/fetchwell", "Mode=record\r\nRecord=" + Record, Downloads));
    ASSERT_FALSE(test::ServiceOffered());
    MakeForm(Rows(200));

    // The status bar, read at every turn of the event loop while the run goes on.
    std::vector<std::string> Shown;
    bool Cut = false;
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, &Watch, [&] {
        const std::string S = Form->StatusBar->PanelText(0);
        if (!S.empty() && (Shown.empty() || Shown.back() != S))
            Shown.push_back(S);
        // The panel has room for the whole count (its text is inset by 3 pixels a side
        // within a 2-pixel frame).
        const int Room = Form->StatusBar->PanelWidth(0) - 8;
        Cut = Cut || Form->StatusBar->fontMetrics().horizontalAdvance(QString::fromStdString(S)) > Room;
    });
    Watch.start(0);
    QTest::keyClick(Form->ListView, Qt::Key_Return, Qt::ShiftModifier);
    const TMessageBox Box = Summary();
    Watch.stop();

    EXPECT_EQ(Box.Text, "Fetchwell took 200 of 200 URLs.\r\n200 rows left the list (Delete after send).");
    EXPECT_EQ(Box.Type, TMsgDlgType::mtInformation);
    std::vector<std::string> Expected;
    for (int I = 199; I >= 0; --I)
        Expected.push_back(
            Numbered("http://h.example/f%03d.zip", I) + "\t" + Downloads + Numbered("f%03d.zip", I));
    EXPECT_EQ(Lines(test::ReadFile(Record)), Expected) << "bottom up, each with its proposed local name";
    EXPECT_EQ(Form->URLs().Count(), 0u) << "Delete after send is checked";
    EXPECT_EQ(Form->StatusBar->PanelText(0), "");
    EXPECT_FALSE(Cut) << "the count did not fit its panel";
    EXPECT_EQ(Form->StatusBar->PanelWidth(0), 100);

    // The window went on turning its event loop: the count was seen rising.
    ASSERT_GE(Shown.size(), 3u);
    EXPECT_EQ(Shown.front(), "Sending 1 of 200");
    EXPECT_EQ(Shown.back(), "Sending 200 of 200");
    int Last = 0;
    for (const std::string& S : Shown) {
        int N = 0, Of = 0;
        ASSERT_EQ(std::sscanf(S.c_str(), "Sending %d of %d", &N, &Of), 2) << S;
        EXPECT_GT(N, Last);
        EXPECT_EQ(Of, 200);
        Last = N;
    }
    test::StopServiceOwner();
}

TEST_F(SendMany, UnderTheWebRulesEachRowGoesWithItsDecodedName)
{
    const std::string Downloads = Setup.Path("downloads") + "/";
    const std::string Record = Setup.Path("record.txt");
    Setup.RegisterHost(Setup.InstallManager("bin/fetchwell", "Mode=record\r\nRecord=" + Record, Downloads));
    ASSERT_FALSE(test::ServiceOffered());
    test::SetClassicLinkRules(false);
    MakeForm({"http://h.example/Docs/My%20Manual.PDF?v=2", "http://h.example/Docs/",
        "http://h.example/a/x%2Fy.zip"});
    ASSERT_EQ(Form->URLs().Rules(), TLinkRules::Web);
    QTest::keyClick(Form->ListView, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Summary().Text, "Fetchwell took 3 of 3 URLs.\r\n3 rows left the list (Delete after send).");
    EXPECT_EQ(Lines(test::ReadFile(Record)),
        (std::vector<std::string> {"http://h.example/a/x%2Fy.zip\t" + Downloads + "x%2Fy.zip",
            "http://h.example/Docs/\t" + Downloads + "h_example.htm",
            "http://h.example/Docs/My%20Manual.PDF?v=2\t" + Downloads + "My Manual.PDF"}));
    test::StopServiceOwner();
}

TEST_F(SendMany, RefusedRowsAreSummedUpAndStaySelected)
{
    TFetchwell Manager;
    ASSERT_TRUE(Manager.Offered());
    MakeForm({"http://h/a.zip", "gopher://h/b", "http://h/c.zip", "docs/d.html", "ftp://h/e.zip",
        "http://h/f<g>.zip"});
    SendForm->DeleteAfterSend->setChecked(false);
    // The pop-up menu's item, offered as soon as a row is selected.
    emit Form->pmListView->aboutToShow();
    QAction* Item = Form->findChild<QAction*>(QStringLiteral("miSendSelected"));
    ASSERT_TRUE(Item);
    EXPECT_TRUE(Item->isEnabled());
    Item->trigger();
    const TMessageBox Box = Summary();

    EXPECT_EQ(Lines(Manager.Recorded()),
        (std::vector<std::string> {
            "ftp://h/e.zip\te.zip", "http://h/c.zip\tc.zip", "http://h/a.zip\ta.zip"}));
    EXPECT_EQ(Box.Type, TMsgDlgType::mtWarning);
    EXPECT_EQ(Box.Text,
        "Fetchwell took 3 of 6 URLs.\r\n"
        "\r\n"
        "Not taken, still selected:\r\n"
        "1 URL: The local file name holds one of < > \" [ ] |.\r\n"
        "    http://h/f<g>.zip\r\n"
        "1 URL: Fetchwell downloads from web and FTP servers only; docs/d.html cannot be downloaded.\r\n"
        "1 URL: Fetchwell Error: Unsupported URL scheme \"gopher\" (only http, https and ftp)\r\n"
        "    gopher://h/b");
    EXPECT_EQ(Form->URLs().Count(), 6u) << "Delete after send is cleared";
    EXPECT_EQ(
        SelectedRows(), (std::vector<std::string> {"gopher://h/b", "docs/d.html", "http://h/f<g>.zip"}));

    // Nothing selected: the pop-up's item is disabled; the key and the URL menu's item
    // say what is missing in the status bar, without a box, and send nothing.
    Form->URLs().SelectOnly(TURLList::npos, TURLList::npos);
    Form->ListView->ItemsChanged();
    emit Form->pmListView->aboutToShow();
    EXPECT_FALSE(Item->isEnabled());
    Boxes.Boxes.clear();
    QTest::keyClick(Form->ListView, Qt::Key_Return, Qt::ShiftModifier);
    QTest::qWait(50);
    EXPECT_EQ(Form->StatusBar->PanelText(1), "Select the rows to send first.");
    EXPECT_EQ(SendManyRun(*Form), nullptr);
    // The note goes with the next change of the selection, and comes back from the menu.
    QTest::mouseClick(
        Form->ListView->viewport(), Qt::LeftButton, Qt::NoModifier, Form->ListView->ItemRect(0).center());
    EXPECT_EQ(Form->StatusBar->PanelText(1), "6 rows, 1 selected");
    Form->URLs().SelectOnly(TURLList::npos, TURLList::npos);
    Form->ListView->ItemsChanged();
    Form->findChild<QAction*>(QStringLiteral("miSendSelectedURL"))->trigger();
    EXPECT_EQ(Form->StatusBar->PanelText(1), "Select the rows to send first.");
    QTest::qWait(50);
    EXPECT_TRUE(Boxes.Boxes.empty());
    EXPECT_EQ(Lines(Manager.Recorded()).size(), 3u);
}

TEST_F(SendMany, TheSummarySaysWhichRowsLeftTheListAndWhatCannotBeDownloaded)
{
    TFetchwell Manager;
    ASSERT_TRUE(Manager.Offered());
    const std::string NotTaken = "\r\n\r\nNot taken, still selected:\r\n";
    struct TCase {
        std::vector<std::string> Rows;
        bool DeleteAfterSend;
        std::string Text;
        std::vector<std::string> Left; // the rows left, all selected
    };
    const TCase Cases[] = {
        {{"http://h/a.zip", "file:///home/me/b.pdf"}, true,
            "Fetchwell took 1 of 2 URLs.\r\n1 row left the list (Delete after send)." + NotTaken
                + "1 URL: Fetchwell downloads from web and FTP servers only; file:///home/me/b.pdf "
                  "cannot be downloaded.",
            {"file:///home/me/b.pdf"}},
        {{"file:///x/a.pdf", "http://h/b.zip", "http://h/c.zip", "docs/d.html"}, true,
            "Fetchwell took 2 of 4 URLs.\r\n2 rows left the list (Delete after send)." + NotTaken
                + "2 URLs: Fetchwell downloads from web and FTP servers only; these cannot be "
                  "downloaded.\r\n    docs/d.html\r\n    file:///x/a.pdf",
            {"file:///x/a.pdf", "docs/d.html"}},
        // With the box cleared the rows taken stay, unselected, and the summary says nothing of it.
        {{"http://h/a.zip", "file:///home/me/b.pdf"}, false,
            "Fetchwell took 1 of 2 URLs." + NotTaken
                + "1 URL: Fetchwell downloads from web and FTP servers only; file:///home/me/b.pdf "
                  "cannot be downloaded.",
            {"file:///home/me/b.pdf"}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Rows.front() + (C.DeleteAfterSend ? ", Delete after send" : ""));
        Boxes.Boxes.clear();
        MakeForm(C.Rows);
        SendForm->DeleteAfterSend->setChecked(C.DeleteAfterSend);
        QTest::keyClick(Form->ListView, Qt::Key_Return, Qt::ShiftModifier);
        const TMessageBox Box = Summary();
        EXPECT_EQ(Box.Type, TMsgDlgType::mtWarning);
        EXPECT_EQ(Box.Text, C.Text);
        EXPECT_EQ(SelectedRows(), C.Left);
        EXPECT_EQ(Form->URLs().Count(), C.DeleteAfterSend ? C.Left.size() : C.Rows.size());
        Form.reset();
    }
}

TEST_F(SendMany, AManagerThatRefusesOrIsNotThereIsSummedUpOnce)
{
    struct TCase {
        const char* Name;
        QStringList Args; // the manager's; none runs when empty
        const char* Message;
    };
    const test::TScopedDdeTimeouts Short({300, 5000, 30000});
    for (const TCase& C : {
             TCase {"missing", {}, "Cannot connect to Fetchwell."},
             TCase {"refusing", {QStringLiteral("--error"), QStringLiteral("Disk full")},
                 "Fetchwell Error: Disk full."},
             TCase {"silent", {QStringLiteral("--no-reply")}, "Fetchwell is not responding."},
         }) {
        SCOPED_TRACE(C.Name);
        Setup.RegisterHost(Setup.Path("nowhere/fetchwell"));
        std::unique_ptr<TFetchwell> Manager;
        if (!C.Args.isEmpty()) {
            Manager = std::make_unique<TFetchwell>(C.Args);
            ASSERT_TRUE(Manager->Offered());
        }
        Boxes.Boxes.clear();
        MakeForm(Rows(8));
        QTest::keyClick(Form->ListView, Qt::Key_Return, Qt::ShiftModifier);
        const TMessageBox Box = Summary();
        EXPECT_EQ(Box.Type, TMsgDlgType::mtWarning);
        EXPECT_EQ(Box.Text,
            std::string("Fetchwell took 0 of 8 URLs.\r\n\r\nNot taken, still selected:\r\n8 URLs: ")
                + C.Message
                + "\r\n    http://h.example/f007.zip\r\n    http://h.example/f006.zip\r\n"
                  "    http://h.example/f005.zip\r\n    http://h.example/f004.zip\r\n"
                  "    http://h.example/f003.zip\r\n    and 3 more");
        EXPECT_EQ(Form->URLs().SelCount(), 8u);
        if (Manager) {
            EXPECT_EQ(Manager->Recorded(), "");
        }
        Form.reset();
    }
}

TEST_F(SendMany, EscStopsAfterTheCurrentOneAndNoOtherInputGetsThrough)
{
    TFetchwell Manager;
    ASSERT_TRUE(Manager.Offered());
    MakeForm(Rows(200));

    // Part-way, Delete and Ctrl+O are pressed (they must do nothing), then Esc.
    int AtEsc = 0;
    bool Disturbed = false;
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, &Watch, [&] {
        int N = 0, Of = 0;
        if (AtEsc || std::sscanf(Form->StatusBar->PanelText(0).c_str(), "Sending %d of %d", &N, &Of) != 2)
            return;
        if (!Disturbed && N >= 10) {
            Disturbed = true;
            QTest::keyClick(Form->ListView, Qt::Key_Delete);
            QTest::keyClick(Form->ListView, Qt::Key_O, Qt::ControlModifier);
            QTest::mouseClick(Form->ListView->viewport(), Qt::LeftButton, Qt::NoModifier,
                Form->ListView->ItemRect(0).center());
        } else if (N >= 50) {
            AtEsc = N;
            QTest::keyClick(Form->ListView, Qt::Key_Escape);
        }
    });
    Watch.start(0);
    QTest::keyClick(Form->ListView, Qt::Key_Return, Qt::ShiftModifier);
    const TMessageBox Box = Summary();
    Watch.stop();

    ASSERT_TRUE(Disturbed);
    ASSERT_GE(AtEsc, 50);
    ASSERT_LT(AtEsc, 200) << "the run ended before Esc";
    const int Left = 200 - AtEsc;
    EXPECT_EQ(Box.Type, TMsgDlgType::mtInformation);
    EXPECT_EQ(Box.Text,
        "Fetchwell took " + std::to_string(AtEsc) + " of 200 URLs.\r\n" + std::to_string(AtEsc)
            + " rows left the list (Delete after send).\r\nStopped with Esc: " + std::to_string(Left)
            + " URLs not sent, still selected.");
    const std::vector<std::string> Recorded = Lines(Manager.Recorded());
    ASSERT_EQ(Recorded.size(), static_cast<std::size_t>(AtEsc))
        << "the one being sent when Esc came, no more";
    EXPECT_EQ(
        Recorded.back(), Numbered("http://h.example/f%03d.zip", Left) + "\t" + Numbered("f%03d.zip", Left));
    // The rows not come to are all there and selected: Delete did not reach them.
    EXPECT_EQ(SelectedRows(), Rows(Left));
    EXPECT_EQ(Form->URLs().Count(), static_cast<std::size_t>(Left));
    EXPECT_EQ(Form->StatusBar->PanelText(0), "");
}

// A manager that takes 40 ms for each answer, Esc and Ctrl+A (About) pressed on the
// window while a reply is awaited, for a run from the menu and from the pop-up menu:
// the run stops after the URL in flight and nothing pressed meanwhile acts later.
TEST_F(SendMany, EscDuringASlowReplyStopsARunFromEitherMenu)
{
    for (const char* Item : {"miSendSelectedURL", "miSendSelected"}) {
        SCOPED_TRACE(Item);
        Boxes.Boxes.clear();
        TFetchwell Manager({QStringLiteral("--reply-delay"), QStringLiteral("40")});
        ASSERT_TRUE(Manager.Offered());
        MakeForm(Rows(200));

        int AtEsc = 0;
        QTimer Watch;
        QObject::connect(&Watch, &QTimer::timeout, &Watch, [&] {
            int N = 0, Of = 0;
            if (AtEsc || std::sscanf(Form->StatusBar->PanelText(0).c_str(), "Sending %d of %d", &N, &Of) != 2
                || N < 30)
                return;
            AtEsc = N;
            QTest::keyClick(Form->windowHandle(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(Form->windowHandle(), Qt::Key_Escape);
        });
        Watch.start(5);
        const std::size_t BoxesBefore = Boxes.Boxes.size();
        if (std::string(Item) == "miSendSelected")
            emit Form->pmListView->aboutToShow();
        Form->findChild<QAction*>(QString::fromLatin1(Item))->trigger();
        const TMessageBox Box = Summary();
        Watch.stop();
        QTest::qWait(100);

        ASSERT_GE(AtEsc, 30);
        const std::size_t Sent = Lines(Manager.Recorded()).size();
        EXPECT_GE(Sent, static_cast<std::size_t>(AtEsc - 1));
        EXPECT_LE(Sent, static_cast<std::size_t>(AtEsc)) << "the one in flight when Esc came, no more";
        EXPECT_NE(Box.Text.find("\r\nStopped with Esc: " + std::to_string(200 - Sent)
                      + " URLs not sent, still selected."),
            std::string::npos)
            << Box.Text;
        EXPECT_EQ(SelectedRows(), Rows(static_cast<int>(200 - Sent)));
        EXPECT_EQ(Boxes.Boxes.size(), BoxesBefore + 1) << "a key pressed during the run acted afterwards";
        Form.reset();
    }
}

TEST(SendManySummary, ManyReasonsAndLongURLsStayShort)
{
    TSendManyResult R;
    R.Total = 9;
    R.Taken = 1;
    const std::string Long = "http://h/" + std::string(200, 'a') + "/end.zip";
    for (int I = 0; I < 7; ++I)
        R.Refused.push_back({I == 0 ? Long : "http://h/" + std::to_string(I), "Reason " + std::to_string(I)});
    R.Refused.push_back({"http://h/again", "Reason 6"});
    EXPECT_EQ(SendManySummary(R),
        "Fetchwell took 1 of 9 URLs.\r\n\r\nNot taken, still selected:\r\n"
        "1 URL: Reason 0.\r\n    http://h/"
            + std::string(71, 'a') + "..." + std::string(29, 'a')
            + "/end.zip\r\n"
              "1 URL: Reason 1.\r\n    http://h/1\r\n"
              "1 URL: Reason 2.\r\n    http://h/2\r\n"
              "1 URL: Reason 3.\r\n    http://h/3\r\n"
              "1 URL: Reason 4.\r\n    http://h/4\r\n"
              "3 URLs for other reasons");

    // A URL of two-byte characters is cut between them.
    std::string Accents = "http://h/";
    for (int I = 0; I < 100; ++I)
        Accents += "\xC3\xA9";
    R.Refused = {{Accents, "Reason"}};
    const QString Shown = QString::fromUtf8(SendManySummary(R).c_str());
    EXPECT_TRUE(Shown.contains(QStringLiteral("...")));
    EXPECT_FALSE(Shown.contains(QChar::ReplacementCharacter)) << Shown.toStdString();
}

} // namespace
} // namespace lf
