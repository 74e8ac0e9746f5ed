// The send loop over the selected rows, with the send dialog's answers scripted, and
// the rules the dialog checks its fields by.
#include "extract/Linkfold.h"
#include "host/Send.h"
#include "main/main.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace lf {
namespace {

// The command that sends the selected rows is run on a real window while a scripted function
// stands in for its dialog. The fixture fills the list, records what each call is offered and
// hands back the queued answers; a test selects rows, queues answers, runs the command, then
// compares the offers and the rows left. Of the answers, 1 sends, 5 passes over the row and 2 ends
// the loop. The remaining tests call the rules for local names and field checks directly, without
// a window.
struct TOffer {
    std::string URL, LocalName;
};

class SendLoop : public testing::Test {
protected:
    void SetUp() override
    {
        // The function captures the fixture, so TearDown has to put the old one back before the
        // fixture goes away.
        FOld = SetSendDialogFunction(
            [this](const std::string& URL, const std::string& LocalName, bool& Delete) {
                Offers.push_back({URL, LocalName});
                Delete = DeleteBox;
                // With the script used up, the row is passed over and the loop runs on to its end.
                // This also keeps front() from being called on an empty queue, which is undefined.
                if (Answers.empty())
                    return 5;
                const int A = Answers.front();
                Answers.pop_front();
                return A;
            });
        for (int I = 0; I < 8; ++I)
            Form.AddURL("http://h/" + std::to_string(I) + ".html");
    }
    void TearDown() override { SetSendDialogFunction(FOld); }
    std::vector<std::string> Offered() const
    {
        std::vector<std::string> R;
        for (const TOffer& O : Offers)
            R.push_back(O.URL);
        return R;
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> R;
        for (const TURLRow& Row : Form.URLs().Rows())
            R.push_back(std::string(Row.FileName()));
        return R;
    }
    // Adds to the selection and does not clear what was selected before.
    void Select(std::initializer_list<std::size_t> Rows)
    {
        for (std::size_t I : Rows)
            Form.URLs().SetSelected(I, true);
    }

    TFetchwellAddonForm Form;
    std::vector<TOffer> Offers;
    std::deque<int> Answers;
    // What the scripted dialog reports for its delete box. While it is true, a row answered with 1
    // leaves the list.
    bool DeleteBox = true;

private:
    TSendDialogFunction FOld;
};

TEST_F(SendLoop, NoSelectionNoDialog)
{
    Form.miSendClick(&Form);
    EXPECT_TRUE(Offers.empty());
}

TEST_F(SendLoop, BottomUpAndDeleteAfterSend)
{
    // Deleting moves the later rows up, which is why the order counts. From the top, removing row
    // 2 would put 5.html at index 4, and index 5 would then send 6.html; from the bottom, the rows
    // still to come keep their places.
    Select({2, 5, 7});
    Answers = {1, 1, 1};
    Form.miSendClick(&Form);
    EXPECT_EQ(
        Offered(), (std::vector<std::string> {"http://h/7.html", "http://h/5.html", "http://h/2.html"}));
    EXPECT_EQ(Offers[0].LocalName, "7.html");
    EXPECT_EQ(Rows(), (std::vector<std::string> {"0.html", "1.html", "3.html", "4.html", "6.html"}));
}

TEST_F(SendLoop, CancelSkipAndAClearedBox)
{
    Select({1, 3, 6});
    // Taken from the bottom: row 6 gets 5 and is passed over, row 3 gets 2 and ends the loop
    // before row 1.
    Answers = {5, 2};
    Form.miSendClick(&Form);
    EXPECT_EQ(Offered(), (std::vector<std::string> {"http://h/6.html", "http://h/3.html"}))
        << "row 1 not offered";
    // The delete box was ticked for both offers, yet no row went: only a sent row is deleted.
    EXPECT_EQ(Form.URLs().Count(), 8u);
    // The loop leaves the selection as it was.
    EXPECT_TRUE(Form.URLs().Selected(1));
    EXPECT_TRUE(Form.URLs().Selected(3));
    EXPECT_TRUE(Form.URLs().Selected(6));
    EXPECT_EQ(Form.URLs().SelCount(), 3u);

    // The selection carries over from the first half, so the same three rows are offered again and
    // need three answers.
    Offers.clear();
    DeleteBox = false;
    Answers = {1, 1, 1};
    Form.miSendClick(&Form);
    EXPECT_EQ(Offers.size(), 3u);
    EXPECT_EQ(Form.URLs().Count(), 8u) << "sent rows stay with the box cleared";
}

TEST_F(SendLoop, RowsWithoutAFileNameGetTheDefaultLocalName)
{
    // Empties the list of the fixture's eight rows, so that the four added next are rows 0 to 3.
    Form.Trash(nullptr);
    Form.AddURL("ftp://a.b.c/pub/");
    Form.AddURL("http://www.example.com");
    Form.AddURL("docs/");
    Form.AddURL("http://h/a/..");
    // The range includes both ends. No answers are queued, so each of the four rows is offered
    // once and passed over.
    Form.URLs().SelectOnly(0, 3);
    Form.miSendClick(&Form);
    ASSERT_EQ(Offers.size(), 4u);
    // Offers come from the bottom, so the first one belongs to the row added last, whose file name
    // is "..".
    EXPECT_EQ(Offers[0].LocalName, "h.htm") << "a file name that names a folder is not proposed";
    // The row docs/ has no host to build a name from, which leaves the bare extension.
    EXPECT_EQ(Offers[1].LocalName, ".htm");
    EXPECT_EQ(Offers[2].LocalName, "www_example_com.htm");
    EXPECT_EQ(Offers[2].URL, "http://www.example.com/");
    EXPECT_EQ(Offers[3].LocalName, "a_b_c.htm") << "the directory part plays no part";
}

TEST(SendRules, DefaultLocalName)
{
    // The name is the host without its scheme, with dots turned into underscores and .htm added;
    // the colon before a port stays.
    EXPECT_EQ(DefaultLocalName("ftp://a.b.c"), "a_b_c.htm");
    EXPECT_EQ(DefaultLocalName(""), ".htm");
    EXPECT_EQ(DefaultLocalName("http://h:8080"), "h:8080.htm");
    // A single dot names a folder and gives way to the default name, while three dots are an
    // ordinary file name and are kept.
    EXPECT_EQ(ProposedLocalName("http://h", "."), "h.htm");
    EXPECT_EQ(ProposedLocalName("http://h", "..."), "...");
}

TEST(SendRules, WebRulesProposeTheLastPathSegmentDecoded)
{
    struct TCase {
        const char* URL;
        const char* Host; // the row's host part
        const char* Name;
    };
    // The query is cut off before the last segment is looked for, so b.cgi?x=1/y.z gives b.cgi and
    // not y.z. The segment is then decoded, and kept in its raw form if the result holds a path
    // separator or control character or is not valid UTF-8, as with %FF. The test for folder names
    // looks at the decoded text: %2e%2E becomes ".." and gets the default name.
    const TCase Cases[] = {
        {"http://h/dir/Manual.PDF", "http://h", "Manual.PDF"},
        {"http://h/files/report%202024.pdf", "http://h", "report 2024.pdf"},
        {"http://h/a/b.cgi?x=1/y.z", "http://h", "b.cgi"},
        {"http://h/a/%E2%82%AC.txt", "http://h", "\xE2\x82\xAC.txt"},
        {"file:///home/u/My%20File.txt", "file://", "My File.txt"},
        {"http://h/a;b=c/d.txt", "http://h", "d.txt"},
        {"http://h/a/Page", "http://h", "Page"},
        // Decoded it would not be one plain file name: the segment as it stands.
        {"http://h/a/%FF.txt", "http://h", "%FF.txt"},
        {"http://h/a/x%2Fy.txt", "http://h", "x%2Fy.txt"},
        {"http://h/a/..%2F..%2Fetc", "http://h", "..%2F..%2Fetc"},
        {"http://h/a/x%5Cy.txt", "http://h", "x%5Cy.txt"},
        {"http://h/a/x%0Ay.txt", "http://h", "x%0Ay.txt"},
        {"http://h/a/x%7Fy", "http://h", "x%7Fy"},
        {"http://h/a/%C2%85x", "http://h", "%C2%85x"},
        {"http://h/a/%C0%AE", "http://h", "%C0%AE"},
        // No segment, or one that names a folder: the default local name.
        {"http://h/dir/", "http://h", "h.htm"},
        {"http://www.example.com/", "http://www.example.com", "www_example_com.htm"},
        {"ftp://a.b.c/pub/", "ftp://a.b.c", "a_b_c.htm"},
        {"http://h/a/%2e%2E", "http://h", "h.htm"},
        {"http://h/?q=a.txt", "http://h", "h.htm"},
        // Relative rows, which do not parse on their own.
        {"rel/Page.html?q=x/y#z", "", "Page.html"},
        {"docs/", "", ".htm"},
        {"a/%2e%2e", "", ".htm"},
        {"a/%2E", "", ".htm"},
        {"a\\b.txt", "", "b.txt"},
    };
    for (const TCase& C : Cases) {
        std::string Host, Dir, File;
        SplitURL(C.URL, Host, Dir, File);
        // The default name is built from the host, so a wrong split ends the test here instead of
        // showing up as a wrong name.
        ASSERT_EQ(Host, C.Host) << C.URL;
        EXPECT_EQ(ProposedLocalName(C.URL, Host, File, TLinkRules::Web), C.Name) << C.URL;
    }
    // The classic rules propose the file name as before.
    EXPECT_EQ(
        ProposedLocalName("http://h/a/x%20y.txt", "http://h", "x%20y.txt", TLinkRules::Classic), "x%20y.txt");
    // Folder names get the default under the classic rules too; what these rules leave out is the
    // decoding.
    EXPECT_EQ(ProposedLocalName("http://h/a/..", "http://h", "..", TLinkRules::Classic), "h.htm");
}

TEST(SendRules, FieldChecks)
{
    struct TURLCase {
        const char* URL;
        bool Good;
    };
    // Scheme and host are required, and unlike in the open dialog an empty text is refused, since
    // there must be something to send. The elements name their type because a loop over bare
    // braces has nothing to deduce it from.
    for (const TURLCase& C :
        {TURLCase {"http://h/a.html", true}, TURLCase {"http://", false}, TURLCase {"http:///x.html", false},
            TURLCase {"h/a.html", false}, TURLCase {"ftp://x", true}, TURLCase {"", false}})
        EXPECT_EQ(SendURLAcceptable(C.URL), C.Good) << C.URL;
    struct TNameCase {
        const char* Name;
        bool Good;
    };
    // Only the part after the last slash is checked: x<y fails, but d<ir/ok.html passes because
    // its bad character is in the folder. /home/u/ fails as nothing follows the slash. The
    // wildcards ? and * are let through.
    for (const TNameCase& C : {TNameCase {"/home/u/Downloads/a.html", true}, TNameCase {"a.html", true},
             TNameCase {"/home/u/", false}, TNameCase {"", false}, TNameCase {"x<y", false},
             TNameCase {"x>y", false}, TNameCase {"\"a b\"", false}, TNameCase {"a[1]", false},
             TNameCase {"a|b", false}, TNameCase {"why?.html", true}, TNameCase {"*.html", true},
             TNameCase {"d<ir/ok.html", true}})
        EXPECT_EQ(LocalNameAcceptable(C.Name), C.Good) << C.Name;
}

} // namespace
} // namespace lf
