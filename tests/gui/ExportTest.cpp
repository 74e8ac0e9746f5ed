// File > Export as CSV and TSV, read back, with the columns the list shows, and a saved
// page's own address taken as the default URL by the Open command.
#include "../support/CSVReader.h"
#include "../support/FileSizeLimit.h"
#include "../support/MessageBoxRecorder.h"
#include "../support/SaveDialogRecorder.h"
#include "../support/TestFiles.h"
#include "../support/TestSettings.h"
#include "dialogs/openHTML.h"
#include "main/main.h"
#include "qtplatform/Dialogs.h"

#include <QAction>
#include <QHeaderView>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lf {
namespace {

using test::ReadCSV;
using test::ReadFile;
using test::TTempDir;
using test::WriteFile;
using TRecords = std::vector<std::vector<std::string>>;

class Export : public testing::Test {
protected:
    void Run(const char* Action) { Form.findChild<QAction*>(QString::fromLatin1(Action))->trigger(); }
    void ExportTo(const std::string& File)
    {
        Save.Files = {File};
        Run("miExport");
    }
    std::string ListStatus() const { return Form.StatusBar->PanelText(1); }

    TTempDir Dir;
    test::TSaveDialogRecorder Save; // no file left cancels the dialog
    test::TMessageBoxRecorder User {test::TMessageBoxRecorder::TUnscripted::Escape};
    // Rows kept as typed, so that cells can hold what needs quoting.
    test::TClassicRules ClassicRules;
    TFetchwellAddonForm Form;
};

TEST_F(Export, CSVReadsBackExactInDisplayOrder)
{
    Form.AddURL("http://b.example/a,b/say \"hi\".html");
    Form.AddURL("http://a.example/grüße/日本.txt");
    Form.AddURL("no host, \"just\" a file");
    Form.AddURL("http://c.example/line\r\nbreak.html");
    // Sorted by file name, descending: the caption carries a marker.
    Form.ListViewColumnClick(Form.ListView, 2);
    Form.ListViewColumnClick(Form.ListView, 2);
    ASSERT_NE(Form.ListView->ColumnCaption(2), "File name");

    const std::string File = Dir.File("list.csv");
    ExportTo(File);
    ASSERT_EQ(Save.Dialogs.size(), 1u);
    EXPECT_EQ(Save.Dialogs[0].Filter, "CSV files (*.csv)|*.csv|TSV files (*.tsv;*.tab)|*.tsv;*.tab");
    EXPECT_EQ(Save.Dialogs[0].DefaultExt, "csv");
    EXPECT_TRUE(User.Boxes.empty());

    TRecords Expected {{"Host", "Dir", "File name"}};
    const TListItems& Items = *Form.ListView->Items();
    for (std::size_t I = 0; I < Items.Count(); ++I)
        Expected.push_back(
            {std::string(Items.Cell(I, 0)), std::string(Items.Cell(I, 1)), std::string(Items.Cell(I, 2))});
    const std::string Text = ReadFile(File);
    EXPECT_EQ(Text.rfind("Host,Dir,File name\r\n", 0), 0u) << "no BOM, plain captions";
    EXPECT_EQ(ReadCSV(Text), Expected);
    // Display order, the cells exact.
    EXPECT_EQ(Expected[1], (std::vector<std::string> {"http://a.example", "/grüße/", "日本.txt"}));
    EXPECT_EQ(Expected[2], (std::vector<std::string> {"http://b.example", "/a,b/", "say \"hi\".html"}));
    EXPECT_EQ(Expected[3], (std::vector<std::string> {"http://c.example", "/", "line\r\nbreak.html"}));
    EXPECT_EQ(Expected[4], (std::vector<std::string> {"", "no host, \"just\" a file", ""}));
    EXPECT_EQ(ListStatus(), "Exported 4 rows to list.csv");
    EXPECT_EQ(Form.ListFileName, "") << "an export is no list file";
    EXPECT_TRUE(Form.ListModified()) << "nor does it count as saving the list";
}

TEST_F(Export, FormatByExtensionAndTheColumnsShown)
{
    Form.AddURL("http://h.example/d/f\tg.html");
    // The user hides Dir and drags File name before Host.
    Form.ListView->Header()->setSectionHidden(1, true);
    Form.ListView->Header()->moveSection(2, 0);
    EXPECT_EQ(Form.ListView->ShownColumns(), (std::vector<int> {2, 0}));

    ExportTo(Dir.File("list.TAB"));
    EXPECT_EQ(ReadFile(Dir.File("list.TAB")), "File name\tHost\nf g.html\thttp://h.example\n");
    EXPECT_EQ(ListStatus(), "Exported 1 row to list.TAB");

    ExportTo(Dir.File("list.txt"));
    EXPECT_EQ(ReadFile(Dir.File("list.txt")), "File name,Host\r\nf\tg.html,http://h.example\r\n");
    EXPECT_EQ(ListStatus(), "Exported 1 row as CSV to list.txt (.tsv or .tab gives TSV)");

    // An empty list gives the captions alone.
    Run("Clearlist1");
    ExportTo(Dir.File("empty.tsv"));
    EXPECT_EQ(ReadFile(Dir.File("empty.tsv")), "File name\tHost\n");
}

TEST_F(Export, AnExistingFileIsReplacedOnlyOnYes)
{
    Form.AddURL("http://h/new.html");
    const std::string File = Dir.File("old.csv");
    WriteFile(File, "old\r\n");
    ExportTo(File);
    ASSERT_EQ(User.Boxes.size(), 1u);
    EXPECT_EQ(User.Boxes[0].Text, "File old.csv already exists. Replace it?");
    EXPECT_EQ(User.Boxes[0].Type, TMsgDlgType::mtWarning);
    EXPECT_EQ(ReadFile(File), "old\r\n") << "Esc keeps the file";

    User.Answers = {mrYes};
    ExportTo(File);
    EXPECT_EQ(ReadFile(File), "Host,Dir,File name\r\nhttp://h,/,new.html\r\n");

    // A cancelled dialog writes nothing.
    Save.Files.clear();
    Run("miExport");
    EXPECT_EQ(User.Boxes.size(), 2u);
}

TEST_F(Export, AWriteThatFailsSaysSoAndLosesNothing)
{
    const std::string Missing = Dir.File("no such folder/list.csv");
    Form.AddURL("http://h/a.html");
    ExportTo(Missing);
    ASSERT_EQ(User.Boxes.size(), 1u);
    EXPECT_EQ(User.Boxes[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(User.Boxes[0].Text, "Cannot create file " + Missing + ".");
    EXPECT_EQ(Form.URLs().Count(), 1u);

    // A write cut short, as on a full disk: the old file stays, no temporary file is left.
    const std::string File = Dir.File("big.csv");
    WriteFile(File, "old\r\n");
    for (int I = 0; I < 2000; ++I)
        Form.AddURL("http://host/folder/file" + std::to_string(I) + ".html");
    User.Answers = {mrYes};
    {
        const test::TFileSizeLimit Limit(4096);
        ASSERT_TRUE(Limit.Set());
        ExportTo(File);
    }
    ASSERT_EQ(User.Boxes.size(), 3u);
    EXPECT_EQ(User.Boxes[2].Text, "Cannot create file " + File + ".");
    EXPECT_EQ(ReadFile(File), "old\r\n");
    std::vector<std::string> Left;
    for (const auto& E : std::filesystem::directory_iterator(Dir.Path()))
        Left.push_back(E.path().filename().string());
    EXPECT_EQ(Left, (std::vector<std::string> {"big.csv"}));
}

// The Open command under the web rules on a page a browser saved.
class SavedPage : public testing::Test {
protected:
    void SetUp() override
    {
        SourceURL.clear();
        FOldOpen
            = SetOpenDialogFunction([this](std::string& URL, std::string& FileName, bool& Clear, bool& Web) {
                  Clear = true;
                  Web = false;
                  URL = DefaultURL;
                  FileName = Page;
                  return 1;
              });
    }
    void TearDown() override
    {
        SetOpenDialogFunction(FOldOpen);
        SourceURL.clear();
    }
    std::vector<std::string> Open(const std::string& Text, const std::string& Default = "")
    {
        WriteFile(Page, Text);
        DefaultURL = Default;
        Form.findChild<QAction*>(QStringLiteral("Open1"))->trigger();
        std::vector<std::string> URLs;
        for (const TURLRow& Row : Form.URLs().Rows())
            URLs.push_back(Row.FullURL());
        return URLs;
    }

    TTempDir Dir;
    const std::string Page = Dir.File("saved.html");
    std::string DefaultURL;
    test::TMessageBoxRecorder User;
    TFetchwellAddonForm Form;
    const std::string Comment = "<!-- saved from url=(0028)https://s.example/dir/p.html -->\r\n";

private:
    TOpenDialogFunction FOldOpen;
};

TEST_F(SavedPage, ItsAddressIsTheDefaultURLUnlessOneIsGiven)
{
    EXPECT_EQ(Open(Comment + "<a href=x.html>"), std::vector<std::string> {"https://s.example/dir/x.html"});
    EXPECT_EQ(Form.StatusBar->PanelText(1), "Base from the page: https://s.example/dir/p.html");

    EXPECT_EQ(Open(Comment + "<a href=x.html>", "http://given.example/"),
        std::vector<std::string> {"http://given.example/x.html"});
    EXPECT_EQ(Form.StatusBar->PanelText(1), "1 row, 0 selected");

    EXPECT_EQ(Open(Comment + "<base href='http://b.example/'><a href=x.html>"),
        std::vector<std::string> {"http://b.example/x.html"});

    // Without the comment, or with a wrong count, relative links stay relative.
    for (const std::string& Text : {std::string("<a href=x.html>"),
             std::string("<!-- saved from url=(0027)https://s.example/dir/p.html -->\r\n<a href=x.html>")}) {
        EXPECT_EQ(Open(Text), std::vector<std::string> {"x.html"}) << Text;
        EXPECT_EQ(Form.StatusBar->PanelText(1), "1 row, 0 selected");
    }
    EXPECT_TRUE(User.Boxes.empty());
}

} // namespace
} // namespace lf
