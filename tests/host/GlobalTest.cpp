// Host discovery: the registry entry, the settings file beside the executable, the
// warning and the error.
#include "HostFixture.h"

#include "host/Global.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lf {
namespace {

using test::THostSetup;
using test::TMessageBoxRecorder;
using test::WriteFile;

const std::string EntryKey
    = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Fetchwell.exe]\r\n";

class Discovery : public testing::Test {
protected:
    void SetUp() override
    {
        // What an earlier run left must not survive.
        HostExePath = "stale";
        DownloadDir = "stale/";
    }
    // An executable file in the test's folder.
    std::string MakeExe(const std::string& Name)
    {
        const std::string Path = Setup.Path(Name);
        WriteFile(Path, "");
        return Path;
    }
    void ExpectOneWarning()
    {
        ASSERT_EQ(Boxes.Boxes.size(), 1u);
        const TMessageBox& Box = Boxes.Boxes.front();
        EXPECT_EQ(Box.Text, "Fetchwell 2.41 not found");
        EXPECT_EQ(Box.Caption, "Warning");
        EXPECT_EQ(Box.Type, TMsgDlgType::mtWarning);
        EXPECT_EQ(Box.Buttons, mbOK);
    }

    THostSetup Setup;
    TMessageBoxRecorder Boxes;
};

TEST_F(Discovery, WarnsWhenTheEntryNamesNoFile)
{
    struct TCase {
        const char* Name;
        std::optional<std::string> Hive; // nothing: no hive file at all
        std::string ExePath; // what HostExePath keeps
    };
    const std::string Dir = Setup.Path("Fetchwell");
    std::filesystem::create_directories(Dir);
    const TCase Cases[] = {
        {"no hive", std::nullopt, ""},
        {"no key", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n\"Path\"=\"/bin/sh\"\r\n", ""},
        {"no value", EntryKey + "@=\"/bin/sh\"\r\n", ""},
        {"empty value", EntryKey + "\"Path\"=\"\"\r\n", ""},
        {"empty binary value", EntryKey + "\"Path\"=hex:\r\n", ""},
        {"a directory", EntryKey + "\"Path\"=\"" + Dir + "\"\r\n", Dir},
        {"a missing file", EntryKey + "\"Path\"=\"" + Dir + "/fetchwell\"\r\n", Dir + "/fetchwell"},
        {"blanks kept", EntryKey + "\"Path\"=\" " + Dir + " \"\r\n", " " + Dir + " "},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Boxes.Boxes.clear();
        std::filesystem::remove(Setup.Dir().File("hive.reg"));
        if (C.Hive)
            Setup.WriteHive(*C.Hive);
        DiscoverHost();
        ExpectOneWarning();
        EXPECT_EQ(HostExePath, C.ExePath);
        EXPECT_EQ(DownloadDir, "");
    }
}

TEST_F(Discovery, PathOfAnotherTypeIsAnErrorWithoutTheWarning)
{
    for (const std::string Value : {"dword:00000001", "hex:2f,62,69,6e", "hex(7):61,00,00,00,00,00"}) {
        SCOPED_TRACE(Value);
        Setup.WriteHive(EntryKey + "\"Path\"=" + Value + "\r\n");
        HostExePath = "stale";
        try {
            DiscoverHost();
            ADD_FAILURE() << "no error";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), "Invalid data type for 'Path'");
        }
        EXPECT_TRUE(Boxes.Boxes.empty());
        EXPECT_EQ(HostExePath, "");
        EXPECT_EQ(DownloadDir, "");
    }
}

TEST_F(Discovery, DownloadDirComesFromTheSettingsFile)
{
    struct TCase {
        const char* Name;
        std::optional<std::string> Settings; // nothing: no settings file
        std::string DownloadDir;
    };
    const TCase Cases[] = {
        {"no trailing delimiter", "[Job defaults]\r\nLocalDir=/home/u/Downloads\r\n", "/home/u/Downloads/"},
        {"trailing delimiter", "[Job defaults]\r\nLocalDir=/home/u/Downloads/\r\n", "/home/u/Downloads/"},
        {"the root", "[Job defaults]\r\nLocalDir=/\r\n", "/"},
        {"names without case, quotes", "[job DEFAULTS]\r\nlocaldir = \"/a b\"\r\n", "/a b/"},
        {"no settings file", std::nullopt, ""},
        {"no section", "[Other]\r\nLocalDir=/x\r\n", ""},
        {"no key", "[Job defaults]\r\nRemoteDir=/x\r\n", ""},
        {"empty value", "[Job defaults]\r\nLocalDir=\r\n", ""},
    };
    // The executable's folder has a blank and the path is kept as it stands.
    const std::string Exe = MakeExe("Program Files/Fetchwell/Fetchwell.exe");
    Setup.RegisterHost(Exe);
    const std::string Settings = Setup.Path("Program Files/Fetchwell/FETCHWELL.INI");
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::filesystem::remove(Settings);
        if (C.Settings)
            WriteFile(Settings, *C.Settings);
        DiscoverHost();
        EXPECT_TRUE(Boxes.Boxes.empty());
        EXPECT_EQ(HostExePath, Exe);
        EXPECT_EQ(DownloadDir, C.DownloadDir);
    }
}

TEST(HostSettingsFile, LiesInTheExecutablesFolder)
{
    const std::pair<std::string, std::string> Cases[] = {
        {"/opt/Fetchwell/Fetchwell.exe", "/opt/Fetchwell/FETCHWELL.INI"},
        {"/opt/Program Files/fetchwell", "/opt/Program Files/FETCHWELL.INI"},
        // In the root, and after a doubled delimiter, the final one stays.
        {"/fetchwell", "//FETCHWELL.INI"},
        {"/opt//fetchwell", "/opt///FETCHWELL.INI"},
        {"fetchwell", "/FETCHWELL.INI"},
    };
    for (const auto& [Exe, Settings] : Cases)
        EXPECT_EQ(HostSettingsFile(Exe), Settings) << Exe;
}

} // namespace
} // namespace lf
