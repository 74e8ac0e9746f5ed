// The registry stand-in: hives in the export format, read through TRegistry.
#include "HostFixture.h"

#include "platform/Registry.h"
#include "platform/RegistryHive.h"

#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace lf {
namespace {

using test::TTempDir;
using test::WriteFile;

// A text as the system's editor exports it: UTF-16LE with its byte-order mark.
std::string Utf16Le(const std::string& Utf8)
{
    // The mark is FF FE, which announces that the low byte of each unit comes first.
    std::string Out = "\xFF\xFE";
    for (const char16_t U :
        QString::fromUtf8(Utf8.data(), static_cast<qsizetype>(Utf8.size())).toStdU16String()) {
        // Low byte, then high byte: U+00F6 is written as F6 00. A character beyond U+FFFF arrives
        // as two units, each written the same way.
        Out += static_cast<char>(U & 0xFF);
        Out += static_cast<char>(U >> 8);
    }
    return Out;
}

// The outcomes in the order a lookup meets them: the key does not open; it opens but has no such
// value; the value reads as text; the value exists but ReadString throws.
enum class TExpect { NoKey, NoValue, Text, BadType };

// One question to a hive and its answer. Text counts only with TExpect::Text, so the other rows
// leave it out, and Root is named only where it is not the local machine.
struct TLookup {
    std::string Key;
    std::string Value;
    TExpect Expect;
    std::string Text = {};
    HKEY Root = HKEY_LOCAL_MACHINE;
};

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct THiveCase {
    const char* Name;
    std::string Hive;
    std::vector<TLookup> Lookups;
};

// This and the constants below are built at start-up in the order they stand; HiveCases is put
// together from them and must stay last.
const std::string V5 = "Windows Registry Editor Version 5.00\r\n\r\n";
const std::string Key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Fetchwell]\r\n";

// In the file a backslash escapes a backslash or a quote, so C:\\Program reads as C:\Program.
// Before another letter it stands for itself: a\b stays a\b. The @ line is the key's default
// value, which is looked up by an empty name.
const std::string StringValues = Key
    + "\"Path\"=\"C:\\\\Program Files\\\\Fetchwell\\\\Fetchwell.exe\"\r\n"
      "\"Quoted\"=\"say \\\"hi\\\"\"\r\n"
      "\"Other\"=\"a\\b\"\r\n"
      "@=\"the default\"\r\n"
      "\"Empty\"=\"\"\r\n"
      "\"Wide\"=\"Gr\u00f6\u00dfe\"\r\n";

// Shared by both encodings, which must read alike. SOFTWARE has no line of its own but exists as
// the parent of Fetchwell, so it gives NoValue and not NoKey. The same path under another root is
// no key at all.
const std::vector<TLookup> StringLookups = {
    {"SOFTWARE\\Fetchwell", "Path", TExpect::Text, "C:\\Program Files\\Fetchwell\\Fetchwell.exe"},
    {"SOFTWARE\\Fetchwell", "Quoted", TExpect::Text, "say \"hi\""},
    {"SOFTWARE\\Fetchwell", "Other", TExpect::Text, "a\\b"},
    {"SOFTWARE\\Fetchwell", "", TExpect::Text, "the default"},
    {"SOFTWARE\\Fetchwell", "Empty", TExpect::Text, ""},
    {"SOFTWARE\\Fetchwell", "Wide", TExpect::Text, "Gr\u00f6\u00dfe"},
    {"SOFTWARE\\Fetchwell", "Missing", TExpect::NoValue},
    {"SOFTWARE", "Path", TExpect::NoValue},
    {"SOFTWARE\\Other", "Path", TExpect::NoKey},
    {"SOFTWARE\\Fetchwell", "Path", TExpect::NoKey, "", HKEY_CURRENT_USER},
};

// hex(2) holds text, one byte a character under REGEDIT4 and two under version 5, ending at the
// first zero or at the end of the data. A backslash continues it on the next line. A malformed
// value line is skipped alone, but a malformed key line also takes the values after it, so Lost
// must not land in Fetchwell. Without the header nothing is read. Keys given twice are merged and
// the later value wins. A removed key takes its subkeys along, but not Gone-not, which merely
// begins with the same letters.
const std::vector<THiveCase> HiveCases = {
    {"Version5Utf8", V5 + StringValues, StringLookups},
    {"Version5Utf16", Utf16Le(V5 + StringValues), StringLookups},
    {"Regedit4",
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Fetchwell]\n"
        "\"Path\"=\"/opt/fw/fetchwell\"\n"
        "\"Expand\"=hex(2):2f,6f,70,74,00,78\n",
        {
            {"SOFTWARE\\Fetchwell", "Path", TExpect::Text, "/opt/fw/fetchwell"},
            {"SOFTWARE\\Fetchwell", "Expand", TExpect::Text, "/opt"},
        }},
    {"ExpandableStrings",
        V5 + Key
            + "\"Path\"=hex(2):2f,00,6f,00,70,00,74,00,2f,00,\\\r\n"
              "  66,00,77,00,00,00\r\n"
              "\"Sz\"=hex(1):61,00,62,00\r\n"
              "\"Cut\"=hex(2):61,00,00,00,62,00,00,00\r\n"
              "\"After\"=\"continuations end\"\r\n",
        {
            {"SOFTWARE\\Fetchwell", "Path", TExpect::Text, "/opt/fw"},
            {"SOFTWARE\\Fetchwell", "Sz", TExpect::Text, "ab"},
            {"SOFTWARE\\Fetchwell", "Cut", TExpect::Text, "a"},
            {"SOFTWARE\\Fetchwell", "After", TExpect::Text, "continuations end"},
        }},
    {"OtherTypes",
        V5 + Key
            + "\"Dword\"=dword:0000002a\r\n"
              "\"Short\"=dword:1\r\n"
              "\"Binary\"=hex:01,02\r\n"
              "\"EmptyBinary\"=hex:\r\n"
              "\"Multi\"=hex(7):61,00,00,00,00,00\r\n"
              "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\r\n",
        {
            {"SOFTWARE\\Fetchwell", "Dword", TExpect::BadType},
            {"SOFTWARE\\Fetchwell", "Short", TExpect::BadType},
            {"SOFTWARE\\Fetchwell", "Binary", TExpect::BadType},
            {"SOFTWARE\\Fetchwell", "EmptyBinary", TExpect::Text, ""},
            {"SOFTWARE\\Fetchwell", "Multi", TExpect::BadType},
            {"SOFTWARE\\Fetchwell", "Qword", TExpect::BadType},
        }},
    {"NamesWithoutCase",
        V5
            + "[hkey_local_machine\\software\\FETCHWELL]\r\n"
              "\"PATH\"=\"first\"\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\fetchwell]\r\n"
              "\"Other\"=\"second\"\r\n"
              "\"path\"=\"replaced\"\r\n",
        {
            {"SOFTWARE\\Fetchwell", "Path", TExpect::Text, "replaced"},
            {"software\\FETCHWELL", "OTHER", TExpect::Text, "second"},
        }},
    {"MalformedLines",
        V5 + "\"Orphan\"=\"before any key\"\r\n" + Key
            + "\"Good1\"=\"a\"\r\n"
              "this line is nonsense\r\n"
              "\"Open=\"x\"\r\n"
              "\"NoEquals\" \"x\"\r\n"
              "\"BadHex\"=hex:zz,01\r\n"
              "\"Gap\"=hex:01,,02\r\n"
              "\"BadDword\"=dword:123456789\r\n"
              "\"Trailing\"=\"x\" junk\r\n"
              "\"Unclosed\"=\"x\r\n"
              "\"BadType\"=hex(zz):01\r\n"
              "[HKEY_NOWHERE\\SOFTWARE\\Fetchwell]\r\n"
              "\"Lost\"=\"under a key that cannot be read\"\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\\\Fetchwell]\r\n"
              "\"Lost\"=\"under an empty name\"\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Fetchwell\r\n"
              "\"Lost\"=\"under an unclosed key line\"\r\n"
            + Key + "\"Good2\"=\"b\"\r\n",
        {
            {"SOFTWARE\\Fetchwell", "Good1", TExpect::Text, "a"},
            {"SOFTWARE\\Fetchwell", "Good2", TExpect::Text, "b"},
            {"SOFTWARE\\Fetchwell", "Orphan", TExpect::NoValue},
            {"SOFTWARE\\Fetchwell", "Open=", TExpect::NoValue},
            {"SOFTWARE\\Fetchwell", "NoEquals", TExpect::NoValue},
            {"SOFTWARE\\Fetchwell", "BadHex", TExpect::NoValue},
            {"SOFTWARE\\Fetchwell", "Gap", TExpect::NoValue},
            {"SOFTWARE\\Fetchwell", "BadDword", TExpect::NoValue},
            {"SOFTWARE\\Fetchwell", "Trailing", TExpect::NoValue},
            {"SOFTWARE\\Fetchwell", "Unclosed", TExpect::NoValue},
            {"SOFTWARE\\Fetchwell", "BadType", TExpect::NoValue},
            {"SOFTWARE\\Fetchwell", "Lost", TExpect::NoValue},
        }},
    {"NoHeader", Key + "\"Path\"=\"x\"\r\n", {{"SOFTWARE\\Fetchwell", "Path", TExpect::NoKey}}},
    {"Removals",
        V5
            + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Gone\\Sub]\r\n\"A\"=\"1\"\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Gone-not]\r\n\"A\"=\"1\"\r\n\"B\"=\"2\"\r\n\"B\"=-\r\n"
              "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Gone]\r\n",
        {
            {"SOFTWARE\\Gone", "", TExpect::NoKey},
            {"SOFTWARE\\Gone\\Sub", "A", TExpect::NoKey},
            {"SOFTWARE\\Gone-not", "A", TExpect::Text, "1"},
            {"SOFTWARE\\Gone-not", "B", TExpect::NoValue},
        }},
};

// A case shows by its name in test output.
void PrintTo(const THiveCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// The parameter brings everything a test needs, so the fixture stays empty and each hive becomes a
// test of its own.
class HiveReading : public testing::TestWithParam<THiveCase> { };

TEST_P(HiveReading, ReadsWhatTheHiveSays)
{
    TTempDir Dir;
    // A UTF-16 hive is full of zero bytes; it gets through whole because std::string carries its
    // length.
    WriteFile(Dir.File("hive.reg"), GetParam().Hive);
    for (const TLookup& L : GetParam().Lookups) {
        SCOPED_TRACE("key " + L.Key + ", value '" + L.Value + "'");
        // A fresh registry for each lookup: keys open relative to the one already open, so a
        // reused object would search below the previous key.
        TRegistry Registry(std::make_unique<THiveRegistry>(Dir.File("hive.reg")));
        Registry.SetRootKey(L.Root);
        const bool Opened = Registry.OpenKeyReadOnly(L.Key);
        EXPECT_EQ(Opened, L.Expect != TExpect::NoKey);
        // Without an open key there is nothing further to ask, and a wrong result has been
        // reported above.
        if (!Opened)
            continue;
        // A value of another type does exist; only reading it as a string fails. BadType therefore
        // expects true here.
        EXPECT_EQ(Registry.ValueExists(L.Value), L.Expect != TExpect::NoValue);
        switch (L.Expect) {
        case TExpect::NoValue:
            // A missing value reads as empty without an error, just like one that is empty. Only
            // ValueExists tells the two apart.
            EXPECT_EQ(Registry.ReadString(L.Value), "");
            break;
        case TExpect::Text:
            EXPECT_EQ(Registry.ReadString(L.Value), L.Text);
            break;
        case TExpect::BadType:
            try {
                // Expected to throw; the next line is reached only when it did not. The message
                // must repeat the name as the caller wrote it.
                Registry.ReadString(L.Value);
                ADD_FAILURE() << "no error";
            } catch (const ERegistryException& E) {
                EXPECT_EQ(E.Message(), "Invalid data type for '" + L.Value + "'");
            }
            break;
        // Reached only when a key opened that should not exist, which has already been counted as
        // a failure.
        case TExpect::NoKey:
            break;
        }
    }
}

// Without this function the tests would be numbered instead of carrying the hive's name.
INSTANTIATE_TEST_SUITE_P(Hives, HiveReading, testing::ValuesIn(HiveCases),
    [](const testing::TestParamInfo<THiveCase>& Info) { return std::string(Info.param.Name); });

TEST(Registry, OpensKeysRelativeToTheOpenKey)
{
    TTempDir Dir;
    WriteFile(Dir.File("hive.reg"), V5 + Key + "\"Path\"=\"x\"\r\n");
    TRegistry Registry(std::make_unique<THiveRegistry>(Dir.File("hive.reg")));
    Registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Registry.OpenKeyReadOnly("SOFTWARE"));
    // A name without a leading backslash continues from the open key, and the trailing backslash
    // is dropped from the path.
    ASSERT_TRUE(Registry.OpenKeyReadOnly("Fetchwell\\"));
    EXPECT_EQ(Registry.CurrentPath(), "SOFTWARE\\Fetchwell");
    EXPECT_EQ(Registry.ReadString("Path"), "x");
    EXPECT_FALSE(Registry.OpenKeyReadOnly("SOFTWARE")); // SOFTWARE\Fetchwell\SOFTWARE
    // A failed opening leaves the earlier key open, so a caller can go on reading from it.
    EXPECT_EQ(Registry.CurrentPath(), "SOFTWARE\\Fetchwell");
    // A leading backslash starts again at the root key; CurrentPath gives the path without it.
    ASSERT_TRUE(Registry.OpenKeyReadOnly("\\SOFTWARE"));
    EXPECT_EQ(Registry.CurrentPath(), "SOFTWARE");
    Registry.CloseKey();
    // With no key open, both questions get the answers of a missing value instead of an exception.
    EXPECT_FALSE(Registry.ValueExists("Path"));
    EXPECT_EQ(Registry.ReadString("Path"), "");
}

// The hive in use: the file or folder named by the variable, fragments in name order.
TEST(Registry, ReadsTheHiveThatTheVariableNames)
{
    const std::string Entry = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Fetchwell]\r\n";
    TTempDir Dir;
    const std::string Folder = Dir.File("registry.d");
    std::filesystem::create_directory(Folder);
    // Written before the 10- fragment, so that reading in order of creation would give another
    // result than reading by name.
    WriteFile(Folder + "/20-second.reg", V5 + Entry + "\"Path\"=\"second\"\r\n");
    WriteFile(Folder + "/10-first.reg", V5 + Entry + "\"Path\"=\"first\"\r\n\"Extra\"=\"1\"\r\n");
    WriteFile(Folder + "/.30-hidden.reg", V5 + Entry + "\"Path\"=\"hidden\"\r\n");
    // Its name sorts last, so its Path would win if files without the .reg ending were read.
    WriteFile(Folder + "/40-notes.txt", V5 + Entry + "\"Path\"=\"not a fragment\"\r\n");
    // Each call makes its own TRegistry, which finds the hive through the variable. The two texts
    // in parentheses keep a missing key and a missing value apart from real data.
    auto Read = [](const std::string& Name) {
        TRegistry Registry;
        Registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!Registry.OpenKeyReadOnly("SOFTWARE\\Fetchwell"))
            return std::string("(no key)");
        return Registry.ValueExists(Name) ? Registry.ReadString(Name) : std::string("(no value)");
    };
    {
        // The block limits how long the variable is set; each one below starts with its own.
        test::TScopedEnv Env(HiveEnvVar, Folder);
        // The fragments add up: 20 replaces the Path that 10 set, while Extra, which 20 does not
        // mention, stays.
        EXPECT_EQ(Read("Path"), "second");
        EXPECT_EQ(Read("Extra"), "1");
        // A package takes its value out again with a fragment of its own.
        WriteFile(Folder + "/30-remove.reg", V5 + Entry + "\"Extra\"=-\r\n");
        EXPECT_EQ(Read("Extra"), "(no value)");
    }
    {
        test::TScopedEnv Env(HiveEnvVar, Folder + "/10-first.reg");
        // With a single file named, its neighbours play no part: the 20- fragment no longer
        // replaces Path.
        EXPECT_EQ(Read("Path"), "first");
    }
    {
        test::TScopedEnv Env(HiveEnvVar, Dir.File("missing.reg"));
        // A file that does not exist acts as an empty hive and raises no error.
        EXPECT_EQ(Read("Path"), "(no key)");
    }
    {
        test::TScopedEnv Env(HiveEnvVar, std::string());
        // An empty variable counts as none. Only the location is checked, since what the machine's
        // own hive holds is not up to the test.
        EXPECT_EQ(HiveLocation(), MachineHivePath);
    }
}

} // namespace
} // namespace lf
