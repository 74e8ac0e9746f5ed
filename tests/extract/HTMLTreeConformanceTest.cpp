// The html5lib tree-construction suite, run over the namespaces: in every case, the svg and
// math elements that the reader's start tags make are those of the expected tree, in order.
// Cases that need a fragment's context or scripting are left out, and so are frameset
// documents with svg or math, where the frameset drops the elements read before it.

#include "../support/TestFiles.h"
#include "extract/HTMLTokenizer.h"
#include "platform/Ascii.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace lf;
using namespace lf::detail;

namespace {

struct TTreeCase {
    std::string Data;
    std::vector<std::string> Document; // the lines of the expected tree
    bool LeftOut = false; // a fragment's context, or scripting on
    // A frameset document with svg or math: the frameset drops what its body held, which the
    // reader reports where it stands.
    bool FramesetDropsForeign() const
    {
        std::string Lower = Data;
        for (char& C : Lower)
            C = AsciiLower(C);
        if (Lower.find("<svg") == std::string::npos && Lower.find("<math") == std::string::npos)
            return false;
        for (const std::string& L : Document)
            if (L.find("<frameset>") != std::string::npos)
                return true;
        return false;
    }
};

std::vector<TTreeCase> ReadCases(const std::string& Text)
{
    std::vector<TTreeCase> Cases;
    std::istringstream In(Text);
    std::string Line;
    enum { None, Data, Other, Document } Section = None;
    while (std::getline(In, Line)) {
        if (Line == "#data") {
            if (!Cases.empty() && !Cases.back().Document.empty() && Cases.back().Document.back().empty())
                Cases.back().Document.pop_back();
            Cases.emplace_back();
            Section = Data;
        } else if (Section == Data && Line != "#errors") {
            Cases.back().Data += Line + "\n";
        } else if (Line == "#errors" || Line == "#new-errors" || Line == "#script-off") {
            Section = Other;
        } else if (Line == "#document-fragment" || Line == "#script-on") {
            Cases.back().LeftOut = true;
            Section = Other;
        } else if (Line == "#document") {
            Section = Document;
        } else if (Section == Document) {
            Cases.back().Document.push_back(Line);
        }
    }
    for (TTreeCase& C : Cases)
        if (!C.Data.empty())
            C.Data.pop_back(); // the last line's end is not part of the document
    return Cases;
}

// The expected tree's svg and math elements in document order, as "svg name" or "math name"
// with the name in lower case.
std::vector<std::string> ForeignElements(const std::vector<std::string>& Document)
{
    std::vector<std::string> Out;
    for (const std::string& L : Document) {
        if (L.rfind("| ", 0) != 0)
            continue;
        const std::size_t At = L.find_first_not_of(' ', 2);
        if (At == std::string::npos || L[At] != '<' || L.compare(At, 2, "<!") == 0)
            continue;
        const std::string Name = L.substr(At + 1, L.find('>', At) - At - 1);
        if (Name.rfind("svg ", 0) != 0 && Name.rfind("math ", 0) != 0)
            continue;
        std::string Lower = Name;
        for (char& C : Lower)
            C = AsciiLower(C);
        Out.push_back(Lower);
    }
    return Out;
}

struct TNamespaces final : THTMLTokenSink {
    std::vector<std::string> Foreign;
    void StartTag(const THTMLTag& Tag, TNamespace Ns) override
    {
        if (Ns != TNamespace::HTML)
            Foreign.push_back((Ns == TNamespace::SVG ? "svg " : "math ") + std::string(Tag.Name()));
    }
};

std::string Show(const std::vector<std::string>& Names)
{
    std::string S;
    for (const std::string& N : Names)
        S += "<" + N + "> ";
    return S.empty() ? "(none)" : S;
}

class HTMLTreeConformance : public ::testing::TestWithParam<std::string> { };

TEST_P(HTMLTreeConformance, NamespacesOfTheStartTags)
{
    const std::filesystem::path File = lf::test::ConformanceFile("html-tree/" + GetParam());
    ASSERT_TRUE(std::filesystem::exists(File)) << File.string();
    std::size_t Run = 0, LeftOut = 0;
    for (const TTreeCase& C : ReadCases(lf::test::ReadFile(File.string()))) {
        if (C.LeftOut || C.FramesetDropsForeign()) {
            ++LeftOut;
            continue;
        }
        std::string Text = C.Data;
        for (std::size_t I = 0; (I = Text.find('\r', I)) != std::string::npos;)
            Text.replace(I, Text[I + 1] == '\n' ? 2 : 1, "\n");
        TNamespaces Sink;
        TokenizeHTML(Text, Sink);
        const std::vector<std::string> Expected = ForeignElements(C.Document);
        EXPECT_EQ(Sink.Foreign, Expected)
            << GetParam() << ":\n"
            << C.Data << "\n  expected " << Show(Expected) << "\n  got      " << Show(Sink.Foreign);
        ++Run;
    }
    EXPECT_GT(Run + LeftOut, 0u) << File.string() << " holds no cases";
    RecordProperty("left_out", static_cast<int>(LeftOut));
}

INSTANTIATE_TEST_SUITE_P(Suite, HTMLTreeConformance,
    ::testing::Values("adoption01.dat", "adoption02.dat", "ark.dat", "blocks.dat", "comments01.dat",
        "doctype01.dat", "domjs-unsafe.dat", "entities01.dat", "entities02.dat", "foreign-fragment.dat",
        "html5test-com.dat", "inbody01.dat", "isindex.dat", "main-element.dat", "math.dat",
        "menuitem-element.dat", "namespace-sensitivity.dat", "noscript01.dat",
        "pending-changes-plain-text-unsafe.dat", "pending-changes.dat", "plain-text-unsafe.dat",
        "quirks01.dat", "ruby.dat", "scriptdata01.dat", "search-element.dat", "svg.dat", "tables01.dat",
        "template.dat", "tests1.dat", "tests10.dat", "tests11.dat", "tests12.dat", "tests14.dat",
        "tests15.dat", "tests16.dat", "tests17.dat", "tests18.dat", "tests19.dat", "tests2.dat",
        "tests20.dat", "tests21.dat", "tests22.dat", "tests23.dat", "tests24.dat", "tests25.dat",
        "tests26.dat", "tests3.dat", "tests4.dat", "tests5.dat", "tests6.dat", "tests7.dat", "tests8.dat",
        "tests9.dat", "tests_innerHTML_1.dat", "tricky01.dat", "void-in-phrasing.dat", "webkit01.dat",
        "webkit02.dat"),
    [](const ::testing::TestParamInfo<std::string>& I) {
        std::string N = I.param.substr(0, I.param.find('.'));
        for (char& C : N)
            if (!IsAsciiAlphanumeric(C))
                C = '_';
        return N;
    });

} // namespace
