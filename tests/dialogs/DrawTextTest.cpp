// The layer's DrawText: how it lays text out in a rectangle, measured and drawn.
#include "platform/SysUtils.h"
#include "qtplatform/Graphics.h"

#include <QFontMetrics>
#include <QPainter>

#include "TestFont.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lf {
namespace {

using test::Adv;
using test::LineHeight;
using test::TestFont;

int TabWidth()
{
    return 8 * QFontMetrics(TestFont()).averageCharWidth();
}

// Measures on the screen's context, as a label does when it fits itself.
TRect Measure(const std::string& Text, unsigned Flags, TRect R)
{
    TCanvas Canvas;
    Canvas.Font = TestFont();
    const TScreenDC Screen(Canvas);
    const int Height = DrawText(Canvas, Text, R, Flags | DT_CALCRECT);
    EXPECT_EQ(Height, R.Height());
    return R;
}

// Draws in black on white.
QImage Draw(const std::string& Text, unsigned Flags, TRect R, QSize Size = QSize(160, 60))
{
    QImage Image(Size, QImage::Format_RGB32);
    Image.fill(Qt::white);
    QPainter P(&Image);
    TCanvas Canvas;
    Canvas.Font = TestFont();
    Canvas.FontColor = Qt::black;
    Canvas.BrushStyle = TBrushStyle::bsClear;
    const TPaintDC DC(Canvas, P);
    DrawText(Canvas, Text, R, Flags);
    return Image;
}

// Image moved by DX pixels to the right, white where nothing comes in.
QImage Shifted(const QImage& Image, int DX)
{
    QImage Result(Image.size(), Image.format());
    Result.fill(Qt::white);
    QPainter(&Result).drawImage(DX, 0, Image);
    return Result;
}

int Ink(const QImage& Image)
{
    int N = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            N += Image.pixel(X, Y) != qRgb(255, 255, 255);
    return N;
}

struct TMeasureCase {
    const char* Name;
    std::string Text;
    unsigned Flags;
    int Avail; // width of the rectangle
    std::vector<std::string> Lines; // what the lines hold, as plain text
};

TEST(DrawText, MeasuresLinesBreaksAndPrefixes)
{
    const int Wide = 1000;
    const std::vector<TMeasureCase> Cases = {
        {"empty text has no extent", "", 0, Wide, {}},
        {"one line", "Hello", 0, Wide, {"Hello"}},
        {"prefix dropped", "a&bc", 0, Wide, {"abc"}},
        {"prefix kept with DT_NOPREFIX", "a&bc", DT_NOPREFIX, Wide, {"a&bc"}},
        {"double prefix is one ampersand", "a&&b", 0, Wide, {"a&b"}},
        {"final prefix marks nothing", "ab&", 0, Wide, {"ab"}},
        {"final ampersand kept with DT_NOPREFIX", "ab&", DT_NOPREFIX, Wide, {"ab&"}},
        {"CR LF, CR and LF end lines", "one\r\ntwo\rthree\nfour", 0, Wide, {"one", "two", "three", "four"}},
        {"a break at the end adds no line", "one\n", 0, Wide, {"one"}},
        {"an empty line counts", "one\n\ntwo", 0, Wide, {"one", "", "two"}},
        {"no breaking without DT_WORDBREAK", "aa aa aa", 0, Adv("aa"), {"aa aa aa"}},
        {"words that fit stay together", "aa aa aa", DT_WORDBREAK, Adv("aa aa"), {"aa aa", "aa"}},
        {"one pixel less breaks earlier", "aa aa aa", DT_WORDBREAK, Adv("aa aa") - 1, {"aa", "aa", "aa"}},
        {"spaces at a break are dropped", "aa   aa", DT_WORDBREAK, Adv("aa a"), {"aa", "aa"}},
        {"a word wider than the rectangle widens it", "aaaaaaaa aa", DT_WORDBREAK, 5, {"aaaaaaaa", "aa"}},
        {"leading spaces stay", "  aa", DT_WORDBREAK, Wide, {"  aa"}},
        {"breaking goes on after a line break", "aa aa\naa", DT_WORDBREAK, Adv("aa"), {"aa", "aa", "aa"}},
        {"prefixes go before breaking", "&aa &aa", DT_WORDBREAK, Adv("aa aa"), {"aa aa"}},
    };
    for (const TMeasureCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TRect R = Measure(C.Text, C.Flags, TRect {7, 3, 7 + C.Avail, 500});
        int Widest = 0;
        for (const std::string& L : C.Lines)
            Widest = std::max(Widest, Adv(L));
        EXPECT_EQ(R, (TRect {7, 3, 7 + Widest, 3 + static_cast<int>(C.Lines.size()) * LineHeight()}));
    }
}

TEST(DrawText, ExpandsTabsToStopsFromTheLineStart)
{
    const int Tab = TabWidth();
    const std::string Long(9, 'i'); // wider than no tab stop, but let us see where it ends
    const int AfterLong = (Adv(Long) / Tab + 1) * Tab;
    struct {
        std::string Text;
        int Width;
    } Cases[] = {
        {"a\tb", Tab + Adv("b")},
        {"\t\tb", 2 * Tab + Adv("b")},
        {Long + "\tb", AfterLong + Adv("b")},
        {"x\nab\tb", Tab + Adv("b")},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(Measure(C.Text, DT_EXPANDTABS, TRect {5, 0, 500, 0}).Right, 5 + C.Width);
    }
    // Drawn: what follows a tab stands at the stop.
    const TRect R {10, 5, 150, 40};
    const QImage Plain = Draw("Hg", 0, R);
    ASSERT_GT(Ink(Plain), 0);
    EXPECT_EQ(Draw("\tHg", DT_EXPANDTABS, R), Shifted(Plain, Tab));
}

TEST(DrawText, UnderlinesTheCharacterAfterTheFirstPrefix)
{
    const TRect R {10, 5, 150, 40};
    const QImage Plain = Draw("Hg", 0, R);
    const QImage Marked = Draw("&Hg", 0, R);
    const QFontMetrics M(TestFont());
    const int Baseline = R.Top + M.ascent();
    int Differing = 0;
    for (int Y = 0; Y < Plain.height(); ++Y)
        for (int X = 0; X < Plain.width(); ++X)
            if (Plain.pixel(X, Y) != Marked.pixel(X, Y)) {
                ++Differing;
                EXPECT_GE(Y, Baseline + M.underlinePos()) << X << "," << Y;
                EXPECT_LT(Y, Baseline + M.underlinePos() + std::max(1, M.lineWidth())) << X << "," << Y;
                EXPECT_GE(X, R.Left);
                EXPECT_LT(X, R.Left + Adv("H"));
            }
    EXPECT_GT(Differing, 0);

    // Texts that must look alike.
    struct {
        std::string A;
        unsigned FlagsA;
        std::string B;
        unsigned FlagsB;
    } Same[] = {
        {"&&Hg", 0, "&Hg", DT_NOPREFIX}, // a literal "&", nothing underlined
        {"Hg&", 0, "Hg", 0}, // a final "&" marks nothing
        {"&H&g", 0, "&Hg", 0}, // only the first is underlined
        {"&Hg", DT_NOPREFIX, "&Hg", DT_NOPREFIX | DT_WORDBREAK},
    };
    for (const auto& C : Same) {
        SCOPED_TRACE(C.A + " / " + C.B);
        const QImage A = Draw(C.A, C.FlagsA, R);
        EXPECT_GT(Ink(A), 0);
        EXPECT_EQ(A, Draw(C.B, C.FlagsB, R));
    }
}

TEST(DrawText, AlignsEachLineAndClipsToTheRectangle)
{
    const TRect R {10, 5, 110, 40};
    const QImage Left = Draw("Hg", DT_LEFT, R);
    ASSERT_GT(Ink(Left), 0);
    const int W = Adv("Hg");
    EXPECT_EQ(Draw("Hg", DT_RIGHT, R), Shifted(Left, R.Width() - W));
    EXPECT_EQ(Draw("Hg", DT_CENTER, R), Shifted(Left, (R.Left + R.Right - W) / 2 - R.Left));

    // Nothing lands outside R: not past its right edge, not below its bottom.
    const TRect Small {10, 5, 10 + Adv("aa"), 5 + LineHeight()};
    const QImage Clipped = Draw("aaaa aaaa\naaaa", DT_WORDBREAK, Small);
    int Inside = 0;
    for (int Y = 0; Y < Clipped.height(); ++Y)
        for (int X = 0; X < Clipped.width(); ++X)
            if (Clipped.pixel(X, Y) != qRgb(255, 255, 255)) {
                const bool In = X >= Small.Left && X < Small.Right && Y >= Small.Top && Y < Small.Bottom;
                EXPECT_TRUE(In) << X << "," << Y;
                Inside += In;
            }
    EXPECT_GT(Inside, 0);
}

TEST(DrawText, NeedsAContextThatCanDoIt)
{
    TCanvas Canvas;
    TRect R {0, 0, 100, 20};
    EXPECT_THROW(DrawText(Canvas, "a", R, 0), Exception);
    EXPECT_THROW(DrawText(Canvas, "a", R, DT_CALCRECT), Exception);
    {
        const TScreenDC Screen(Canvas);
        EXPECT_TRUE(Canvas.HandleAllocated());
        EXPECT_THROW(DrawText(Canvas, "a", R, 0), Exception); // the screen only measures
        EXPECT_NO_THROW(DrawText(Canvas, "a", R, DT_CALCRECT));
    }
    EXPECT_FALSE(Canvas.HandleAllocated());
}

TEST(PaletteImage, HasAtMost256Colours)
{
    const QByteArray Few = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                           "<rect width='10' height='5' fill='#ff0000'/></svg>";
    const QImage Two = RenderPaletteImage(Few, QSize(10, 10));
    EXPECT_EQ(Two.format(), QImage::Format_Indexed8);
    EXPECT_EQ(Two.colorCount(), 2);
    EXPECT_EQ(Two.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(Two.pixel(9, 9), qRgb(255, 255, 255));

    const QByteArray Many = "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>"
                            "<defs><linearGradient id='g' x1='0' y1='0' x2='1' y2='1'>"
                            "<stop offset='0' stop-color='#ff0000'/><stop offset='0.5' stop-color='#00ff00'/>"
                            "<stop offset='1' stop-color='#0000ff'/></linearGradient></defs>"
                            "<rect width='64' height='64' fill='url(#g)'/></svg>";
    const QImage Reduced = RenderPaletteImage(Many, QSize(64, 64));
    EXPECT_EQ(Reduced.format(), QImage::Format_Indexed8);
    EXPECT_LE(Reduced.colorCount(), 256);
    // The corners keep their colours, near enough.
    EXPECT_GT(qRed(Reduced.pixel(0, 0)), 200);
    EXPECT_GT(qBlue(Reduced.pixel(63, 63)), 200);
}

} // namespace
} // namespace lf
