// The host contract: the item of a request, the meaning of a reply, the program to
// start, and the names under which a service appears on the bus.
#include "hostcontract/HostContract.h"
#include "platform/DdeManBus.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lf {
namespace {

TEST(HostContract, ItemHoldsTheQuotedURLAndLocalName)
{
    struct TCase {
        std::string URL, LocalName, Item;
    };
    const TCase Cases[] = {
        {"http://www.example.com/a/b.zip", "/home/u/Downloads/b.zip",
            "\"http://www.example.com/a/b.zip\",\"/home/u/Downloads/b.zip\""},
        {"http://www.example.com/a/b.zip", "", "\"http://www.example.com/a/b.zip\""},
        {"ftp://h/a b,c.txt", "a b,c.txt", "\"ftp://h/a b,c.txt\",\"a b,c.txt\""},
        // A quote in the URL could end its value early and say more; it goes encoded.
        {"http://h/x\",\"/etc/passwd", "x", "\"http://h/x%22,%22/etc/passwd\",\"x\""},
        {"http://h/%22\"", "", "\"http://h/%22%22\""},
        // The local name goes as it is.
        {"http://h/", "/tmp/a\"b/c", "\"http://h/\",\"/tmp/a\"b/c\""},
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(HostItemName(C.URL, C.LocalName), C.Item);
        const std::optional<THostRequest> Read = ParseHostItem(C.Item);
        ASSERT_TRUE(Read) << C.Item;
        EXPECT_EQ(Read->LocalName, C.LocalName);
    }
}

TEST(HostContract, ParsesItemsOfTheOneFormOnly)
{
    struct TCase {
        std::string Item;
        std::optional<std::pair<std::string, std::string>> Read;
    };
    const TCase Cases[] = {
        {"\"http://h/a\"", std::pair {"http://h/a", ""}},
        {"\"http://h/a\",\"n\"", std::pair {"http://h/a", "n"}},
        {"\"http://h/a\",\"\"", std::pair {"http://h/a", ""}},
        {"\"\"", std::pair {"", ""}},
        {"\"u\",\"a\",\"b\"", std::pair {"u", "a\",\"b"}},
        {"", std::nullopt},
        {"\"", std::nullopt},
        {"\"http://h/a", std::nullopt},
        {"http://h/a", std::nullopt},
        {"\"u\" ", std::nullopt},
        {"\"u\",", std::nullopt},
        {"\"u\",\"", std::nullopt},
        {"\"u\",\"n", std::nullopt},
        {"\"u\";\"n\"", std::nullopt},
        {" \"u\"", std::nullopt},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Item);
        const std::optional<THostRequest> Read = ParseHostItem(C.Item);
        ASSERT_EQ(Read.has_value(), C.Read.has_value());
        if (Read) {
            EXPECT_EQ(Read->URL, C.Read->first);
            EXPECT_EQ(Read->LocalName, C.Read->second);
        }
    }
}

TEST(HostContract, ReplyMeaning)
{
    using namespace std::string_literals;
    EXPECT_EQ(HostReplyOf(std::nullopt).Kind, THostReplyKind::hrNoData);
    EXPECT_EQ(HostReplyOf(""s).Kind, THostReplyKind::hrAccepted);
    EXPECT_EQ(HostReplyOf("\0not read"s).Kind, THostReplyKind::hrAccepted);
    const THostReply Error = HostReplyOf("Disk full\0and more"s);
    EXPECT_EQ(Error.Kind, THostReplyKind::hrError);
    EXPECT_EQ(Error.Text, "Disk full");
}

TEST(HostContract, AppToStartDropsTheExtension)
{
    const std::pair<std::string, std::string> Cases[] = {
        {"/opt/Fetchwell/Fetchwell.exe", "/opt/Fetchwell/Fetchwell"},
        {"/opt/Program Files/Fetch well.exe", "/opt/Program Files/Fetch well"},
        {"/opt/fetchwell-2.41/fetchwell", "/opt/fetchwell-2.41/fetchwell"},
        {"/opt/fw/fetchwell.tar.gz", "/opt/fw/fetchwell.tar"},
        {"fetchwell.", "fetchwell"},
        {"", ""},
    };
    for (const auto& [Path, App] : Cases)
        EXPECT_EQ(AppToStart(Path), App) << Path;
}

// The names that docs/host-link.md gives to other programs.
TEST(HostContract, BusNamesOfAService)
{
    EXPECT_EQ(DdeBusName(HostService), "org.linkfold.dde.fetchwell");
    EXPECT_EQ(DdeObjectPath(HostTopic), "/org/linkfold/dde/www_5fopenurl");
    EXPECT_EQ(DdeBusName("Fetchwell"), DdeBusName("FETCHWELL"));
    EXPECT_EQ(DdeNameElement(""), "_");
    EXPECT_EQ(DdeNameElement("2Go"), "_32go");
    EXPECT_EQ(DdeNameElement("a.b-c d"), "a_2eb_2dc_20d");
    EXPECT_EQ(DdeNameElement("\xC3\xA9"), "_c3_a9");
    EXPECT_EQ(DdeBusName(std::string(79, 'a')).size(), 96u);
    EXPECT_EQ(DdeBusName(std::string(80, '.')), ""); // over 255 bytes: no bus name
}

} // namespace
} // namespace lf
