// The About box, built from its stored form and driven on the offscreen platform.
#include "dialogs/AboutU.h"
#include "dialogs/BMPForm.h"
#include "dialogs/ExtLabel.h"
#include "platform/SysUtils.h"
#include "qtplatform/Dialogs.h"
#include "qtplatform/Graphics.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lf {
namespace {

class AboutBox : public testing::Test {
protected:
    void SetUp() override
    {
        Form = std::make_unique<TAboutForm>();
        AboutForm = Form.get();
        OldHandler = SetShellOpenHandler(
            [this](const std::string& URL, int ShowCmd) { Opened.emplace_back(URL, ShowCmd); });
    }
    void TearDown() override
    {
        SetShellOpenHandler(OldHandler);
        Form.reset();
        EXPECT_EQ(AboutForm, nullptr);
    }

    // Shows the box through ShowAboutBox; Act runs once it is up. A box that Act left
    // open is closed with -1, so that a failing test ends.
    int Run(const std::function<void()>& Act)
    {
        QTimer::singleShot(0, Form.get(), [this, &Act] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(Form.get()));
            Act();
            if (Form->isVisible())
                Form->done(-1);
        });
        return ShowAboutBox();
    }

    // A key as the user types it: to the control with the focus.
    void Type(Qt::Key Key)
    {
        QWidget* Target = QApplication::focusWidget();
        QTest::keyClick(Target ? Target : Form.get(), Key);
    }

    std::unique_ptr<TAboutForm> Form;
    std::vector<std::pair<std::string, int>> Opened;
    TShellOpenHandler OldHandler;
};

TEST_F(AboutBox, KeepsTheBoundsAndLookOfItsStoredForm)
{
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("About Fetchwell Add-on"));
    EXPECT_EQ(Form->size(), QSize(288, 225));
    EXPECT_EQ(Form->minimumSize(), Form->maximumSize());
    EXPECT_FALSE(Form->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(Form->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(Form->font().pixelSize(), 15);
    EXPECT_EQ(Form->font().family(), QStringLiteral("Times New Roman"));

    // Auto-sized labels read from a stored form keep the bounds it gives them.
    const std::map<QWidget*, QRect> Bounds = {
        {Form->Image1, {4, 4, 115, 88}},
        {Form->ExtLabel1, {124, 72, 96, 23}},
        {Form->ExtLabel2, {38, 100, 211, 23}},
        {Form->ExtLabel3, {124, 29, 87, 23}},
        {Form->ExtLabel4, {124, 51, 147, 23}},
        {Form->ExtLabel6, {124, 8, 124, 23}},
        {Form->Label1, {104, 132, 155, 19}},
        {Form->Label2, {87, 156, 125, 19}},
        {Form->ExtLabel5, {19, 132, 80, 21}},
        {Form->Button1, {106, 192, 75, 25}},
    };
    for (const auto& [Control, Rect] : Bounds)
        EXPECT_EQ(Control->geometry(), Rect) << Control->objectName().toStdString();

    const std::map<TExtLabel*, std::string> Captions = {
        {Form->ExtLabel1, "version 1.03"},
        {Form->ExtLabel2, AboutSettings::Copyright},
        {Form->ExtLabel3, "Add-on for"},
        {Form->ExtLabel4, "Fetchwell v.2.41"},
        {Form->ExtLabel5, "EMail me at"},
        {Form->ExtLabel6, "Linkfold"},
    };
    for (const auto& [Label, Caption] : Captions) {
        SCOPED_TRACE(Caption);
        EXPECT_EQ(Label->Caption(), Caption);
        EXPECT_TRUE(Label->AutoSize());
        EXPECT_TRUE(Label->Transparent());
        EXPECT_EQ(Label->DrawType(), dtHeavyRaised);
        EXPECT_EQ(Label->LightColor(), QColor(Qt::white));
        EXPECT_EQ(Label->DarkColor(), QColor(Qt::black));
        EXPECT_EQ(Label->palette().color(QPalette::WindowText), QColor(Qt::red));
        EXPECT_EQ(Label->font().family(), QStringLiteral("Times New Roman"));
        EXPECT_EQ(Label->font().pixelSize(), Label == Form->ExtLabel5 ? 16 : 19);
    }

    for (QLabel* Link : {Form->Label1, Form->Label2}) {
        SCOPED_TRACE(Link->objectName().toStdString());
        EXPECT_EQ(Link->palette().color(QPalette::WindowText), QColor(Qt::blue));
        EXPECT_TRUE(Link->font().underline());
        EXPECT_EQ(Link->font().pixelSize(), 16);
        EXPECT_EQ(Link->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_FALSE(Link->autoFillBackground());
    }
    EXPECT_EQ(Form->Label1->text().toStdString(), AboutSettings::AuthorEMail);
    EXPECT_EQ(Form->Label2->text(), QStringLiteral("Visit my homepage"));
    EXPECT_EQ(Form->Button1->text(), QStringLiteral("Ok"));
}

TEST_F(AboutBox, StoredFormHoldsWhatEachLabelStores)
{
    QFile File(QStringLiteral(LINKFOLD_FORMS_DIR "/AboutU.ui"));
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    QXmlStreamReader Xml(&File);
    std::map<QString, QStringList> Held; // label name -> its stdset="0" properties
    QString Current;
    int Depth = 0, LabelDepth = -1;
    while (!Xml.atEnd()) {
        Xml.readNext();
        if (Xml.isStartElement()) {
            ++Depth;
            const auto Attrs = Xml.attributes();
            if (Xml.name() == QStringLiteral("widget")) {
                if (Attrs.value(QStringLiteral("class")) == QStringLiteral("lf::TExtLabel")) {
                    Current = Attrs.value(QStringLiteral("name")).toString();
                    LabelDepth = Depth;
                    Held[Current];
                }
            } else if (Xml.name() == QStringLiteral("property") && Depth == LabelDepth + 1
                && Attrs.value(QStringLiteral("stdset")) == QStringLiteral("0")
                && Attrs.value(QStringLiteral("name")) != QStringLiteral("FontHeight")) {
                Held[Current] << Attrs.value(QStringLiteral("name")).toString();
            }
        } else if (Xml.isEndElement()) {
            if (Depth == LabelDepth)
                LabelDepth = -1;
            --Depth;
        }
    }
    ASSERT_FALSE(Xml.hasError()) << Xml.errorString().toStdString();
    ASSERT_EQ(Held.size(), 6u);
    for (const auto& [Name, Properties] : Held) {
        SCOPED_TRACE(Name.toStdString());
        auto* Label = Form->findChild<TExtLabel*>(Name);
        ASSERT_NE(Label, nullptr);
        QStringList Stored = Label->StoredProperties();
        if (Label == Form->ExtLabel2)
            Stored.removeAll(QStringLiteral("Caption")); // the copyright line is a setting
        QStringList InFile = Properties;
        Stored.sort();
        InFile.sort();
        EXPECT_EQ(InFile, Stored);
    }
}

TEST_F(AboutBox, PicturesAre256ColourBitmapsOfTheirSizes)
{
    struct {
        QString Resource;
        QSize Size;
    } Pictures[]
        = {{QStringLiteral(":/about/logo.svg"), {115, 88}}, {QStringLiteral(":/about/tile.svg"), {89, 89}}};
    for (const auto& P : Pictures) {
        SCOPED_TRACE(P.Resource.toStdString());
        QFile F(P.Resource);
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        const QImage Image = RenderPaletteImage(F.readAll(), P.Size);
        EXPECT_EQ(Image.format(), QImage::Format_Indexed8);
        EXPECT_LE(Image.colorCount(), 256);
        EXPECT_GT(Image.colorCount(), 8);
    }
    EXPECT_EQ(Form->Image1->pixmap().size(), QSize(115, 88));
    ASSERT_NE(Form->BitmapForm1, nullptr);
    EXPECT_EQ(Form->BitmapForm1->OwnerForm(), Form.get());
    EXPECT_TRUE(Form->BitmapForm1->Active());
    EXPECT_EQ(Form->BitmapForm1->Picture().size(), QSize(89, 89));
    // The tile is a light beige.
    const QColor Mean = Form->BitmapForm1->Picture()
                            .toImage()
                            .scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .pixelColor(0, 0);
    EXPECT_GT(Mean.lightness(), 190);
    EXPECT_GT(Mean.red(), Mean.blue());
}

TEST_F(AboutBox, TilesShowThroughEveryLabelAndTheLogoIsOpaque)
{
    const QImage Shown = Form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage Tile = Form->BitmapForm1->Picture().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage Logo = Form->Image1->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(Shown.size(), QSize(288, 225));

    const QRect L = Form->Image1->geometry();
    int LogoWrong = 0;
    for (int Y = 0; Y < L.height(); ++Y)
        for (int X = 0; X < L.width(); ++X)
            LogoWrong += Shown.pixel(L.x() + X, L.y() + Y) != Logo.pixel(X, Y);
    EXPECT_EQ(LogoWrong, 0);

    for (QWidget* Label : std::initializer_list<QWidget*> {Form->ExtLabel1, Form->ExtLabel2, Form->ExtLabel3,
             Form->ExtLabel4, Form->ExtLabel5, Form->ExtLabel6, Form->Label1, Form->Label2}) {
        SCOPED_TRACE(Label->objectName().toStdString());
        const QRect R = Label->geometry();
        int Tiled = 0, Lettering = 0;
        for (int Y = R.top(); Y <= R.bottom(); ++Y)
            for (int X = R.left(); X <= R.right(); ++X) {
                const QRgb P = Shown.pixel(X, Y);
                Tiled += P == Tile.pixel(X % 89, Y % 89);
                Lettering += P == qRgb(255, 0, 0) || P == qRgb(0, 0, 255);
            }
        EXPECT_GT(Tiled, R.width() * R.height() / 2);
        EXPECT_GT(Lettering, 0);
    }
}

TEST_F(AboutBox, LinksOpenTheirURLsAndCloseTheBox)
{
    struct {
        QLabel* Link;
        std::string URL;
        int ShowCmd;
    } Cases[] = {
        {Form->Label1, std::string("mailto:") + AboutSettings::AuthorEMail, SW_SHOWNORMAL},
        {Form->Label2, AboutSettings::HomePage, SW_SHOWMAXIMIZED},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.URL);
        Opened.clear();
        const int Result
            = Run([&] { QTest::mouseClick(C.Link, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); });
        EXPECT_EQ(Result, mrCancel);
        EXPECT_FALSE(Form->isVisible());
        EXPECT_EQ(Opened, (std::vector<std::pair<std::string, int>> {{C.URL, C.ShowCmd}}));
    }
}

TEST_F(AboutBox, EMailMeAtAndOtherButtonsDoNothing)
{
    bool StillOpen = false;
    const int Result = Run([&] {
        QTest::mouseClick(Form->ExtLabel5, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::mouseClick(Form->Label1, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
        StillOpen = Form->isVisible();
        Type(Qt::Key_Escape);
    });
    EXPECT_TRUE(StillOpen);
    EXPECT_TRUE(Opened.empty());
    EXPECT_EQ(Result, mrOk);
}

TEST_F(AboutBox, EnterEscAndOkCloseItThroughTheOkButton)
{
    const std::function<void()> Ways[] = {
        [this] { Type(Qt::Key_Return); },
        [this] { Type(Qt::Key_Enter); },
        [this] { Type(Qt::Key_Escape); },
        [this] { QTest::mouseClick(Form->Button1, Qt::LeftButton); },
    };
    for (const auto& Way : Ways) {
        QWidget* Focused = nullptr;
        const int Result = Run([&] {
            Focused = QApplication::focusWidget();
            Way();
        });
        EXPECT_EQ(Focused, Form->Button1);
        EXPECT_EQ(Result, mrOk);
    }
    // The close box answers Cancel.
    EXPECT_EQ(Run([&] { Form->close(); }), mrCancel);
    EXPECT_TRUE(Opened.empty());
}

TEST(AboutBoxMissing, ShowingItBeforeItIsMadeIsAnError)
{
    ASSERT_EQ(AboutForm, nullptr);
    EXPECT_THROW(ShowAboutBox(), Exception);
}

} // namespace
} // namespace lf
