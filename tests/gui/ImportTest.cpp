// The import command: the open dialog's answers scripted, the rest the real window.
#include "../support/TestFiles.h"
#include "../support/TestSettings.h"
#include "dialogs/openHTML.h"
#include "host/Send.h"
#include "main/main.h"
#include "qtplatform/Dialogs.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace lf {
namespace {

using test::TTempDir;
using test::WriteFile;

struct TOpenAnswer {
    int Result = 1;
    std::string URL;
    std::string FileName;
    bool ClearList = false;
    bool FromWeb = false;
};

class TSendWatch : public TFetchwellAddonForm {
public:
    std::vector<std::vector<std::string>> Offered; // the selected rows at each send
    void miSendClick(QObject* Sender) override
    {
        std::vector<std::string> Selected;
        for (std::size_t I = 0; I < URLs().Count(); ++I)
            if (URLs().Selected(I))
                Selected.push_back(URLs().Row(I).FullURL());
        Offered.push_back(Selected);
        TFetchwellAddonForm::miSendClick(Sender);
    }
};

class Import : public testing::Test {
protected:
    void SetUp() override
    {
        SourceURL.clear();
        FOldOpen
            = SetOpenDialogFunction([this](std::string& URL, std::string& FileName, bool& Clear, bool& Web) {
                  Asked.push_back(URL);
                  Clear = Answer.ClearList;
                  Web = Answer.FromWeb;
                  if (Answer.Result == 1) {
                      URL = Answer.URL;
                      FileName = Answer.FileName;
                  }
                  return Answer.Result;
              });
        FOldBox = SetMessageBoxHandler([this](const TMessageBox& Box) {
            Boxes.push_back(Box);
            return BoxAnswer;
        });
        FOldSend = SetSendDialogFunction([](const std::string&, const std::string&, bool&) { return 5; });
        Form = std::make_unique<TSendWatch>();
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
    void ImportFile(const std::string& FileName, const std::string& URL = "", bool Clear = false)
    {
        Answer = TOpenAnswer {1, URL, FileName, Clear, false};
        Form->ImportHTML(Form.get());
    }
    // The command as the user starts it, errors going to the error box.
    void Open() { Form->findChild<QAction*>(QStringLiteral("Open1"))->trigger(); }
    std::vector<std::string> FullURLs() const
    {
        std::vector<std::string> R;
        for (const TURLRow& Row : Form->URLs().Rows())
            R.push_back(Row.FullURL());
        return R;
    }
    std::vector<std::string> Headers() const
    {
        return {Form->ListView->ColumnCaption(0), Form->ListView->ColumnCaption(1),
            Form->ListView->ColumnCaption(2)};
    }
    std::string Page(const std::string& Name, const std::string& Html)
    {
        const std::string F = Dir.File(Name);
        WriteFile(F, Html);
        return F;
    }

    TTempDir Dir;
    test::TClassicRules ClassicRules; // these are tests of the classic rules
    TOpenAnswer Answer;
    std::vector<std::string> Asked;
    std::vector<TMessageBox> Boxes;
    int BoxAnswer = mrYes;
    std::unique_ptr<TSendWatch> Form;

private:
    TOpenDialogFunction FOldOpen;
    TMessageBoxHandler FOldBox;
    TSendDialogFunction FOldSend;
};

const char* const Links
    = "<a href=\"b.html\">b</a><IMG SRC=\"http://Img.Host/Pics/A.GIF\"><a href=\"#top\">top</a>\n"
      "<a href=\"mailto:x@y\">mail</a><script src=\"js/app.js\"></script>\n";

TEST_F(Import, CancelChangesNothingAlsoWithClearPrevious)
{
    Form->AddURL("http://kept/");
    Form->ListViewColumnClick(Form->ListView, 2);
    Answer = TOpenAnswer {2, "", "", true, false};
    Open();
    EXPECT_EQ(FullURLs(), (std::vector<std::string> {"http://kept/"}));
    EXPECT_EQ(Headers(), (std::vector<std::string> {"Host", "Dir", "File name+"}));
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(Import, AnHTMLDocumentWithAndWithoutBase)
{
    const std::string F = Page("page.html", Links);
    Form->ListViewColumnClick(Form->ListView, 2);
    Form->ListViewColumnClick(Form->ListView, 2); // File name-
    ImportFile(F);
    EXPECT_EQ(Asked, (std::vector<std::string> {""})) << "the dialog gets SourceURL";
    // Relative links stay relative without a base; sorted by host part, ascending.
    EXPECT_EQ(FullURLs(), (std::vector<std::string> {"b.html", "js/app.js", "http://img.host/pics/a.gif"}));
    EXPECT_EQ(Form->URLs().Row(0).ImageIndex(), 0);
    EXPECT_EQ(Form->URLs().Row(2).ImageIndex(), 1);
    EXPECT_EQ(Headers(), (std::vector<std::string> {"Host+", "Dir", "File name"}));
    EXPECT_EQ(Form->SortColumn(), 0);
    EXPECT_TRUE(Form->SortAscending());
    EXPECT_EQ(Form->StatusBar->PanelText(0), "");
    EXPECT_FALSE(Form->ListView->Updating());
    EXPECT_EQ(Form->ListFileName, "") << "an HTML import names no list file";

    // The same document again, with a default URL: every row twice, SourceURL kept.
    ImportFile(F, "http://www.example.com/docs/");
    EXPECT_EQ(SourceURL, "http://www.example.com/docs/");
    EXPECT_EQ(Form->Linkfold.BaseURL(), "http://www.example.com/docs/");
    EXPECT_EQ(FullURLs(),
        (std::vector<std::string> {"b.html", "js/app.js", "http://img.host/pics/a.gif",
            "http://img.host/pics/a.gif", "http://www.example.com/docs/b.html",
            "http://www.example.com/docs/js/app.js"}));
    ImportFile(F, "http://www.example.com/docs/", true);
    EXPECT_EQ(Form->URLs().Count(), 3u) << "Clear previous empties the list first";
}

TEST_F(Import, ListFilesByExtension)
{
    const std::string List = Page("LIST.LKF", "HTTP://A/1\r\nhttp://b/2\r\n");
    const std::string NotList = Page("list.lkf.htm", "<a href=\"http://c/3\">3</a>");
    const std::string NoExt = Page("README", "<img src=\"http://d/4\">");
    ImportFile(List);
    EXPECT_EQ(FullURLs(), (std::vector<std::string> {"http://a/1", "http://b/2"}));
    EXPECT_EQ(Form->ListFileName, List);
    EXPECT_EQ(Form->Caption(), "Linkfold [LIST.LKF]");
    ImportFile(NotList);
    ImportFile(NoExt);
    EXPECT_EQ(
        FullURLs(), (std::vector<std::string> {"http://a/1", "http://b/2", "http://c/3", "http://d/4"}));
    EXPECT_EQ(Form->ListFileName, List) << "HTML imports leave the list file alone";
}

TEST_F(Import, WebMode)
{
    Form->AddURL("http://old/one");
    Form->URLs().SetSelected(0, true);
    // Yes, a page URL in capitals: only the new row is selected and offered, in lower case.
    BoxAnswer = mrYes;
    Answer = TOpenAnswer {1, "HTTP://WWW.Example.COM/Page.HTML", "", false, true};
    Open();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Caption, "Confirm");
    EXPECT_EQ(Boxes[0].Type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(Boxes[0].Buttons, mbYes | mbNo);
    EXPECT_EQ(Boxes[0].DefaultResult, mrYes);
    EXPECT_EQ(Boxes[0].EscapeResult, mrNo);
    EXPECT_EQ(Boxes[0].Text,
        "He-he! Use Fetchwell for downloading!\r\nHTTP://WWW.Example.COM/Page.HTML\r\nSend this URL to "
        "Fetchwell?");
    ASSERT_EQ(Form->Offered.size(), 1u);
    EXPECT_EQ(Form->Offered[0], (std::vector<std::string> {"http://www.example.com/page.html"}));
    EXPECT_EQ(SourceURL, "HTTP://WWW.Example.COM/Page.HTML");

    // A page URL with "#": no row, nothing offered, the sort reset all the same.
    Form->ListViewColumnClick(Form->ListView, 1);
    Answer = TOpenAnswer {1, "http://host/page#part", "", false, true};
    Open();
    ASSERT_EQ(Form->Offered.size(), 2u);
    EXPECT_TRUE(Form->Offered[1].empty());
    EXPECT_EQ(Form->URLs().Count(), 2u);
    EXPECT_EQ(Headers(), (std::vector<std::string> {"Host+", "Dir", "File name"}));

    // No, with Clear previous: the list ends empty.
    BoxAnswer = mrNo;
    Answer = TOpenAnswer {1, "http://host/", "", true, true};
    Open();
    EXPECT_EQ(Form->URLs().Count(), 0u);
    EXPECT_EQ(Form->Offered.size(), 2u);
}

TEST_F(Import, AnUnopenableDocumentKeepsEarlierRows)
{
    Form->AddURL("http://earlier/");
    const std::string Missing = Dir.File("gone.html");
    Answer = TOpenAnswer {1, "", Missing, false, false};
    Open();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Cannot open file " + Missing + ".");
    EXPECT_EQ(Boxes[0].Caption, "Linkfold");
    EXPECT_EQ(FullURLs(), (std::vector<std::string> {"http://earlier/"}));
    EXPECT_FALSE(Form->ListView->Updating()) << "the bracket is closed, the list usable";
    EXPECT_EQ(Headers(), (std::vector<std::string> {"Host", "Dir", "File name"}))
        << "no sort after the error";
}

TEST_F(Import, ALineTooLongLeavesWhatCameBeforeAndClearsTheStatus)
{
    std::string Html = "<a href=\"http://h/first.html\">x</a>\n<img src=\"http://h/early.gif\">\n";
    Html += std::string(5000, 'x') + "\n<a href=\"http://h/late.html\">y</a>\n";
    const std::string F = Page("long.html", Html);
    Answer = TOpenAnswer {1, "", F, false, false};
    Open();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Line too long on line 3.");
    // The first label's values before the line were reported.
    EXPECT_EQ(FullURLs(), (std::vector<std::string> {"http://h/first.html"}));
    EXPECT_EQ(Form->StatusBar->PanelText(0), "");
    EXPECT_EQ(Form->ListView->Cursor(), crDefault);
    EXPECT_FALSE(Form->ListView->Updating());
}

} // namespace
} // namespace lf

namespace lf {
namespace {

TEST_F(Import, FilesNamedOnTheCommandLine)
{
    const std::string List = Page("saved.lkf", "http://a/1\r\n");
    const std::string Html = Page("page.html", "<a href=\"rel.html\">r</a>");
    const std::string Missing = Dir.File("missing.html");
    Form->AddURL("http://kept/");
    SourceURL = "http://old.base/";
    Form->OpenFiles({List, Missing, Html});
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Cannot open file " + Missing + ".");
    // The list is kept; the HTML file has no default URL, so its link stays relative.
    EXPECT_EQ(FullURLs(), (std::vector<std::string> {"rel.html", "http://a/1", "http://kept/"}));
    EXPECT_EQ(Form->ListFileName, List);
    EXPECT_TRUE(Asked.empty()) << "no dialog";
    EXPECT_FALSE(Form->ListView->Updating());
}

} // namespace
} // namespace lf
