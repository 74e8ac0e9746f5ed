// CSV and TSV records: read back by a strict RFC 4180 reader, the fields come back exact.
#include "platform/TableText.h"
#include "../support/CSVReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lf {
namespace {

using TRecord = std::vector<std::string>;

std::string Written(TTableFormat Format, const std::vector<TRecord>& Records)
{
    std::string Out;
    for (const TRecord& R : Records)
        AppendTableRecord(Out, Format, std::vector<std::string_view>(R.begin(), R.end()));
    return Out;
}

TEST(TableText, CSVQuotesOnlyWhatNeedsItAndReadsBackExact)
{
    struct TCase {
        std::string Field, Written;
    };
    const TCase Cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"lf\nonly", "\"lf\nonly\""},
        {"cr\ronly", "\"cr\ronly\""},
        {" spaces kept ", " spaces kept "},
        {"tab\tkept", "tab\tkept"},
        {"Grüße, 日本", "\"Grüße, 日本\""},
        // Kept exact, not made harmless with a quote mark: the data is what was found.
        {"=1+2", "=1+2"},
        {"-x", "-x"},
        {"@SUM(A1)", "@SUM(A1)"},
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(Written(TTableFormat::CSV, {{"x", C.Field}}), "x," + C.Written + "\r\n") << C.Field;
        const TRecord Record {C.Field, "after"};
        EXPECT_EQ(test::ReadCSV(Written(TTableFormat::CSV, {Record})), std::vector<TRecord> {Record})
            << C.Field;
    }
}

TEST(TableText, CSVRecordsOfSeveralRowsAndOfOneEmptyField)
{
    const std::vector<TRecord> Records
        = {{"Host", "Dir", "File name"}, {"http://h", "/a,b/", "x\"y\".html"}, {"", "/", ""}, {""}};
    const std::string Text = Written(TTableFormat::CSV, Records);
    EXPECT_EQ(Text.substr(Text.size() - 4), "\"\"\r\n") << "one empty field is not an empty line";
    EXPECT_EQ(test::ReadCSV(Text), Records);
}

TEST(TableText, TSVTurnsTabsAndLineBreaksIntoSpaces)
{
    EXPECT_EQ(Written(TTableFormat::TSV, {{"Host", "Dir"}, {"a\tb", "c\r\nd\re\nf"}, {"\"q\",", ""}}),
        "Host\tDir\na b\tc d e f\n\"q\",\t\n");
}

TEST(TableText, FormatByExtension)
{
    struct TCase {
        const char* Name;
        bool Named;
        TTableFormat Format;
    };
    const TCase Cases[] = {
        {"/d/list.csv", true, TTableFormat::CSV},
        {"/d/LIST.CSV", true, TTableFormat::CSV},
        {"/d/list.tsv", true, TTableFormat::TSV},
        {"/d/list.Tab", true, TTableFormat::TSV},
        {"/d/list.txt", false, TTableFormat::CSV},
        {"/d/list", false, TTableFormat::CSV},
        {"/d.tsv/list", false, TTableFormat::CSV},
        {"/d/list.csv.txt", false, TTableFormat::CSV},
    };
    for (const TCase& C : Cases) {
        TTableFormat Format = TTableFormat::CSV;
        EXPECT_EQ(TableFormatOfName(C.Name, Format), C.Named) << C.Name;
        EXPECT_EQ(Format, C.Format) << C.Name;
    }
}

} // namespace
} // namespace lf
