// The URL parser against the public URL test suite (urltestdata.json): every case's
// serialization and parts, or its failure; and the same result from the shortcut for
// common URLs.
#include "../support/JSONReader.h"
#include "../support/TestFiles.h"
#include "extract/WebURL.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace lf {
namespace {

bool Fails(const test::TJSONValue& Case)
{
    const test::TJSONValue* V = Case.Find("failure");
    return V && V->Kind == test::TJSONValue::TKind::Bool && V->Bool;
}

std::string Member(const test::TJSONValue& Case, const char* Name)
{
    const test::TJSONValue* V = Case.Find(Name);
    return V && V->IsString() ? V->String : std::string();
}

TEST(WebURLConformance, EveryCaseOfTheURLTestSuite)
{
    const std::filesystem::path File = test::ConformanceFile("url/urltestdata.json");
    ASSERT_TRUE(std::filesystem::exists(File)) << File.string();
    const test::TJSONValue Suite = test::TJSONReader::Parse(test::ReadFile(File.string()));
    ASSERT_EQ(Suite.Kind, test::TJSONValue::TKind::Array);

    int Cases = 0;
    for (const test::TJSONValue& Case : Suite.Array) {
        if (!Case.IsObject())
            continue; // a comment
        ++Cases;
        const std::string Input = Member(Case, "input");
        const test::TJSONValue* BaseValue = Case.Find("base");
        const bool HasBase = BaseValue && !BaseValue->IsNull();
        const std::string BaseText = HasBase ? BaseValue->String : std::string();
        SCOPED_TRACE(
            "input <" + Input + ">" + (HasBase ? " base <" + BaseText + ">" : std::string(" no base")));

        std::optional<TWebURL> Base;
        if (HasBase) {
            Base = ParseWebURL(BaseText, static_cast<const TWebURL*>(nullptr));
            // A base that does not parse fails the case, as the URL constructor throws.
            if (!Base) {
                EXPECT_TRUE(Fails(Case)) << "the base does not parse";
                continue;
            }
        }
        const std::optional<TWebURL> URL = ParseWebURL(Input, Base ? &*Base : nullptr);
        // The shortcut for common URLs gives what the state machine gives.
        for (const bool WithFragment : {true, false}) {
            std::string Fast, Full;
            const bool FastOk = AppendWebURL(Input, Base ? &*Base : nullptr, Fast, WithFragment);
            EXPECT_EQ(FastOk, detail::AppendWebURLFull(Input, Base ? &*Base : nullptr, Full, WithFragment));
            EXPECT_EQ(Fast, Full);
        }
        if (Fails(Case)) {
            EXPECT_FALSE(URL) << "parsed as <" << URL->Href() << ">";
            continue;
        }
        if (!URL) {
            ADD_FAILURE() << "did not parse, expected <" << Member(Case, "href") << ">";
            continue;
        }
        EXPECT_EQ(URL->Href(), Member(Case, "href"));
        EXPECT_EQ(std::string(URL->Scheme()) + ":", Member(Case, "protocol"));
        EXPECT_EQ(URL->Username(), Member(Case, "username"));
        EXPECT_EQ(URL->Password(), Member(Case, "password"));
        EXPECT_EQ(URL->Host(), Member(Case, "hostname"));
        EXPECT_EQ(URL->Port(), Member(Case, "port"));
        EXPECT_EQ(URL->Path(), Member(Case, "pathname"));
        EXPECT_EQ(
            URL->Query().empty() ? std::string() : "?" + std::string(URL->Query()), Member(Case, "search"));
        EXPECT_EQ(URL->Fragment().empty() ? std::string() : "#" + std::string(URL->Fragment()),
            Member(Case, "hash"));
        // The serialization reads back as itself.
        const std::optional<TWebURL> Again = ParseWebURL(URL->Href(), static_cast<const TWebURL*>(nullptr));
        EXPECT_EQ(Again ? Again->Href() : "(failure)", URL->Href());
    }
    EXPECT_GT(Cases, 0) << "no cases in " << File.string();
}

} // namespace
} // namespace lf
