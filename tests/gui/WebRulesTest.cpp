// The window under the web rules, its default, and the switch to the classic rules:
// imports, list files, page URLs and send proposals end to end, and the switch
// remembered from one run to the next.
#include "../support/FreshSettings.h"
#include "../support/RowLines.h"
#include "../support/TestFiles.h"
#include "../support/TestSettings.h"
#include "dialogs/openHTML.h"
#include "host/Send.h"
#include "main/main.h"
#include "qtplatform/Dialogs.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace lf {
namespace {

using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

struct TOffer {
    std::string URL, LocalName;
};

class WebRules : public testing::Test {
protected:
    void SetUp() override
    {
        SourceURL.clear();
        FOldOpen
            = SetOpenDialogFunction([this](std::string& URL, std::string& FileName, bool& Clear, bool& Web) {
                  Clear = false;
                  Web = FromWeb;
                  URL = AnswerURL;
                  FileName = AnswerFile;
                  return 1;
              });
        FOldBox = SetMessageBoxHandler([this](const TMessageBox& Box) {
            Boxes.push_back(Box);
            return mrYes;
        });
        FOldSend = SetSendDialogFunction(
            [this](const std::string& URL, const std::string& LocalName, bool& Delete) {
                Offers.push_back({URL, LocalName});
                Delete = false;
                return 5;
            });
        Form = std::make_unique<TFetchwellAddonForm>();
        Form->show();
    }
    void TearDown() override
    {
        Form.reset();
        SetOpenDialogFunction(FOldOpen);
        SetMessageBoxHandler(FOldBox);
        SetSendDialogFunction(FOldSend);
        SourceURL.clear();
    }
    // The Open command as the user starts it, with the dialog's answers.
    void Open(const std::string& FileName, const std::string& URL = "", bool Web = false)
    {
        AnswerFile = FileName;
        AnswerURL = URL;
        FromWeb = Web;
        Form->findChild<QAction*>(QStringLiteral("Open1"))->trigger();
    }
    std::vector<std::string> FullURLs() const
    {
        std::vector<std::string> R;
        for (const TURLRow& Row : Form->URLs().Rows())
            R.push_back(Row.FullURL());
        return R;
    }
    std::string Page(const std::string& Name, const std::string& Data)
    {
        const std::string F = Dir.File(Name);
        WriteFile(F, Data);
        return F;
    }

    test::TFreshSettings Settings; // the switch as a first run finds it
    TTempDir Dir;
    std::unique_ptr<TFetchwellAddonForm> Form;
    std::vector<TMessageBox> Boxes;
    std::vector<TOffer> Offers;
    std::string AnswerFile, AnswerURL;
    bool FromWeb = false;

private:
    TOpenDialogFunction FOldOpen;
    TMessageBoxHandler FOldBox;
    TSendDialogFunction FOldSend;
};

const char* const Links
    = "<!doctype html><base href=\"http://Site.Example/Docs/\">\n"
      "<a href=\"Manual.PDF\">m</a> <a href='/Top.html'>t</a>\n"
      "<a href=\"//cdn.example.com/Lib.js\">l</a><a href=\"mailto:me@example.com\">@</a>\n"
      "<a href=\"Manual.PDF#part2\">again</a><a href=\"javascript:go()\">j</a>\n"
      "<img src=\"i.png\" srcset=\"i.png 1x, I2.png 2x\" alt=\"&lt;\">\n"
      "<a href=\"files/report%202024.pdf\">r</a>\n";

TEST_F(WebRules, TheSwitchIsOffByDefaultAndRememberedAcrossRuns)
{
    QAction* Switch = Form->miClassicLinkRules;
    ASSERT_NE(Switch, nullptr);
    EXPECT_EQ(Switch->text().toStdString(), "&Classic link rules");
    EXPECT_TRUE(Switch->isCheckable());
    EXPECT_FALSE(Switch->isChecked());
    EXPECT_EQ(Form->LinkRules(), TLinkRules::Web);
    EXPECT_TRUE(Form->findChild<QMenu*>(QStringLiteral("miOptions"))->actions().contains(Switch));

    Switch->trigger();
    EXPECT_TRUE(Switch->isChecked());
    EXPECT_EQ(Form->LinkRules(), TLinkRules::Classic);
    // Written at once, where the next run reads it.
    EXPECT_TRUE(QSettings().value(QStringLiteral("Options/ClassicLinkRules")).toBool());
    EXPECT_NE(ReadFile(Settings.FileName().toStdString()).find("ClassicLinkRules=true"), std::string::npos);

    // A new run: the window comes up with the classic rules, in the switch and the list.
    Form.reset();
    Form = std::make_unique<TFetchwellAddonForm>();
    EXPECT_TRUE(Form->miClassicLinkRules->isChecked());
    EXPECT_EQ(Form->URLs().Rules(), TLinkRules::Classic);
    Form->miClassicLinkRules->trigger();
    Form.reset();
    Form = std::make_unique<TFetchwellAddonForm>();
    EXPECT_FALSE(Form->miClassicLinkRules->isChecked());
    EXPECT_EQ(Form->URLs().Rules(), TLinkRules::Web);
}

TEST_F(WebRules, ImportThenSwitchToClassicKeepsTheRowsMadeBefore)
{
    const std::string F = Page("page.html", Links);
    Open(F, "http://ignored.example/");
    EXPECT_TRUE(Boxes.empty()) << (Boxes.empty() ? "" : Boxes[0].Text);
    // The first base counts for every URL; case kept; each URL once; mail and script
    // links left out; sorted by host without case.
    EXPECT_EQ(FullURLs(),
        (std::vector<std::string> {"http://cdn.example.com/Lib.js", "http://site.example/Docs/Manual.PDF",
            "http://site.example/Top.html", "http://site.example/Docs/i.png",
            "http://site.example/Docs/I2.png", "http://site.example/Docs/files/report%202024.pdf"}));
    EXPECT_EQ(Form->ListView->ColumnCaption(0), "Host+");
    EXPECT_EQ(Form->StatusBar->PanelText(0), "");
    EXPECT_EQ(Form->ListView->Cursor(), crDefault);
    EXPECT_FALSE(Form->ListView->Updating());

    // The same page again adds nothing.
    Open(F);
    EXPECT_EQ(Form->URLs().Count(), 6u);

    // The send dialog proposes the decoded last segment.
    Form->URLs().SelectOnly(5, 5);
    Form->miSendClick(Form.get());
    ASSERT_EQ(Offers.size(), 1u);
    EXPECT_EQ(Offers[0].URL, "http://site.example/Docs/files/report%202024.pdf");
    EXPECT_EQ(Offers[0].LocalName, "report 2024.pdf");

    // Switched to the classic rules: the next import reads the page the classic way;
    // the rows already there stay as they were made.
    Form->miClassicLinkRules->trigger();
    const std::vector<std::string> Before = FullURLs();
    Open(F, "http://h.example/dir/");
    EXPECT_EQ(Form->URLs().Rules(), TLinkRules::Classic);
    const std::vector<std::string> After = FullURLs();
    for (const std::string& U : Before)
        EXPECT_EQ(std::count(After.begin(), After.end(), U), 1) << U;
    EXPECT_EQ(std::count(After.begin(), After.end(), "http://site.example/docs/manual.pdf"), 1)
        << "classic: folded, the base applies after the BASE tag, the fragment link dropped";
    EXPECT_EQ(std::count(After.begin(), After.end(), "http://site.example/docs/i.png"), 1);
    EXPECT_EQ(std::count(After.begin(), After.end(), "http://site.example/docs/i2.png"), 0)
        << "classic: no srcset";
    EXPECT_EQ(After.size(), Before.size() + 6);
}

TEST_F(WebRules, ListFilesKeepCaseAndSkipRepeatedLines)
{
    const std::string List = Page("saved.lkf",
        "HTTP://H/A.GIF\r\nhttp://h/a.gif\r\nHTTP://H/A.GIF\r\nmailto:x@y\r\n\r\nrel/B.txt#x\r\nftp://F/"
        "\r\n");
    Open(List);
    EXPECT_EQ(FullURLs(),
        (std::vector<std::string> {"rel/B.txt#x", "ftp://F/", "HTTP://H/A.GIF", "http://h/a.gif"}));
    EXPECT_EQ(Form->ListFileName, List);
    // Saved as the rows stand, and loaded again into the same list: nothing twice.
    Form->miSaveClick(Form.get());
    EXPECT_EQ(ReadFile(List), "rel/B.txt#x\r\nftp://F/\r\nHTTP://H/A.GIF\r\nhttp://h/a.gif\r\n");
    Open(List);
    EXPECT_EQ(Form->URLs().Count(), 4u);
    // The classic rules load the saved file as before: folded, repeats kept, "#" dropped.
    Form->miClassicLinkRules->trigger();
    Form->Trash(Form.get());
    Open(List);
    EXPECT_EQ(FullURLs(), (std::vector<std::string> {"ftp://f/", "http://h/a.gif", "http://h/a.gif"}));
}

TEST_F(WebRules, PageURLKeptAsTyped)
{
    Open("", "HTTP://WWW.Example.COM/Page.HTML", true);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(FullURLs(), (std::vector<std::string> {"HTTP://WWW.Example.COM/Page.HTML"}));
    ASSERT_EQ(Offers.size(), 1u);
    EXPECT_EQ(Offers[0].URL, "HTTP://WWW.Example.COM/Page.HTML");
    EXPECT_EQ(Offers[0].LocalName, "Page.HTML");
}

TEST_F(WebRules, AnUnopenableDocumentShowsTheErrorAndKeepsTheRows)
{
    Form->AddURL("http://kept/");
    const std::string Missing = Dir.File("missing.html");
    Open(Missing);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Cannot open file " + Missing + ".");
    EXPECT_EQ(FullURLs(), (std::vector<std::string> {"http://kept/"}));
    EXPECT_FALSE(Form->ListView->Updating());
    EXPECT_EQ(Form->StatusBar->PanelText(0), "");
}

TEST_F(WebRules, PastedHtmlIsReadAsABrowserReadsItAgainstItsPage)
{
    // The page's own address is the base, file name and query included; the clipboard's
    // text is Unicode whatever the page declares.
    auto* Data = new QMimeData;
    Data->setHtml(QStringLiteral("<meta charset=\"windows-1251\"><a href=\"?Page=2\">n</a>"
                                 "<img srcset=\"Img/B.png 2x\"><a href=\"caf\u00e9.html\">c</a>"
                                 "<a href=\"mailto:x@y\">m</a><a href=\"?Page=2\">again</a>"));
    Data->setData(
        QStringLiteral("chromium/x-source-url"), QByteArrayLiteral("http://site.example/Dir/page.html?x=1"));
    QGuiApplication::clipboard()->setMimeData(Data);
    Form->miPasteClick(Form.get());
    EXPECT_EQ(FullURLs(),
        (std::vector<std::string> {"http://site.example/Dir/page.html?Page=2",
            "http://site.example/Dir/Img/B.png", "http://site.example/Dir/caf%C3%A9.html"}));
    EXPECT_EQ(Form->StatusBar->PanelText(0), "");
}

// The rows of a page imported into a new window are those that linkfold-extract prints,
// under either rules.
TEST_F(WebRules, RowsMatchTheCommandLineExtractor)
{
    const std::string Sample = std::string(LINKFOLD_TEST_DATA) + "/sample-page.html";
    const struct {
        bool Classic;
        const char* Options;
    } Cases[] = {{false, " --rows"}, {true, " --classic --rows"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Options);
        Form.reset();
        test::SetClassicLinkRules(C.Classic);
        Form = std::make_unique<TFetchwellAddonForm>();
        Form->show();
        Open(Sample, "http://www.example.com/linkfold/");
        ASSERT_EQ(Form->miClassicLinkRules->isChecked(), C.Classic);
        const std::string Rows = test::RowLines(Form->URLs());
        const std::string Command = std::string(LINKFOLD_EXTRACT_BIN) + C.Options
            + " --base http://www.example.com/linkfold/ '" + Sample + "'";
        int Status = 0;
        const std::string Extracted = test::CommandOutput(Command, Status);
        EXPECT_EQ(Status, 0);
        EXPECT_FALSE(Rows.empty());
        EXPECT_EQ(Rows, Extracted);
    }
}

} // namespace
} // namespace lf
