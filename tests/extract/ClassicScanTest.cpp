// The classic import read in one scan for all labels: a file's bytes read at once must
// give the URLs that its lines, read label by label, give; and parts read on threads,
// some of them read again from where the part before really ends, must give what one
// reading gives.
#include "extract/ClassicScan.h"
#include "extract/Linkfold.h"
#include "rows/StoredLabels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lf {
namespace {

// The file's lines read label by label, step by step, as "label | URL", then the error.
std::vector<std::string> StepByStep(
    const std::string& Bytes, const std::string& Base, const TStringList& Labels = MainFormLabels())
{
    std::vector<std::string> Got;
    TLinkfold L(nullptr);
    L.SetLabels(Labels);
    L.SetBaseURL(Base);
    L.HTML().SetText(Bytes);
    L.OnImportURL = [&Got](TObject*, std::string Lab, std::string URL) { Got.push_back(Lab + " | " + URL); };
    try {
        for (std::size_t I = 0; I < L.Labels().Count(); ++I)
            L.ScanLabel(std::string(L.Labels()[I]));
    } catch (const Exception& E) {
        Got.push_back("error " + E.Message());
    }
    return Got;
}

std::vector<std::string> FileBytes(
    const std::string& Bytes, const std::string& Base, const TStringList& Labels = MainFormLabels())
{
    TLinkfold L(nullptr);
    L.SetLabels(Labels);
    L.SetBaseURL(Base);
    L.SetThreads(3);
    const TLabelledURLs URLs = L.ImportFileBytes(Bytes);
    std::vector<std::string> Got;
    for (std::size_t I = 0; I < URLs.Count(); ++I)
        Got.push_back(URLs.Label(I) + " | " + std::string(URLs.URL(I)));
    if (!URLs.Error().empty())
        Got.push_back("error " + URLs.Error());
    return Got;
}

TEST(ClassicScan, FileBytesGiveWhatTheFileLinesGiveLabelByLabel)
{
    const std::string Tags = "<A HREF=a.html><IMG SRC=\"i 1.gif\"><BASE HREF=http://b/c/><A HREF=/d.html>";
    const struct {
        const char* What;
        std::string Bytes;
    } Cases[] = {
        {"empty", ""},
        {"CR LF", "<a href=x.html>\r\n<img\r\nsrc=y.gif>\r\n" + Tags},
        {"LF only", "<a href=x.html>\n<img\nsrc=y.gif>\n" + Tags + "\n"},
        {"CR only", "<a href=x.html>\r<img\rsrc=y.gif>\r" + Tags + "\r"},
        {"NUL ends the text", "<a href=x.html>\n<img src=y\0.gif>\n<a href=z.html>" + Tags},
        {"quoted value over a line end", "<a href=\"one\r\ntwo\">\n<a href=\"three\n>four.html"},
        {"attribute loop runs into the text",
            "<A HREF=x.html>A HREF=y.html</A>\n<OBJECT DATA=\"d\" CODEBASE=c>"},
        {"4093 bytes pass, LF", "<a href=1.html>\n" + std::string(4093, 'x') + "\n<a href=2.html>\n"},
        {"4094 bytes fail, LF", "<a href=1.html>\n\n" + std::string(4094, 'x') + "\n<a href=2.html>\n"},
        {"4094 bytes fail, lone CR", "<a href=1.html>\r\r" + std::string(4094, 'x') + "\r<a href=2.html>"},
        {"4094 bytes fail, CR LF", "<a href=1.html>\r\n" + std::string(5000, 'x') + "\r\n<a href=2.html>"},
        {"a last line of 4094 fails", "<a href=1.html>\r\n" + std::string(4094, 'x')},
        {"a last line of 4093 passes", "<a href=1.html>\r\n" + std::string(4093, 'x')},
        {"a long line after the NUL", std::string("<a href=1.html>\n\0", 17) + std::string(5000, 'x')},
        {"a long first line", std::string(4100, 'y') + "\n<a href=1.html>"},
    };
    for (const auto& C : Cases)
        for (const char* Base : {"", "http://host/dir/"})
            EXPECT_EQ(FileBytes(C.Bytes, Base), StepByStep(C.Bytes, Base)) << C.What << ", base " << Base;
}

// Label tables beyond what one reading tells apart: more labels than it reads at once,
// a label of more words than it counts.
TEST(ClassicScan, FileBytesOfManyLabelsGiveWhatTheFileLinesGive)
{
    TStringList Many;
    for (int I = 0; I < 70; ++I)
        Many.Add(I % 3 == 0 ? "A HREF" : I % 3 == 1 ? "IMG SRC W" + std::to_string(I) : "HREF");
    TStringList Long = MainFormLabels();
    std::string Words = "OBJECT";
    for (int I = 0; I < 300; ++I)
        Words += " W" + std::to_string(I);
    Long.Insert(1, Words + " DATA");
    const std::string Bytes = "<a href=1.html><img w7=\"x y\" src=i.gif>\n<BASE HREF=http://b/>"
                              "<OBJECT W299=o.swf DATA=d.bin><a href=\"\">\n";
    for (const TStringList* Labels : {&Many, &Long})
        for (const std::string& Tail : {std::string(), std::string(5000, 'x')})
            EXPECT_EQ(
                FileBytes(Bytes + Tail, "http://h/", *Labels), StepByStep(Bytes + Tail, "http://h/", *Labels))
                << Labels->Count() << " labels, tail of " << Tail.size();
}

// The long line is looked for tile by tile: wherever a line of 4093 or 4094 bytes starts
// and ends relative to the tiles, and whatever breaks it, the scanner's verdict holds.
TEST(ClassicScan, LineTooLongFoundWhereverTheLineLies)
{
    for (const std::size_t Before : {0u, 1u, 2045u, 2046u, 2047u, 4091u, 6000u})
        for (const std::size_t Long : {4093u, 4094u, 6137u})
            for (const char* Break : {"\n", "\r", "\r\n"}) {
                std::string Bytes = "<a href=1.html>";
                Bytes += std::string(Before > Bytes.size() ? Before - Bytes.size() : 0, 'a') + Break;
                Bytes += std::string(Long, 'x') + Break + "<a href=2.html>" + Break;
                EXPECT_EQ(FileBytes(Bytes, ""), StepByStep(Bytes, ""))
                    << "line of " << Long << " after " << Before << " bytes";
            }
}

// The pass lines of a scan: base, word and value of each value, then the error.
std::vector<std::string> PassLines(const detail::TClassicScan& S, std::string_view Text)
{
    std::vector<std::string> Lines;
    for (const detail::TClassicPass& P : S.Passes) {
        for (const detail::TClassicValue& V : P.Values)
            Lines.push_back(std::string(P.Bases[V.Base]) + "|" + std::to_string(V.Word) + "|"
                + std::string(P.Value(V, Text)));
        Lines.push_back("--");
        Lines.push_back(std::to_string(S.Stop.Pass) + " " + S.Stop.Message);
    }
    return Lines;
}

TEST(ClassicScan, PartsReadOnThreadsGiveWhatOneReadingGives)
{
    // Tags and quoted values that run over line ends, a BASE now and then, an attribute
    // loop that takes a tag's ">" and reads on in the text: parts begin in all of them.
    std::string Text;
    for (int I = 0; Text.size() < 300000; ++I) {
        const std::string N = std::to_string(I);
        Text += "<p>text " + N + " a > b</p><A HREF=\"page" + N + ".html\">link</A>\r\n<IMG\r\n";
        Text += "  SRC=img/" + N + ".gif ALT=\"x\"><OBJECT CLASSID=c" + N + " DATA=\"d " + N
            + "\r\n.swf\">\r\n";
        if (I % 7 == 0)
            Text += "<BASE HREF=\"http://base" + N + "/\">\r\n";
        Text += "<A HREF=x" + N + ".html>A HREF=y.html and <A HREF=\"q\r\n" + N + "\"\r\n";
    }
    std::vector<std::string> Labels;
    for (std::size_t I = 0; I < MainFormLabels().Count(); ++I)
        Labels.emplace_back(MainFormLabels()[I]);
    Labels.emplace_back("HREF");
    Labels.emplace_back("BASE HREF");
    // More labels than one reading takes: the rest are read in a second one.
    for (int I = 0; Labels.size() < 70; ++I)
        Labels.emplace_back(I % 2 ? "IMG ALT SRC" : "A HREF");
    for (const detail::TTextForm Form : {detail::TTextForm::Scanner, detail::TTextForm::File}) {
        const detail::TClassicScan One = detail::ScanClassic(Text, Form, Labels, 1);
        ASSERT_TRUE(One.Done);
        const std::vector<std::string> Expected = PassLines(One, Text);
        for (const std::size_t Part : {97u, 1000u, 4096u, 65536u}) {
            const detail::TClassicScan Many = detail::ScanClassic(Text, Form, Labels, 4, Part);
            ASSERT_TRUE(Many.Done);
            EXPECT_EQ(PassLines(Many, Text), Expected) << "parts of " << Part;
        }
    }
    // A value that the end of the text ends, after a BASE, in a last part that begins in
    // a quoted value that holds a BASE tag, wherever it begins: that part is read again
    // and joined, and the tag read at first is no base.
    for (std::size_t Pad = 0; Pad < 120; ++Pad) {
        const std::string Short = Text.substr(0, 600) + std::string(Pad, ' ')
            + "<A HREF=\"q a b c d <BASE HREF=http://no/> e f g h i j k l m n o p\"> <P> <P> "
              "<BASE HREF=\"http://last/\"> <A\r\nHREF = \"e n d";
        const detail::TClassicScan One = detail::ScanClassic(Short, detail::TTextForm::File, Labels, 1);
        const detail::TClassicScan Many = detail::ScanClassic(Short, detail::TTextForm::File, Labels, 4, 97);
        ASSERT_TRUE(One.Done && Many.Done);
        EXPECT_EQ(PassLines(Many, Short), PassLines(One, Short)) << Pad << " blanks before the end";
    }
}

// Items given back leave the URLs after them, their labels and their texts' owners as
// they were.
TEST(ClassicScan, GivingBackItemsKeepsTheItemsAfterThem)
{
    std::string Bytes;
    for (int I = 0; I < 3000; ++I)
        Bytes += I % 3 ? "<a href=same.html>\n" : "<img src=i" + std::to_string(I) + ".gif>\n";
    TLinkfold L(nullptr);
    L.SetLabels(MainFormLabels());
    L.SetBaseURL("http://www.example.com/d/");
    L.SetThreads(3);
    TLabelledURLs URLs = L.ImportFileBytes(Bytes);
    ASSERT_EQ(URLs.Count(), 3000u);
    auto From = [&URLs](std::size_t Begin) {
        std::vector<std::string> Got;
        for (std::size_t I = Begin; I < URLs.Count(); ++I)
            Got.push_back(
                URLs.Label(I) + " | " + std::string(URLs.URL(I)) + " | " + std::to_string(URLs.TextOwner(I)));
        return Got;
    };
    const std::vector<std::string> Before = From(1500);
    URLs.GiveBackItems(1500);
    EXPECT_EQ(From(1500), Before);
    URLs.GiveBackItems(URLs.Count() + 10);
    EXPECT_EQ(URLs.Count(), 3000u);
}

} // namespace
} // namespace lf
