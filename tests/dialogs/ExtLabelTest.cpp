// The raised-text label, painted into images and driven on the offscreen platform.
#include "dialogs/ExtLabel.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "TestFont.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lf {
namespace {

const QColor Background(30, 30, 30);
const QColor FontColor(255, 0, 0);
const QColor Light(0, 255, 0);
const QColor Dark(0, 0, 255);

using test::Adv;
using test::LineHeight;
using test::TestFont;

// The label with its drawing opened up, counting its paint events.
class TProbeLabel : public TExtLabel {
public:
    using TCustomExtLabel::Canvas;
    using TCustomExtLabel::DrawCaptionText;
    using TCustomExtLabel::FitBounds;
    using TExtLabel::TExtLabel;
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent* Event) override
    {
        ++Paints;
        TExtLabel::paintEvent(Event);
    }
};

void UseTestLook(TExtLabel& L)
{
    L.setFont(TestFont());
    QPalette P = L.palette();
    P.setColor(QPalette::WindowText, FontColor);
    L.setPalette(P);
    L.SetLightColor(Light);
    L.SetDarkColor(Dark);
}

// The label painted over the background, as a transparent label shows on its form.
QImage Render(QWidget& L)
{
    QImage Image(L.size(), QImage::Format_RGB32);
    Image.fill(Background);
    L.render(&Image, QPoint(), QRegion(), QWidget::DrawChildren);
    return Image;
}

void Settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

struct TPass {
    QColor Colour;
    int Offset;
};

struct TPassCase {
    const char* Name;
    TDrawType DrawType;
    int ShadowIndent;
    TAlignment Alignment;
    bool Enabled;
    std::vector<TPass> Passes;
};

TEST(ExtLabel, DrawsThePassesOfItsDrawTypeInOrder)
{
    const std::vector<TPassCase> Cases = {
        {"none", dtNone, 2, taLeftJustify, true, {{FontColor, 0}}},
        {"shadow below right", dtShadow, 3, taLeftJustify, true, {{Dark, 3}, {FontColor, 0}}},
        {"shadow at top left", dtShadow, -3, taLeftJustify, true, {{Dark, 0}, {FontColor, 3}}},
        {"shadow covered", dtShadow, 0, taLeftJustify, true, {{Dark, 0}, {FontColor, 0}}},
        {"light raised", dtLightRaised, 2, taLeftJustify, true, {{Light, -1}, {FontColor, 0}}},
        {"heavy raised", dtHeavyRaised, 2, taLeftJustify, true, {{Light, -1}, {Dark, 1}, {FontColor, 0}}},
        {"light inset", dtLightInsert, 2, taLeftJustify, true, {{Light, 1}, {FontColor, 0}}},
        {"heavy inset", dtHeavyInsert, 2, taLeftJustify, true, {{Light, 1}, {Dark, -1}, {FontColor, 0}}},
        {"right aligned", dtHeavyRaised, 2, taRightJustify, true, {{Light, -1}, {Dark, 1}, {FontColor, 0}}},
        {"centred", dtHeavyRaised, 2, taCenter, true, {{Light, -1}, {Dark, 1}, {FontColor, 0}}},
        {"shadow centred", dtShadow, 3, taCenter, true, {{Dark, 3}, {FontColor, 0}}},
        {"disabled: one grey pass", dtHeavyRaised, 2, taLeftJustify, false, {{GrayTextColor(), 0}}},
    };
    for (const TPassCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        QWidget Parent;
        TProbeLabel Label(&Parent);
        Label.SetAutoSize(false);
        Label.setGeometry(0, 0, 80, 30);
        UseTestLook(Label);
        Label.SetTransparent(true);
        Label.SetCaption("Hg");
        Label.SetAlignment(C.Alignment);
        Label.SetDrawType(dtNone);
        const QImage Text = Render(Label);

        Label.SetDrawType(C.DrawType);
        Label.SetShadowIndent(C.ShadowIndent);
        Label.setEnabled(C.Enabled);
        const QImage Actual = Render(Label);

        // What the passes make of the text drawn once: each moved by its offset (only
        // vertically for right-aligned text, by about half for centred text), later
        // ones over earlier ones, all clipped to the label.
        const int Slack = Label.width() - Adv("Hg");
        QImage Expected(Label.size(), QImage::Format_RGB32);
        Expected.fill(Background);
        int Ink = 0;
        for (const TPass& P : C.Passes) {
            const int DX = C.Alignment == taLeftJustify ? P.Offset
                : C.Alignment == taRightJustify         ? 0
                                                        : (P.Offset + Slack) / 2 - Slack / 2;
            for (int Y = 0; Y < Text.height(); ++Y)
                for (int X = 0; X < Text.width(); ++X)
                    if (Text.pixel(X, Y) != Background.rgb()) {
                        ++Ink;
                        if (Expected.rect().contains(X + DX, Y + P.Offset))
                            Expected.setPixel(X + DX, Y + P.Offset, P.Colour.rgb());
                    }
        }
        ASSERT_GT(Ink, 0);
        EXPECT_EQ(Actual, Expected);
    }
}

TEST(ExtLabel, OpaqueFillsItsColourTransparentShowsWhatLiesBelow)
{
    QWidget Parent;
    TProbeLabel Label(&Parent);
    UseTestLook(Label);
    QPalette P = Label.palette();
    P.setColor(QPalette::Window, QColor(200, 190, 10));
    Label.setPalette(P);
    EXPECT_FALSE(Label.Transparent());
    EXPECT_TRUE(Label.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(Render(Label).pixel(Label.width() - 1, Label.height() - 1), qRgb(200, 190, 10));
    Label.SetTransparent(true);
    EXPECT_FALSE(Label.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(Render(Label).pixel(Label.width() - 1, Label.height() - 1), Background.rgb());
}

TEST(ExtLabel, StartsWithItsDefaults)
{
    TExtLabel Label;
    EXPECT_EQ(Label.size(), QSize(66, 18));
    EXPECT_TRUE(Label.AutoSize());
    EXPECT_TRUE(Label.ShowAccelChar());
    EXPECT_FALSE(Label.WordWrap());
    EXPECT_FALSE(Label.Transparent());
    EXPECT_EQ(Label.Alignment(), taLeftJustify);
    EXPECT_EQ(Label.DrawType(), dtLightRaised);
    EXPECT_EQ(Label.ShadowIndent(), 2);
    EXPECT_EQ(Label.LightColor(), QColor(Qt::white));
    EXPECT_EQ(Label.DarkColor(), QColor(Qt::black));
    EXPECT_EQ(Label.FocusControl(), nullptr);
    EXPECT_EQ(Label.focusPolicy(), Qt::NoFocus);
}

struct TFitCase {
    const char* Name;
    std::function<void(TProbeLabel&)> Setup;
    int Width;
    int Height;
};

TEST(ExtLabel, FitsItselfToItsCaption)
{
    const int H = LineHeight();
    const int Tab = 8 * QFontMetrics(TestFont()).averageCharWidth();
    const std::vector<TFitCase> Cases = {
        {"empty caption: one space", [](TProbeLabel&) {}, Adv(" ") + 2, H + 2},
        {"a lone & with accelerators: one space", [](TProbeLabel& L) { L.SetCaption("&"); }, Adv(" ") + 2,
            H + 2},
        {"a lone & without accelerators",
            [](TProbeLabel& L) {
                L.SetShowAccelChar(false);
                L.SetCaption("&");
            },
            Adv("&") + 2, H + 2},
        {"accelerator not measured", [](TProbeLabel& L) { L.SetCaption("&Hg"); }, Adv("Hg") + 2, H + 2},
        {"none: two pixels more",
            [](TProbeLabel& L) {
                L.SetDrawType(dtNone);
                L.SetCaption("Hg");
            },
            Adv("Hg") + 2, H + 2},
        {"shadow 4: four more",
            [](TProbeLabel& L) {
                L.SetDrawType(dtShadow);
                L.SetShadowIndent(4);
                L.SetCaption("Hg");
            },
            Adv("Hg") + 4, H + 4},
        {"shadow -3: six more",
            [](TProbeLabel& L) {
                L.SetDrawType(dtShadow);
                L.SetShadowIndent(-3);
                L.SetCaption("Hg");
            },
            Adv("Hg") + 6, H + 6},
        {"empty caption, shadow -3",
            [](TProbeLabel& L) {
                L.SetDrawType(dtShadow);
                L.SetShadowIndent(-3);
            },
            Adv(" ") + 6, H + 6},
        {"tabs expanded", [](TProbeLabel& L) { L.SetCaption("Hg\tx"); }, Tab + Adv("x") + 2, H + 2},
        {"line breaks", [](TProbeLabel& L) { L.SetCaption("Hg\nHgHg"); }, Adv("HgHg") + 2, 2 * H + 2},
        {"first 255 bytes only", [](TProbeLabel& L) { L.SetCaption(std::string(300, 'a')); },
            Adv(std::string(255, 'a')) + 2, H + 2},
        {"no character cut in two", [](TProbeLabel& L) { L.SetCaption(std::string(254, 'a') + "\xc3\xa9"); },
            Adv(std::string(254, 'a')) + 2, H + 2},
        {"no breaking without WordWrap",
            [](TProbeLabel& L) {
                L.resize(20, 18);
                L.SetCaption("aa aa aa");
            },
            Adv("aa aa aa") + 2, H + 2},
        {"WordWrap: what fits stays on one line",
            [](TProbeLabel& L) {
                L.SetCaption("aa aa aa");
                L.resize(300, 18);
                L.SetWordWrap(true);
            },
            Adv("aa aa aa") + 2, H + 2},
        {"WordWrap: breaks within the label's width",
            [](TProbeLabel& L) {
                L.SetCaption("aa aa aa");
                L.resize(Adv("aa aa"), 18);
                L.SetWordWrap(true);
            },
            Adv("aa aa") + 2, 2 * H + 2},
    };
    for (const TFitCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        QWidget Parent;
        TProbeLabel Label(&Parent);
        Label.setFont(TestFont());
        C.Setup(Label);
        Label.FitBounds();
        EXPECT_EQ(Label.size(), QSize(C.Width, C.Height));
        // Fitting again changes nothing.
        Label.FitBounds();
        EXPECT_EQ(Label.size(), QSize(C.Width, C.Height));
    }
}

TEST(ExtLabel, RightAlignedLabelGrowsAndShrinksToTheLeft)
{
    QWidget Parent;
    TExtLabel Label(&Parent);
    Label.setFont(TestFont());
    Label.move(200, 10);
    Label.SetAlignment(taRightJustify);
    const int Right = Label.geometry().right();
    for (const char* Caption : {"a", "aaaa", "aa", "aaaaaaaaaa", "a"}) {
        SCOPED_TRACE(Caption);
        Label.SetCaption(Caption);
        EXPECT_EQ(Label.width(), Adv(Caption) + 2);
        EXPECT_EQ(Label.geometry().right(), Right);
        EXPECT_EQ(Label.y(), 10);
    }
}

struct TTriggerCase {
    const char* Name;
    std::function<void(TProbeLabel&)> Before;
    std::function<void(TProbeLabel&)> Change;
    bool Refits;
    bool Repaints;
};

TEST(ExtLabel, SettersRefitAndRepaintAsEachShould)
{
    const auto Nothing = [](TProbeLabel&) {};
    const auto Shadow5 = [](TProbeLabel& L) {
        L.SetDrawType(dtShadow);
        L.SetShadowIndent(5);
    };
    const std::vector<TTriggerCase> Cases = {
        {"Alignment changed", Nothing, [](TProbeLabel& L) { L.SetAlignment(taCenter); }, false, true},
        {"Alignment the same", Nothing, [](TProbeLabel& L) { L.SetAlignment(taLeftJustify); }, false, false},
        {"ShowAccelChar changed", Nothing, [](TProbeLabel& L) { L.SetShowAccelChar(false); }, false, true},
        {"LightColor, even the same", Nothing, [](TProbeLabel& L) { L.SetLightColor(L.LightColor()); }, false,
            true},
        {"DarkColor, even the same", Nothing, [](TProbeLabel& L) { L.SetDarkColor(L.DarkColor()); }, false,
            true},
        {"Transparent changed", Nothing, [](TProbeLabel& L) { L.SetTransparent(true); }, false, true},
        {"Transparent the same", Nothing, [](TProbeLabel& L) { L.SetTransparent(false); }, false, false},
        {"disabled", Nothing, [](TProbeLabel& L) { L.setEnabled(false); }, false, true},
        {"AutoSize the same", Nothing, [](TProbeLabel& L) { L.SetAutoSize(true); }, false, false},
        {"AutoSize turned on", [](TProbeLabel& L) { L.SetAutoSize(false); },
            [](TProbeLabel& L) { L.SetAutoSize(true); }, true, true},
        {"WordWrap changed", Nothing, [](TProbeLabel& L) { L.SetWordWrap(true); }, true, true},
        {"DrawType, even the same", Nothing, [](TProbeLabel& L) { L.SetDrawType(dtLightRaised); }, true,
            true},
        {"ShadowIndent without dtShadow", Nothing, [](TProbeLabel& L) { L.SetShadowIndent(5); }, false,
            false},
        {"ShadowIndent 51 under dtShadow", Shadow5, [](TProbeLabel& L) { L.SetShadowIndent(51); }, true,
            true},
        {"ShadowIndent -51 under dtShadow", Shadow5, [](TProbeLabel& L) { L.SetShadowIndent(-51); }, true,
            true},
        {"caption the same", Nothing, [](TProbeLabel& L) { L.SetCaption("Hg"); }, false, false},
        {"caption changed", Nothing, [](TProbeLabel& L) { L.SetCaption("Hgx"); }, true, true},
        {"font changed", Nothing,
            [](TProbeLabel& L) {
                QFont F = TestFont();
                F.setPixelSize(20);
                L.setFont(F);
            },
            true, true},
        {"caption changed while a stored form is read", Nothing,
            [](TProbeLabel& L) {
                const TReadingStoredForm Reading;
                L.SetCaption("Hgx");
                L.SetDrawType(dtNone);
            },
            false, true},
    };
    for (const TTriggerCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        QWidget Parent;
        Parent.resize(200, 100);
        auto* Label = new TProbeLabel(&Parent);
        Label->setFont(TestFont());
        Label->SetCaption("Hg");
        C.Before(*Label);
        const int Indent = Label->ShadowIndent();
        Parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Parent));
        Label->setGeometry(40, 10, 10, 10);
        Settle();
        Label->Paints = 0;
        C.Change(*Label);
        Settle();
        EXPECT_EQ(Label->size() != QSize(10, 10), C.Refits);
        EXPECT_EQ(Label->Paints > 0, C.Repaints);
        if (Label->DrawType() == dtShadow) {
            EXPECT_EQ(Label->ShadowIndent(), Indent); // 51 and -51 are ignored
        }
    }
}

TEST(ExtLabel, KeepsShadowIndentWithinFifty)
{
    TExtLabel Label;
    for (int Value : {50, -50, 0, 7}) {
        Label.SetShadowIndent(Value);
        EXPECT_EQ(Label.ShadowIndent(), Value);
    }
    for (int Value : {51, -51, 1000}) {
        Label.SetShadowIndent(Value);
        EXPECT_EQ(Label.ShadowIndent(), 7);
    }
}

struct TAccelCase {
    const char* Name;
    const char* Caption;
    bool ShowAccelChar;
    bool Enabled;
    bool Focuses;
};

TEST(ExtLabel, AcceleratorFocusesTheFocusControl)
{
    const TAccelCase Cases[] = {
        {"accelerator", "&Name", true, true, true},
        {"either case", "&name", true, true, true},
        {"within the caption", "Your &name", true, true, true},
        {"accelerators off", "&Name", false, true, false},
        {"label disabled", "&Name", true, false, false},
        {"a literal & marks nothing", "&&Name", true, true, false},
        {"no accelerator", "Name", true, true, false},
    };
    for (const TAccelCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        QDialog Form;
        auto* Label = new TExtLabel(&Form);
        auto* Edit = new QLineEdit(&Form);
        Edit->move(0, 30);
        auto* Button = new QPushButton(QStringLiteral("Ok"), &Form);
        Button->move(0, 60);
        Label->SetCaption(C.Caption);
        Label->SetShowAccelChar(C.ShowAccelChar);
        Label->SetFocusControl(Edit);
        Label->setEnabled(C.Enabled);
        Form.show();
        Form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
        Button->setFocus();
        QTest::keyClick(Button, Qt::Key_N, Qt::AltModifier);
        EXPECT_EQ(Edit->hasFocus(), C.Focuses);
    }
}

TEST(ExtLabel, FocusControlIsForgottenWhenItGoes)
{
    QDialog Form;
    auto* Label = new TExtLabel(&Form);
    auto* Edit = new QLineEdit(&Form);
    auto* Button = new QPushButton(QStringLiteral("Ok"), &Form);
    Label->SetCaption("&Name");
    Label->SetFocusControl(Edit);
    EXPECT_EQ(Label->FocusControl(), Edit);
    Form.show();
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    delete Edit;
    EXPECT_EQ(Label->FocusControl(), nullptr);
    Button->setFocus();
    QTest::keyClick(Button, Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(Button->hasFocus());
}

TEST(ExtLabel, RaisesMouseEventsWithItselfAsSender)
{
    QWidget Parent;
    Parent.resize(100, 40);
    auto* Label = new TExtLabel(&Parent);
    Label->move(50, 10); // away from where the pointer stands
    std::vector<std::string> Seen;
    const auto Record = [&](const char* What) {
        return [&Seen, Label, What](QObject* Sender) { Seen.push_back(Sender == Label ? What : "?"); };
    };
    Label->OnMouseEnter = Record("enter");
    Label->OnMouseLeave = Record("leave");
    Label->OnClick = Record("click");
    Label->OnDblClick = Record("double");
    Parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Parent));

    // The events as Qt delivers them to the label.
    const auto Mouse = [Label](QEvent::Type Type, QPoint Pos) {
        QMouseEvent E(Type, Pos, Label->mapToGlobal(Pos), Qt::LeftButton,
            Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Label, &E);
    };
    QEnterEvent Enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(Label, &Enter);
    Mouse(QEvent::MouseButtonPress, QPoint(2, 2));
    Mouse(QEvent::MouseButtonRelease, QPoint(2, 2));
    Mouse(QEvent::MouseButtonPress, QPoint(2, 2));
    Mouse(QEvent::MouseButtonRelease, QPoint(500, 2)); // let go outside: no click
    Mouse(QEvent::MouseButtonDblClick, QPoint(2, 2));
    QEvent Leave(QEvent::Leave);
    QCoreApplication::sendEvent(Label, &Leave);
    EXPECT_EQ(Seen, (std::vector<std::string> {"enter", "click", "double", "leave"}));
}

TEST(ExtLabel, StoredFormsHoldThreePropertiesAndWhatDiffers)
{
    TExtLabel Label;
    EXPECT_EQ(Label.StoredProperties(),
        (QStringList {
            QStringLiteral("LightColor"), QStringLiteral("DarkColor"), QStringLiteral("DrawType")}));
    Label.SetCaption("x");
    Label.SetAlignment(taCenter);
    Label.SetAutoSize(false);
    Label.SetShowAccelChar(false);
    Label.SetTransparent(true);
    Label.SetWordWrap(true);
    Label.SetShadowIndent(-4);
    EXPECT_EQ(Label.StoredProperties().size(), 10);

    // What a stored form holds comes back through the properties.
    TExtLabel Read;
    for (const QString& Name : Label.StoredProperties())
        ASSERT_TRUE(
            Read.setProperty(Name.toLatin1().constData(), Label.property(Name.toLatin1().constData())))
            << Name.toStdString();
    EXPECT_EQ(Read.StoredProperties(), Label.StoredProperties());
    EXPECT_EQ(Read.ShadowIndent(), -4);
    EXPECT_TRUE(Read.setProperty("DrawType", QStringLiteral("dtHeavyInsert")));
    EXPECT_EQ(Read.DrawType(), dtHeavyInsert);
}

} // namespace
} // namespace lf
