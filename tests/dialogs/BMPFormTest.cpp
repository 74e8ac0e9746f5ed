// The tiled form background, on real forms painted offscreen.
#include "dialogs/BMPForm.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace lf {
namespace {

const QRgb Marker = qRgb(255, 0, 0);
const QRgb Beige = qRgb(240, 228, 200);

// An 89 x 89 tile, beige with its top-left pixel marked.
QPixmap Tile()
{
    QImage Image(89, 89, QImage::Format_RGB32);
    Image.fill(Beige);
    Image.setPixel(0, 0, Marker);
    Image.setPixel(88, 88, qRgb(0, 0, 255));
    return QPixmap::fromImage(Image);
}

// A form with a paint handler of its own: it marks a spot and counts its calls.
class TPaintingForm : public QDialog {
public:
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++Paints;
        QPainter(this).fillRect(100, 100, 3, 3, Qt::green);
    }
};

QImage Painted(QWidget& Form)
{
    return Form.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void Settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST(BitmapForm, TilesTheFormFromTheTopLeft)
{
    QDialog Form;
    Form.resize(294, 200);
    auto* Background = new TBitmapForm(&Form);
    EXPECT_EQ(Background->OwnerForm(), &Form);
    EXPECT_TRUE(Background->Active());
    Background->SetPicture(Tile());

    const QImage Image = Painted(Form);
    ASSERT_EQ(Image.size(), QSize(294, 200));
    std::vector<int> Columns, Rows;
    for (int X = 0; X < Image.width(); ++X)
        if (Image.pixel(X, 0) == Marker)
            Columns.push_back(X);
    for (int Y = 0; Y < Image.height(); ++Y)
        if (Image.pixel(0, Y) == Marker)
            Rows.push_back(Y);
    EXPECT_EQ(Columns, (std::vector<int> {0, 89, 178, 267}));
    EXPECT_EQ(Rows, (std::vector<int> {0, 89, 178}));
    // Every pixel, the cut-off last row and column included, is the tile's.
    const QImage T = Tile().toImage();
    int Wrong = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            Wrong += Image.pixel(X, Y) != T.pixel(X % 89, Y % 89);
    EXPECT_EQ(Wrong, 0);
}

TEST(BitmapForm, RunsTheFormsOwnPaintHandlerAfterTheTiles)
{
    TPaintingForm Form;
    Form.resize(200, 150);
    auto* Background = new TBitmapForm(&Form);
    Background->SetPicture(Tile());
    const QImage Image = Painted(Form);
    EXPECT_GE(Form.Paints, 1);
    EXPECT_EQ(Image.pixel(101, 101), QColor(Qt::green).rgb()); // drawn over the tiles
    EXPECT_EQ(Image.pixel(89, 89), Marker); // the tiles are there

    // Without tiles the handler runs all the same.
    const int Before = Form.Paints;
    Background->SetActive(false);
    EXPECT_EQ(Painted(Form).pixel(101, 101), QColor(Qt::green).rgb());
    EXPECT_GT(Form.Paints, Before);
}

TEST(BitmapForm, DrawsNoTilesWhenInactiveOrWithoutAPicture)
{
    QDialog Form;
    Form.resize(200, 150);
    const QRgb Plain = Painted(Form).pixel(5, 5);
    ASSERT_NE(Plain, Beige);

    auto* Background = new TBitmapForm(&Form);
    EXPECT_EQ(Painted(Form).pixel(5, 5), Plain); // no picture yet
    Background->SetPicture(Tile());
    EXPECT_EQ(Painted(Form).pixel(5, 5), Beige);
    Background->SetActive(false);
    const QImage Inactive = Painted(Form);
    EXPECT_EQ(Inactive.pixel(5, 5), Plain);
    EXPECT_EQ(Inactive.pixel(0, 0), Plain);
    Background->SetActive(true);
    Background->SetPicture(QPixmap());
    EXPECT_EQ(Painted(Form).pixel(5, 5), Plain);
}

TEST(BitmapForm, RepaintsOnlyWhenSomethingChanged)
{
    TPaintingForm Form;
    Form.resize(200, 150);
    auto* Background = new TBitmapForm(&Form);
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    Settle();

    Form.Paints = 0;
    Background->SetActive(true);
    Settle();
    EXPECT_EQ(Form.Paints, 0);

    Background->SetPicture(Tile());
    Settle();
    EXPECT_GT(Form.Paints, 0);

    Form.Paints = 0;
    Background->SetActive(false);
    Settle();
    EXPECT_GT(Form.Paints, 0);

    Form.Paints = 0;
    Background->SetActive(false);
    Settle();
    EXPECT_EQ(Form.Paints, 0);
}

TEST(BitmapForm, KeepsItsOwnCopyOfThePicture)
{
    QDialog Form;
    auto* Background = new TBitmapForm(&Form);
    auto Picture = std::make_unique<QPixmap>(Tile());
    Background->SetPicture(*Picture);
    Picture->fill(Qt::black);
    Picture.reset();
    EXPECT_EQ(Background->Picture().toImage().pixel(0, 0), Marker);
}

TEST(BitmapForm, NeedsAFormAsItsOwner)
{
    QMainWindow Window;
    EXPECT_NO_THROW(new TBitmapForm(&Window));

    QWidget Plain;
    QPushButton Button;
    QObject NotAWidget;
    for (QObject* Owner : {static_cast<QObject*>(&Plain), static_cast<QObject*>(&Button), &NotAWidget,
             static_cast<QObject*>(nullptr)}) {
        try {
            TBitmapForm Background(Owner);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidCast& E) {
            EXPECT_NE(E.Message().find("Invalid class typecast"), std::string::npos);
        }
        if (Owner) {
            EXPECT_TRUE(Owner->children().isEmpty()); // nothing left behind
        }
    }
}

} // namespace
} // namespace lf
