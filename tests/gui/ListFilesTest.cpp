// URL-list files, Save and Save As with the append question, and Internet shortcuts,
// through the window's commands with the user's answers scripted.
#include "../support/FileSizeLimit.h"
#include "../support/MessageBoxRecorder.h"
#include "../support/SaveDialogRecorder.h"
#include "../support/TestFiles.h"
#include "../support/TestSettings.h"
#include "main/main.h"
#include "platform/Classes.h"
#include "qtplatform/Dialogs.h"

#include <QAction>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lf {
namespace {

using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

// The user: the file names chosen in save dialogs and the answers to message boxes
// (Esc once none is left), in order; what was asked is kept.
class TUser : public test::TMessageBoxRecorder, public test::TSaveDialogRecorder {
public:
    TUser()
        : TMessageBoxRecorder(TUnscripted::Escape)
    {
    }
};

class ListFiles : public testing::Test {
protected:
    std::vector<std::string> FullURLs() const
    {
        std::vector<std::string> R;
        for (const TURLRow& Row : Form.URLs().Rows())
            R.push_back(Row.FullURL());
        return R;
    }
    void Run(const char* Action) { Form.findChild<QAction*>(QString::fromLatin1(Action))->trigger(); }
    void Add(const std::vector<std::string>& URLs)
    {
        for (const std::string& U : URLs)
            Form.AddURL(U);
    }

    TTempDir Dir;
    TUser User;
    test::TClassicRules ClassicRules; // these are tests of the classic rules
    TFetchwellAddonForm Form;
    const std::string Fresh = "Linkfold (Add-on for Fetchwell 2.41)";
};

TEST_F(ListFiles, SaveAsAndLoadRoundTrip)
{
    Add({"http://host/b.html", "HTTP://HOST", "images/c.gif"});
    const std::string File = Dir.File("my list.lkf");
    User.Files = {File};
    Run("miSaveAs");
    ASSERT_EQ(User.Dialogs.size(), 1u);
    EXPECT_EQ(User.Dialogs[0].FileName, "") << "the dialog proposes no name";
    EXPECT_EQ(User.Dialogs[0].DefaultExt, "lkf");
    EXPECT_EQ(User.Dialogs[0].Filter, "Linkfold files (*.lkf)|*.lkf");
    EXPECT_EQ(User.Dialogs[0].Title, "");
    EXPECT_EQ(ReadFile(File), "http://host/b.html\r\nhttp://host/\r\nimages/c.gif\r\n");
    EXPECT_EQ(Form.ListFileName, File);
    EXPECT_EQ(Form.Caption(), "Linkfold [my list.lkf]");
    EXPECT_TRUE(User.Boxes.empty());

    Run("Clearlist1");
    EXPECT_EQ(Form.Caption(), "Linkfold [my list.lkf]");
    Form.LoadList(File);
    EXPECT_EQ(FullURLs(), (std::vector<std::string> {"http://host/b.html", "http://host/", "images/c.gif"}));
    EXPECT_EQ(Form.URLs().Row(2).ImageIndex(), 0);

    // Save after Clear list: the known file, no question, zero bytes.
    Run("Clearlist1");
    Run("miSave");
    EXPECT_EQ(User.Dialogs.size(), 1u);
    EXPECT_TRUE(User.Boxes.empty());
    EXPECT_EQ(ReadFile(File), "");
}

TEST_F(ListFiles, LoadingFollowsTheTextFileRules)
{
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::vector<std::string> Rows;
    };
    const std::vector<std::string> ABC = {"http://h/a", "http://h/b", "http://h/c"};
    const TCase Cases[] = {
        {"crlf", "http://h/a\r\nhttp://h/b\r\nhttp://h/c\r\n", ABC},
        {"lf", "http://h/a\nhttp://h/b\nhttp://h/c\n", ABC},
        {"cr", "http://h/a\rhttp://h/b\rhttp://h/c\r", ABC},
        {"unterminated", "http://h/a\r\nhttp://h/b\nhttp://h/c", ABC},
        {"empty line", "http://h/a\r\n\r\nhttp://h/c\r\n", {"http://h/a", "/", "http://h/c"}},
        {"upper case", "HTTP://HOST/A.HTML\r\n", {"http://host/a.html"}},
        {"dropped", "mailto:x@y\r\nhttp://h/#top\r\nnews:a.b\r\nhttp://h/a\r\n", {"http://h/a"}},
        {"nul ends the text", std::string("http://h/a\r\nhttp://h/b\0http://h/c\r\n", 35),
            {"http://h/a", "http://h/b"}},
        {"empty file", "", {}},
        {"binary",
            std::string("\x7F"
                        "ELF\x02\x01\x01\0\0\0garbage",
                16),
            {"\x7F"
             "elf\x02\x01\x01"}},
    };
    for (const TCase& C : Cases) {
        const std::string File = Dir.File("case.lkf");
        WriteFile(File, C.Bytes);
        Form.Trash(nullptr);
        Form.LoadList(File);
        EXPECT_EQ(FullURLs(), C.Rows) << C.Name;
        EXPECT_EQ(Form.ListFileName, File) << C.Name;
    }
    // Rows are appended after the ones there are.
    Form.LoadList(Dir.File("case.lkf"));
    EXPECT_EQ(Form.URLs().Count(), 2u);
}

TEST_F(ListFiles, AppendQuestionOnSaveAsOntoAnExistingFile)
{
    const std::string File = Dir.File("old.lkf");
    const std::string Old = "HTTP://Old/One\nhttp://old/two\rhttp://old/two";
    Add({"http://new/x", "http://old/two"});

    WriteFile(File, Old);
    User.Files = {File};
    User.Answers = {mrYes};
    Run("miSaveAs");
    ASSERT_EQ(User.Boxes.size(), 1u);
    EXPECT_EQ(User.Boxes[0].Caption, "Warning");
    EXPECT_EQ(User.Boxes[0].Text, "File old.lkf already exists. Append?");
    EXPECT_EQ(User.Boxes[0].Type, TMsgDlgType::mtWarning);
    EXPECT_EQ(User.Boxes[0].Buttons, mbYes | mbNo | mbCancel);
    EXPECT_EQ(User.Boxes[0].DefaultResult, mrYes);
    EXPECT_EQ(User.Boxes[0].EscapeResult, mrCancel);
    EXPECT_EQ(ReadFile(File),
        "HTTP://Old/One\r\nhttp://old/two\r\nhttp://old/two\r\nhttp://new/x\r\nhttp://old/two\r\n");
    EXPECT_EQ(Form.Caption(), "Linkfold [old.lkf]");

    WriteFile(File, Old);
    User.Files = {File};
    User.Answers = {mrNo};
    Run("miSaveAs");
    EXPECT_EQ(ReadFile(File), "http://new/x\r\nhttp://old/two\r\n");

    // Cancel: untouched file, unchanged caption, and the next Save asks for a name.
    WriteFile(File, Old);
    Form.SetCaption(Fresh);
    User.Files = {File};
    User.Answers = {mrCancel};
    Run("miSaveAs");
    EXPECT_EQ(ReadFile(File), Old);
    EXPECT_EQ(Form.Caption(), Fresh);
    EXPECT_EQ(Form.ListFileName, "");
    const std::size_t Asked = User.Dialogs.size();
    Run("miSave"); // the dialog is cancelled this time
    EXPECT_EQ(User.Dialogs.size(), Asked + 1);
    EXPECT_EQ(ReadFile(File), Old);

    // Save with a known list file replaces it without the question.
    Form.ListFileName = File;
    const std::size_t Questions = User.Boxes.size();
    Run("miSave");
    EXPECT_EQ(User.Boxes.size(), Questions);
    EXPECT_EQ(ReadFile(File), "http://new/x\r\nhttp://old/two\r\n");
}

TEST_F(ListFiles, AFailedSaveAsKeepsTheOldFileAndTheOldListFileName)
{
    const std::string Kept = Dir.File("kept.lkf");
    WriteFile(Kept, "http://kept/\r\n");
    Form.LoadList(Kept);
    Add({"http://h/new"});

    // A folder that does not exist.
    const std::string Missing = Dir.File("no such folder/list.lkf");
    User.Files = {Missing};
    Run("miSaveAs");
    ASSERT_EQ(User.Boxes.size(), 1u);
    EXPECT_EQ(User.Boxes[0].Caption, "Linkfold");
    EXPECT_EQ(User.Boxes[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(User.Boxes[0].Text, "Cannot create file " + Missing + ".");
    EXPECT_EQ(Form.ListFileName, Kept);
    EXPECT_EQ(Form.Caption(), "Linkfold [kept.lkf]");
    // The next Save writes to the list file it had.
    Run("miSave");
    EXPECT_EQ(ReadFile(Kept), "http://kept/\r\nhttp://h/new\r\n");

    // A folder chosen as the list file.
    User.Files = {Dir.Path().string()};
    Run("miSaveAs");
    ASSERT_EQ(User.Boxes.size(), 2u);
    EXPECT_EQ(User.Boxes[1].Text, "Cannot create file " + Dir.Path().string() + ".");
    EXPECT_EQ(Form.ListFileName, Kept);

    // Without a list file before, the next Save asks for a name again.
    Form.ListFileName.clear();
    User.Files = {Missing};
    Run("miSaveAs");
    EXPECT_EQ(Form.ListFileName, "");
    const std::size_t Asked = User.Dialogs.size();
    Run("miSave");
    EXPECT_EQ(User.Dialogs.size(), Asked + 1);
}

TEST_F(ListFiles, AWriteThatFailsPartWayLeavesTheOldFile)
{
    const std::string File = Dir.File("big.lkf");
    const std::string Old = "http://old/\r\n";
    WriteFile(File, Old);
    for (int I = 0; I < 2000; ++I)
        Form.AddURL("http://host/folder/file" + std::to_string(I) + ".html");
    Form.ListFileName = File;

    // The file-size limit makes the write fail after 4 KiB, as a full disk would.
    {
        const test::TFileSizeLimit Limit(4096);
        ASSERT_TRUE(Limit.Set());
        Run("miSave");
    }

    ASSERT_EQ(User.Boxes.size(), 1u);
    EXPECT_EQ(User.Boxes[0].Text, "Cannot create file " + File + ".");
    EXPECT_EQ(ReadFile(File), Old);
    std::vector<std::string> Left;
    for (const auto& E : std::filesystem::directory_iterator(Dir.Path()))
        Left.push_back(E.path().filename().string());
    EXPECT_EQ(Left, (std::vector<std::string> {"big.lkf"})) << "no temporary file stays behind";
    // With room again the same Save works.
    Run("miSave");
    std::string Expected;
    for (const TURLRow& Row : Form.URLs().Rows())
        Expected += Row.FullURL() + "\r\n";
    EXPECT_EQ(ReadFile(File), Expected);
}

TEST_F(ListFiles, LoadErrorsChangeNothing)
{
    Add({"http://h/a"});
    const std::string Missing = Dir.File("missing.lkf");
    try {
        Form.LoadList(Missing);
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& E) {
        EXPECT_EQ(E.Message(), "Cannot open file " + Missing);
    }
    EXPECT_THROW(Form.LoadList(Dir.Path().string()), EFOpenError);
    EXPECT_EQ(Form.URLs().Count(), 1u);
    EXPECT_EQ(Form.ListFileName, "");
    EXPECT_EQ(Form.Caption(), Fresh);
}

TEST_F(ListFiles, AMillionLines)
{
    std::string Text;
    for (int I = 0; I < 1000000; ++I)
        Text += "http://h" + std::to_string(I % 100) + "/f" + std::to_string(I) + "\n";
    const std::string File = Dir.File("million.lkf");
    WriteFile(File, Text);
    Form.LoadList(File);
    ASSERT_EQ(Form.URLs().Count(), 1000000u);
    EXPECT_EQ(Form.URLs().Row(999999).FullURL(), "http://h99/f999999");
    Form.ListFileName = File;
    Run("miSave");
    EXPECT_TRUE(User.Boxes.empty());
    std::string CRLF;
    CRLF.reserve(Text.size() + 1000000);
    for (char C : Text)
        C == '\n' ? CRLF += "\r\n" : CRLF += C;
    EXPECT_EQ(ReadFile(File), CRLF);
}

TEST_F(ListFiles, ShortcutOnANewAndOnAnExistingFile)
{
    // No selection: no dialog.
    Add({"http://h/a.html", "http://h/b.html", "http://h/c.html"});
    Run("miCreateShortcut2");
    EXPECT_TRUE(User.Dialogs.empty());

    Form.URLs().SetSelected(2, true);
    Form.URLs().SetSelected(1, true);
    const std::string New = Dir.File("new.url");
    User.Files = {New};
    Run("miCreateShortcut2");
    ASSERT_EQ(User.Dialogs.size(), 1u);
    EXPECT_EQ(User.Dialogs[0].Title, "Create Internet Shortcut");
    EXPECT_EQ(User.Dialogs[0].Filter, "Internet Shortcuts (*.url)|*.url");
    EXPECT_EQ(User.Dialogs[0].DefaultExt, "url");
    EXPECT_EQ(User.Dialogs[0].FileName, "");
    EXPECT_EQ(ReadFile(New), "[InternetShortcut]\r\nURL=http://h/b.html\r\n") << "the first selected row";

    const std::string Existing = Dir.File("old.url");
    WriteFile(Existing,
        "; made by "
        "hand\n[Other]\nURL=keep\n[internetshortcut]\r\nIconIndex=0\r\nurl=http://old/\r\nModified=X\n");
    User.Files = {Existing};
    Run("miCreateShortcut");
    EXPECT_EQ(ReadFile(Existing),
        "; made by "
        "hand\n[Other]\nURL=keep\n[internetshortcut]\r\nIconIndex=0\r\nurl=http://h/b.html\r\nModified=X\n");

    const std::string NoSection = Dir.File("nosection.url");
    WriteFile(NoSection, "[Other]\nA=1");
    User.Files = {NoSection};
    Run("miCreateShortcut");
    EXPECT_EQ(ReadFile(NoSection), "[Other]\nA=1\r\n[InternetShortcut]\r\nURL=http://h/b.html\r\n");

    // Cancel writes nothing; a folder that cannot take the file gives the writer's error.
    User.Files = {};
    Run("miCreateShortcut");
    const std::string Bad = Dir.File("missing/x.url");
    User.Files = {Bad};
    Run("miCreateShortcut");
    ASSERT_EQ(User.Boxes.size(), 1u);
    EXPECT_EQ(User.Boxes[0].Text, "Unable to write to " + Bad + ".");
}

} // namespace
} // namespace lf
