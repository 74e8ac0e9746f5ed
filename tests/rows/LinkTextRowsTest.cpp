// The link texts of the rows: the first text of a row's URL, kept beside the URL without
// changing the row's parts, through everything the list does with its rows.
#include "../support/FoundBatches.h"
#include "rows/URLList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace lf {
namespace {

using TTexts = std::vector<std::pair<std::string, std::string>>; // full URL, link text

TTexts RowTexts(const TURLList& List)
{
    TTexts R;
    for (const TURLRow& Row : List.Rows())
        R.emplace_back(Row.FullURL(), Row.LinkText());
    return R;
}

TEST(LinkTextRows, FirstNonEmptyTextOfTheURLWins)
{
    const std::vector<std::string> URLs = {"http://h/a", "http://h/a", "http://h/a", "http://h", "http://h/",
        "mailto:x@h", "rel/b.html", "http://h/c", "http://h/c"};
    const std::vector<std::string> Texts = {"", "First", "Second", "", "Bare host", "Mail", "B", "C", ""};
    const TTexts Expected
        = {{"http://h/a", "First"}, {"http://h/", "Bare host"}, {"rel/b.html", "B"}, {"http://h/c", "C"}};
    for (const bool InBatches : {false, true}) {
        TURLList List(TLinkRules::Web);
        List.AddURLs(InBatches ? test::FoundInBatches(URLs, Texts) : test::FoundOneByOne(URLs, Texts), 3);
        EXPECT_EQ(RowTexts(List), Expected) << (InBatches ? "in batches" : "one by one");
        // The text is no part of the row's cells.
        EXPECT_EQ(List.Row(2).Dir(), "rel/");
        EXPECT_EQ(List.Row(2).FileName(), "b.html");
        EXPECT_EQ(List.Row(1).Dir(), "/");
        EXPECT_EQ(List.Row(1).FileName(), "");
    }
    // Many rows on several threads, the texts of repeats among them.
    std::vector<std::string> Many = test::MixedURLs(20000, 7), ManyTexts;
    for (std::size_t I = 0; I < Many.size(); ++I)
        ManyTexts.push_back(I % 3 ? "t" + std::to_string(I) : "");
    TURLList OneByOne(TLinkRules::Web), Batched(TLinkRules::Web);
    OneByOne.AddURLs(test::FoundOneByOne(Many, ManyTexts), 1);
    Batched.AddURLs(test::FoundInBatches(Many, ManyTexts), 4);
    EXPECT_EQ(RowTexts(Batched), RowTexts(OneByOne));
}

TEST(LinkTextRows, ARepeatWithATextFillsARowWithout)
{
    TURLList List(TLinkRules::Web);
    ASSERT_NE(List.AddURL("http://h/by-hand"), nullptr);
    EXPECT_EQ(List.Row(0).LinkText(), "") << "rows added by hand have no text";
    List.AddURLs(test::FoundOneByOne({"http://h/kept", "http://h/x"}, {"Kept", ""}), 2);
    List.SetSelected(0, true);
    List.AddURLs(test::FoundOneByOne({"http://h/by-hand", "http://h/kept", "http://h/x", "http://h/x"},
                     {"Filled", "Other", "", "Later"}),
        2);
    EXPECT_EQ(RowTexts(List),
        (TTexts {{"http://h/by-hand", "Filled"}, {"http://h/kept", "Kept"}, {"http://h/x", "Later"}}));
    EXPECT_TRUE(List.Row(0).Selected()) << "a row filled keeps its selection";
    EXPECT_EQ(List.AddURL("http://h/kept"), nullptr) << "still found as a repeat";
}

TEST(LinkTextRows, TextsStayWithTheirRows)
{
    TURLList List(TLinkRules::Web);
    List.AddURLs(
        test::FoundOneByOne({"http://c/3", "http://a/1", "http://b/2", "http://d/4"}, {"C", "", "B", "D"}),
        2);
    List.SetSelected(0, true);
    List.Sort(TURLList::colHost, true);
    EXPECT_EQ(RowTexts(List),
        (TTexts {{"http://a/1", ""}, {"http://b/2", "B"}, {"http://c/3", "C"}, {"http://d/4", "D"}}));
    EXPECT_TRUE(List.Row(2).Selected());
    List.Delete(1);
    List.DeleteSelected();
    EXPECT_EQ(RowTexts(List), (TTexts {{"http://a/1", ""}, {"http://d/4", "D"}}));
    EXPECT_EQ(sizeof(TURLRow), 24u) << "a text takes no room in the row itself";
}

TEST(LinkTextRows, NoTextUnderTheClassicRulesOrBesideAnOverlongDirectory)
{
    TURLList Classic;
    Classic.AddURLs(test::FoundOneByOne({"http://h/a.html"}, {"A"}), 1);
    EXPECT_EQ(RowTexts(Classic), (TTexts {{"http://h/a.html", ""}}));
    // The text's length shares the directory length's word: a directory past what is left
    // there keeps the row whole, without a text.
    const std::string Long = "http://h/" + std::string(TURLRow::MaxDirLenWithText, 'd') + "/f.txt";
    TURLList Web(TLinkRules::Web);
    Web.AddURLs(test::FoundOneByOne({Long, "http://h/short/f.txt"}, {"Long", "Short"}), 1);
    ASSERT_EQ(Web.Count(), 2u);
    EXPECT_EQ(Web.Row(0).FullURL(), Long);
    EXPECT_EQ(Web.Row(0).FileName(), "f.txt");
    EXPECT_EQ(Web.Row(0).LinkText(), "");
    EXPECT_EQ(Web.Row(1).LinkText(), "Short");
}

} // namespace
} // namespace lf
