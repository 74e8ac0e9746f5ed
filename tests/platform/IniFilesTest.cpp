// INI files with the private-profile rules, and the atomic file write beneath them.
#include "platform/IniFiles.h"
#include "platform/FileUtils.h"

#include "../support/FileSizeLimit.h"
#include "../support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lf {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TFileSizeLimit;
using test::TTempDir;
using test::WriteFile;

const std::string NotThere = "<default>";

std::string Printable(const std::string& S)
{
    std::string R;
    for (char C : S)
        R += C == '\r'  ? std::string("\\r")
            : C == '\n' ? std::string("\\n")
            : C == '\0' ? "\\0"
                        : std::string(1, C);
    return R;
}

// The message of the exception of class E that Call raises.
template <class E, class F> std::string MessageOf(F Call)
{
    try {
        Call();
    } catch (const E& Ex) {
        return Ex.Message();
    }
    return "<nothing raised>";
}

std::vector<std::string> FilesIn(const fs::path& Dir)
{
    std::vector<std::string> R;
    for (const auto& Entry : fs::directory_iterator(Dir))
        R.push_back(Entry.path().filename().string());
    std::sort(R.begin(), R.end());
    return R;
}

mode_t ModeOf(const std::string& Name)
{
    struct stat St { };
    EXPECT_EQ(::stat(Name.c_str(), &St), 0) << Name;
    return St.st_mode & 07777;
}

// Sets the umask for one test.
class TUmask {
public:
    explicit TUmask(mode_t Mask)
        : FOld(::umask(Mask))
    {
    }
    ~TUmask() { ::umask(FOld); }
    TUmask(const TUmask&) = delete;
    TUmask& operator=(const TUmask&) = delete;

private:
    mode_t FOld;
};

// Root writes into read-only folders and files all the same.
bool PermissionsBind()
{
    return ::geteuid() != 0;
}

// ---- reading

TEST(IniFileRead, FindsValuesByTheRules)
{
    struct TCase {
        const char* What;
        std::string Text;
        const char* Section;
        const char* Ident;
        std::string Expected;
    };
    const TCase Cases[] = {
        {"names without ASCII case", "[Job Defaults]\r\nLOCALDIR=c:\\dl\r\n", "job defaults", "LocalDir",
            "c:\\dl"},
        {"no folding above ASCII", "[\xC4]\r\nk=v\r\n", "\xE4", "k", NotThere},
        {"blanks and tabs around names and value", " \t[ Job defaults\t]\t\r\n\t LocalDir \t=  c:\\dl \t\r\n",
            "Job defaults", "LocalDir", "c:\\dl"},
        {"names asked with blanks", "[S]\r\nk=v\r\n", " S\t", "\tk ", "v"},
        {"blanks inside a value stay", "[S]\r\nk= a  b \r\n", "S", "k", "a  b"},
        {"double quotes dropped after trimming", "[S]\r\nk= \"  a b \" \r\n", "S", "k", "  a b "},
        {"single quotes dropped", "[S]\r\nk='x'\r\n", "S", "k", "x"},
        {"one pair only", "[S]\r\nk=\"\"x\"\"\r\n", "S", "k", "\"x\""},
        {"quotes that do not match stay", "[S]\r\nk=\"x'\r\n", "S", "k", "\"x'"},
        {"a lone quote stays", "[S]\r\nk=\"\r\n", "S", "k", "\""},
        {"a quote at one end only stays", "[S]\r\nk=\"a\" b\r\n", "S", "k", "\"a\" b"},
        {"empty quotes give an empty value", "[S]\r\nk=''\r\n", "S", "k", ""},
        {"an empty value is a value", "[S]\r\nk=\r\n", "S", "k", ""},
        {"the value keeps later = and ;", "[S]\r\nk=a=b;c\r\n", "S", "k", "a=b;c"},
        {"missing section", "[S]\r\nk=v\r\n", "T", "k", NotThere},
        {"missing key", "[S]\r\nk=v\r\n", "S", "j", NotThere},
        {"keys before the first section", "k=v\r\n[S]\r\n", "S", "k", NotThere},
        {"keys before the first section are in no section", "k=v\r\n[S]\r\n", "", "k", NotThere},
        {"an empty section name", "[]\r\nk=v\r\n", "", "k", "v"},
        {"the first key wins", "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "1"},
        {"only the first section of a name is searched", "[S]\r\nx=1\r\n[s]\r\nk=2\r\n", "S", "k", NotThere},
        {"a key of the next section is not taken", "[A]\r\n[B]\r\nk=1\r\n", "A", "k", NotThere},
        {"comment lines", "[S]\r\n;k=1\r\n  ;k=2\r\nk=3\r\n", "S", "k", "3"},
        {"a commented header ends nothing", "[S]\r\n;[T]\r\nk=1\r\n", "S", "k", "1"},
        {"a line without = is no key", "[S]\r\nk\r\nk=2\r\n", "S", "k", "2"},
        {"a header with more after it is none", "[S] x\r\nk=1\r\n", "S", "k", NotThere},
        {"a header holding =", "[a=b]\r\nk=1\r\n", "a=b", "k", "1"},
        {"CR alone ends lines", "[S]\rk=1\rj=2\r", "S", "j", "2"},
        {"LF alone ends lines", "[S]\nk=1\nj=2", "S", "j", "2"},
        {"mixed line ends", "[A]\r\nk=1\r[S]\nx=0\r\n\rk=2\n\r\n[T]\rk=3", "S", "k", "2"},
        {"a last line without end", "[S]\r\nk=1", "S", "k", "1"},
        {"NUL is a byte of the line", std::string("[S]\r\nk=a\0b\r\nj=2", 15), "S", "k",
            std::string("a\0b", 3)},
        {"NUL ends nothing", std::string("[S]\r\nk=a\0b\r\nj=2", 15), "S", "j", "2"},
    };
    TTempDir Dir;
    const std::string Name = Dir.File("t.ini");
    for (const TCase& C : Cases) {
        WriteFile(Name, C.Text);
        EXPECT_EQ(TIniFile(Name).ReadString(C.Section, C.Ident, NotThere), C.Expected) << C.What;
    }
}

TEST(IniFileRead, FileThatCannotBeReadGivesTheDefault)
{
    TTempDir Dir;
    fs::create_directory(Dir.Path() / "folder.ini");
    WriteFile(Dir.File("file"), "[S]\r\nk=v\r\n");
    for (const std::string& Name :
        {Dir.File("missing.ini"), Dir.File("folder.ini"), Dir.File("no/such/t.ini"), Dir.File("file/t.ini")})
        EXPECT_EQ(TIniFile(Name).ReadString("S", "k", "d"), "d") << Name;
    if (PermissionsBind()) {
        ::chmod(Dir.File("file").c_str(), 0);
        EXPECT_EQ(TIniFile(Dir.File("file")).ReadString("S", "k", "d"), "d");
    }
}

// ---- writing

TEST(IniFileWrite, ChangesOnlyItsOwnLine)
{
    struct TCase {
        const char* What;
        std::string Before;
        const char* Section;
        const char* Ident;
        const char* Value;
        std::string After;
    };
    const TCase Cases[] = {
        {"replace: the key keeps its spelling, all else its bytes",
            "; top\n[A]\r\nk=1\r[S]\n  Key = old ; x\r\nz=\"q\"\n\n[T]\r\nKey=2", "s", "KEY", "new",
            "; top\n[A]\r\nk=1\r[S]\nKey=new\r\nz=\"q\"\n\n[T]\r\nKey=2"},
        {"replace the last line without end", "[S]\nk=1", "S", "k", "2", "[S]\nk=2\r\n"},
        {"replace the first of two keys and sections", "[S]\nk=1\nk=2\n[s]\nk=3\n", "S", "k", "x",
            "[S]\nk=x\r\nk=2\n[s]\nk=3\n"},
        {"add after the section's last non-blank line", "[S]\nk=1\r; end of S\n\n \t\r[T]\n", "S", "j", "2",
            "[S]\nk=1\r; end of S\nj=2\r\n\n \t\r[T]\n"},
        {"add to an empty section", "[S]\n\n[T]\n", "S", "j", "2", "[S]\nj=2\r\n\n[T]\n"},
        {"add to a section at the end without line end", "[S]\r\nk=1", "S", "j", "2",
            "[S]\r\nk=1\r\nj=2\r\n"},
        {"add to a header that ends the file", "x=0\n[S]", "S", "j", "2", "x=0\n[S]\r\nj=2\r\n"},
        {"add to the first of two sections", "[S]\nk=1\n[T]\n[s]\n", "S", "j", "2",
            "[S]\nk=1\nj=2\r\n[T]\n[s]\n"},
        {"add the section after a last line without end", "[A]\r\nk=1", "S", "j", "2",
            "[A]\r\nk=1\r\n[S]\r\nj=2\r\n"},
        {"add the section after a blank last line without end", "[A]\r\n \t", "S", "j", "2",
            "[A]\r\n \t\r\n[S]\r\nj=2\r\n"},
        {"add the section after a CR", "[A]\nk=1\r", "S", "j", "2", "[A]\nk=1\r[S]\r\nj=2\r\n"},
        {"keys before the first section do not count", "k=1\n", "S", "k", "2", "k=1\n[S]\r\nk=2\r\n"},
        {"an empty file", "", "S", "k", "v", "[S]\r\nk=v\r\n"},
        {"the value goes as it is", "[S]\nk=1\n", "S", "k", " \"a\" ", "[S]\nk= \"a\" \r\n"},
        {"NUL bytes of other lines stay", std::string("[S]\nx=a\0b\nk=1\n", 15), "S", "k", "2",
            std::string("[S]\nx=a\0b\nk=2\r\n", 16)},
    };
    TTempDir Dir;
    const std::string Name = Dir.File("t.ini");
    for (const TCase& C : Cases) {
        WriteFile(Name, C.Before);
        TIniFile(Name).WriteString(C.Section, C.Ident, C.Value);
        EXPECT_EQ(Printable(ReadFile(Name)), Printable(C.After)) << C.What;
        EXPECT_EQ(TIniFile::UpdatedText(C.Before, C.Section, C.Ident, C.Value), C.After) << C.What;
    }
}

TEST(IniFileWrite, MissingFileIsCreatedAndReadsBack)
{
    TTempDir Dir;
    const TUmask Mask(022);
    const std::string Name = Dir.File("FETCHWELL.INI");
    TIniFile Ini(Name);
    Ini.WriteString("Job defaults", "LocalDir", "c:\\downloads\\");
    EXPECT_EQ(ReadFile(Name), "[Job defaults]\r\nLocalDir=c:\\downloads\\\r\n");
    EXPECT_EQ(ModeOf(Name), 0644u);
    EXPECT_EQ(Ini.ReadString("job DEFAULTS", "localdir", ""), "c:\\downloads\\");

    // Written as they are, read trimmed and without their quotes.
    Ini.WriteString("Job defaults", "Quoted", "  'c:\\my files\\'  ");
    EXPECT_EQ(Ini.ReadString("Job defaults", "Quoted", ""), "c:\\my files\\");
    const std::string Long(100000, 'x');
    Ini.WriteString("Job defaults", "Long", Long);
    EXPECT_EQ(Ini.ReadString("Job defaults", "Long", ""), Long);
    EXPECT_EQ(Ini.ReadString("Job defaults", "LocalDir", ""), "c:\\downloads\\");
    EXPECT_EQ(FilesIn(Dir.Path()), std::vector<std::string> {"FETCHWELL.INI"});
}

TEST(IniFileWrite, RefusesEntriesThatWouldChangeTheFilesStructure)
{
    struct TCase {
        std::string Section, Ident, Value;
        bool Refused;
    };
    const TCase Cases[] = {
        {"a\rb", "k", "v", true},
        {"a\nb", "k", "v", true},
        {std::string("a\0b", 3), "k", "v", true},
        {"a]b", "k", "v", true},
        {"S", "k\r", "v", true},
        {"S", "\nk", "v", true},
        {"S", std::string("k\0", 2), "v", true},
        {"S", "k=j", "v", true},
        {"S", "[k", "v", true},
        {"S", " \t[k", "v", true},
        {"S", ";k", "v", true},
        {"S", "  ;k", "v", true},
        {"S", "k", "v\r\nx=1", true},
        {"S", "k", "v\r", true},
        {"S", "k", std::string("v\0w", 3), true},
        // Close to those, but harmless where they stand.
        {"[S", "k", "v", false},
        {";S=", "k", "v", false},
        {"S", "k;]", "v", false},
        {"S", "k[", "=;[v]", false},
        {"S", "", "v", false},
    };
    TTempDir Dir;
    const std::string Name = Dir.File("t.ini");
    const std::string Missing = Dir.File("missing.ini");
    const std::string Before = "[S]\r\nk=old\r\n";
    for (const TCase& C : Cases) {
        const std::string Shown
            = Printable(C.Section) + " / " + Printable(C.Ident) + " / " + Printable(C.Value);
        WriteFile(Name, Before);
        if (C.Refused) {
            for (const std::string& File : {Name, Missing})
                EXPECT_EQ(MessageOf<EIniFileException>(
                              [&] { TIniFile(File).WriteString(C.Section, C.Ident, C.Value); }),
                    "Unable to write to " + File)
                    << Shown;
            EXPECT_EQ(ReadFile(Name), Before) << Shown;
            EXPECT_FALSE(fs::exists(Missing)) << Shown;
            EXPECT_FALSE(TIniFile::UpdatedText(Before, C.Section, C.Ident, C.Value)) << Shown;
        } else {
            TIniFile(Name).WriteString(C.Section, C.Ident, C.Value);
            EXPECT_EQ(TIniFile(Name).ReadString(C.Section, C.Ident, NotThere), C.Value) << Shown;
        }
    }
}

TEST(IniFileWrite, FolderThatCannotBeWrittenGivesTheMessage)
{
    TTempDir Dir;
    WriteFile(Dir.File("file"), "");
    fs::create_directory(Dir.Path() / "folder.ini");
    for (const std::string& Name :
        {Dir.File("no/such/t.ini"), Dir.File("file/t.ini"), Dir.File("folder.ini")})
        EXPECT_EQ(MessageOf<EIniFileException>([&] { TIniFile(Name).WriteString("S", "k", "v"); }),
            "Unable to write to " + Name);
    EXPECT_EQ(FilesIn(Dir.Path()), (std::vector<std::string> {"file", "folder.ini"}));
    EXPECT_TRUE(fs::is_empty(Dir.Path() / "folder.ini"));
}

TEST(IniFileWrite, ReadOnlyFolderOrFileLeavesTheOldFile)
{
    if (!PermissionsBind())
        GTEST_SKIP() << "root writes past permissions";
    TTempDir Dir;
    const std::string Old = "[S]\r\nk=old\r\n";

    fs::create_directory(Dir.Path() / "ro");
    const std::string InFolder = Dir.File("ro/t.ini");
    WriteFile(InFolder, Old);
    ::chmod(Dir.File("ro").c_str(), 0555);
    EXPECT_EQ(MessageOf<EIniFileException>([&] { TIniFile(InFolder).WriteString("S", "k", "new"); }),
        "Unable to write to " + InFolder);
    ::chmod(Dir.File("ro").c_str(), 0755);
    EXPECT_EQ(ReadFile(InFolder), Old);
    EXPECT_EQ(FilesIn(Dir.Path() / "ro"), std::vector<std::string> {"t.ini"});

    // The folder would allow the rename; the file's own mode says no.
    const std::string ReadOnly = Dir.File("r.ini");
    WriteFile(ReadOnly, Old);
    ::chmod(ReadOnly.c_str(), 0444);
    EXPECT_EQ(MessageOf<EIniFileException>([&] { TIniFile(ReadOnly).WriteString("S", "k", "new"); }),
        "Unable to write to " + ReadOnly);
    EXPECT_EQ(ReadFile(ReadOnly), Old);

    // A file that is there but cannot be read must not be replaced by one key.
    const std::string Unreadable = Dir.File("u.ini");
    WriteFile(Unreadable, Old);
    ::chmod(Unreadable.c_str(), 0200);
    EXPECT_EQ(MessageOf<EIniFileException>([&] { TIniFile(Unreadable).WriteString("S", "j", "new"); }),
        "Unable to write to " + Unreadable);
    ::chmod(Unreadable.c_str(), 0600);
    EXPECT_EQ(ReadFile(Unreadable), Old);
    EXPECT_EQ(FilesIn(Dir.Path()), (std::vector<std::string> {"r.ini", "ro", "u.ini"}));
}

TEST(IniFileWrite, WriteFailingPartWayLeavesTheOldFile)
{
    TTempDir Dir;
    const std::string Name = Dir.File("t.ini");
    const std::string Old = "[S]\r\nk=old\r\nj=kept\r\n";
    WriteFile(Name, Old);
    std::string Message;
    {
        const TFileSizeLimit Limit(4096);
        ASSERT_TRUE(Limit.Set());
        Message = MessageOf<EIniFileException>(
            [&] { TIniFile(Name).WriteString("S", "k", std::string(10000, 'x')); });
    }
    EXPECT_EQ(Message, "Unable to write to " + Name);
    EXPECT_EQ(ReadFile(Name), Old);
    EXPECT_EQ(FilesIn(Dir.Path()), std::vector<std::string> {"t.ini"}); // no temporary file left
}

// ---- the file layer beneath

TEST(WriteFileAtomic, ReplacesTheFileALinkPointsTo)
{
    TTempDir Dir;
    fs::create_directory(Dir.Path() / "sub");
    WriteFile(Dir.File("sub/real.ini"), "old");
    fs::create_symlink("sub/real.ini", Dir.Path() / "link.ini"); // relative to the link's folder
    fs::create_symlink(Dir.Path() / "link.ini", Dir.Path() / "sub/chain.ini");

    WriteFileAtomic(Dir.File("sub/chain.ini"), "new");
    EXPECT_TRUE(fs::is_symlink(Dir.Path() / "sub/chain.ini"));
    EXPECT_TRUE(fs::is_symlink(Dir.Path() / "link.ini"));
    EXPECT_EQ(ReadFile(Dir.File("sub/real.ini")), "new");

    // A link to a file not yet there makes that file.
    fs::create_symlink("made.ini", Dir.Path() / "sub/dangling.ini");
    WriteFileAtomic(Dir.File("sub/dangling.ini"), "made");
    EXPECT_TRUE(fs::is_symlink(Dir.Path() / "sub/dangling.ini"));
    EXPECT_EQ(ReadFile(Dir.File("sub/made.ini")), "made");

    EXPECT_EQ(FilesIn(Dir.Path() / "sub"),
        (std::vector<std::string> {"chain.ini", "dangling.ini", "made.ini", "real.ini"}));

    fs::create_symlink("loop.ini", Dir.Path() / "loop.ini");
    EXPECT_EQ(MessageOf<EFCreateError>([&] { WriteFileAtomic(Dir.File("loop.ini"), "x"); }),
        "Cannot create file " + Dir.File("loop.ini"));
}

TEST(WriteFileAtomic, KeepsTheModeOfTheFileItReplaces)
{
    TTempDir Dir;
    const TUmask Mask(077); // the old file's mode wins over the umask
    const std::string Name = Dir.File("t.ini");
    for (const mode_t Mode : {0600u, 0640u, 0755u}) {
        WriteFile(Name, "old");
        ::chmod(Name.c_str(), Mode);
        WriteFileAtomic(Name, "new");
        EXPECT_EQ(ModeOf(Name), Mode);
        EXPECT_EQ(ReadFile(Name), "new");
    }
}

TEST(WriteFileAtomic, NewFileTakesTheUmask)
{
    TTempDir Dir;
    for (const mode_t Umask : {0u, 022u, 027u}) {
        const TUmask Mask(Umask);
        const std::string Name = Dir.File("new-" + std::to_string(Umask));
        WriteFileAtomic(Name, "");
        EXPECT_EQ(ModeOf(Name), 0666u & ~Umask);
        EXPECT_EQ(ReadFile(Name), "");
    }
}

TEST(WriteFileAtomic, RefusesWhatItCannotReplace)
{
    TTempDir Dir;
    fs::create_directory(Dir.Path() / "folder");
    ASSERT_EQ(::mkfifo(Dir.File("pipe").c_str(), 0600), 0);
    for (const std::string& Name :
        {Dir.File("no/such/t.ini"), Dir.File("folder"), Dir.File("folder/"), Dir.File("pipe")})
        EXPECT_EQ(
            MessageOf<EFCreateError>([&] { WriteFileAtomic(Name, "x"); }), "Cannot create file " + Name);
    EXPECT_TRUE(fs::is_empty(Dir.Path() / "folder"));
    EXPECT_TRUE(fs::is_fifo(Dir.Path() / "pipe"));
    EXPECT_EQ(FilesIn(Dir.Path()), (std::vector<std::string> {"folder", "pipe"}));
}

TEST(FileExists, TrueForFilesNotFolders)
{
    TTempDir Dir;
    WriteFile(Dir.File("file"), "");
    fs::create_directory(Dir.Path() / "folder");
    fs::create_symlink("file", Dir.Path() / "to-file");
    fs::create_symlink("folder", Dir.Path() / "to-folder");
    fs::create_symlink("missing", Dir.Path() / "dangling");
    EXPECT_TRUE(FileExists(Dir.File("file")));
    EXPECT_TRUE(FileExists(Dir.File("to-file")));
    EXPECT_FALSE(FileExists(Dir.File("folder")));
    EXPECT_FALSE(FileExists(Dir.File("to-folder")));
    EXPECT_FALSE(FileExists(Dir.File("dangling")));
    EXPECT_FALSE(FileExists(Dir.File("missing")));
    EXPECT_FALSE(FileExists(""));
}

} // namespace
} // namespace lf
