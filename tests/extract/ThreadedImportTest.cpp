// ImportAll on several threads: the document read in parts and the passes read ahead
// must raise the very events of an import on one thread.
#include "extract/Linkfold.h"
#include "rows/StoredLabels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lf {
namespace {

std::vector<std::string> Import(const TStringList& HTML, unsigned Threads, int ChangeAt = -1)
{
    std::vector<std::string> Got;
    TLinkfold L(nullptr);
    L.SetLabels(MainFormLabels());
    L.SetBaseURL("http://host/dir/");
    L.SetHTML(HTML);
    L.SetThreads(Threads);
    L.OnImportURL = [&](TObject*, std::string Lab, std::string URL) {
        if (static_cast<int>(Got.size()) == ChangeAt) {
            L.HTML().Put(0, "<BASE HREF=http://changed/><IMG SRC=new.gif>");
            L.Labels().Add("HREF");
        }
        Got.push_back(Lab + " | " + URL);
    };
    try {
        L.ImportAll();
    } catch (const Exception& E) {
        Got.push_back("error " + E.Message());
    }
    return Got;
}

// A document of several megabytes, so that it is read in parts: tags that run over
// line ends, text with ">" in it, and a BASE now and then.
TStringList LargeDocument(const std::string& Tail = "")
{
    TStringList HTML;
    for (int I = 0; HTML.Count() < 120000; ++I) {
        const std::string N = std::to_string(I);
        HTML.Add("<p class=\"a b\">text " + N + " a > b</p><A HREF=\"page" + N + ".html\">link</A>");
        HTML.Add("<IMG");
        HTML.Add("  SRC=img/" + N + ".gif ALT=\"x\"><OBJECT CLASSID=c" + N + " DATA=\"d " + N + ".swf\">");
        if (I % 5000 == 0)
            HTML.Add("<BASE HREF=\"http://base" + N + "/\">");
        HTML.Add(
            "<A HREF=x" + N + ".html>A HREF=y.html</A> plain words to skip over, " + std::string(200, 'w'));
    }
    if (!Tail.empty())
        HTML.Add(Tail);
    return HTML;
}

TEST(ThreadedImport, ReportsWhatOneThreadReports)
{
    const TStringList HTML = LargeDocument();
    const auto One = Import(HTML, 1);
    ASSERT_GT(One.size(), 100000u);
    EXPECT_EQ(Import(HTML, 4), One);
}

TEST(ThreadedImport, FailsWhereOneThreadFails)
{
    const TStringList HTML = LargeDocument(std::string(5000, 'z'));
    const auto One = Import(HTML, 1);
    ASSERT_EQ(One.back().rfind("error Line too long on line ", 0), 0u);
    EXPECT_EQ(Import(HTML, 4), One);
}

TEST(ThreadedImport, AHandlerThatChangesTheListsGetsTheLaterPassesOverTheChange)
{
    const TStringList HTML = LargeDocument();
    const auto One = Import(HTML, 1, 10);
    EXPECT_EQ(Import(HTML, 4, 10), One);
    // The change shows in the later passes: the new first line and the added label.
    EXPECT_NE(std::find(One.begin(), One.end(), "IMG SRC | http://changed/new.gif"), One.end());
}

} // namespace
} // namespace lf
