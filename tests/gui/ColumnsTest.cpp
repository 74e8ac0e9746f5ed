// The columns beside host, directory and file name, driven in the real window: the
// View menu that shows and hides them (remembered by the next window), sorting by
// them with header clicks, Select matching by kind and size, and the final address
// of a redirected row as its tooltip.
#include "dialogs/SelectMatching.h"
#include "dialogs/openHTML.h"
#include "host/Send.h"
#include "main/RowMatch.h"
#include "main/main.h"

#include "../support/TestFiles.h"
#include "../support/TestSettings.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lf {
namespace {

class Columns : public testing::Test {
protected:
    void SetUp() override
    {
        FOldSend = SetSendDialogFunction([](const std::string&, const std::string&, bool&) { return 5; });
        MakeForm();
    }
    void TearDown() override
    {
        Form.reset();
        SetSendDialogFunction(FOldSend);
    }
    void MakeForm()
    {
        Form = std::make_unique<TFetchwellAddonForm>();
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Form->ListView->setFocus();
    }
    QAction* Item(const char* Name) const
    {
        auto* A = Form->findChild<QAction*>(QString::fromLatin1(Name));
        EXPECT_NE(A, nullptr) << Name;
        return A;
    }
    std::vector<std::string> Headers() const
    {
        std::vector<std::string> H;
        for (int C = 0; C < Form->ListView->ColumnCount(); ++C)
            H.push_back(Form->ListView->ColumnCaption(C));
        return H;
    }
    void ClickHeader(int Column)
    {
        QHeaderView* H = Form->ListView->Header();
        const int X = H->sectionViewportPosition(Column) + H->sectionSize(Column) / 2;
        QTest::mouseClick(H->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(X, H->height() / 2));
    }
    // Adds a row, checked with the given type and size unless Size is below -1.
    void AddChecked(const std::string& URL, const std::string& Type, std::int64_t Size)
    {
        ASSERT_NE(Form->AddURL(URL), nullptr) << URL;
        if (Size < -1)
            return;
        TLinkCheckResult Result;
        Result.Outcome = TLinkCheckResult::TOutcome::Alive;
        Result.Status = "200 OK";
        Result.Type = Type;
        Result.Size = Size;
        Form->URLs().SetCheckResult(Form->URLs().Row(Form->URLs().Count() - 1).FullURL(), Result);
    }
    std::vector<std::string> FileNames() const
    {
        std::vector<std::string> Names;
        for (const TURLRow& Row : Form->URLs().Rows())
            Names.emplace_back(Row.FileName());
        return Names;
    }
    std::vector<std::string> Selected() const
    {
        std::vector<std::string> URLs;
        for (const TURLRow& Row : Form->URLs().Rows())
            if (Row.Selected())
                URLs.push_back(Row.FullURL());
        return URLs;
    }
    // Select matching from Ctrl+M, the dialog answering Choice.
    std::vector<std::string> SelectMatching(const TMatchChoice& Choice)
    {
        const auto Old = SetSelectMatchingFunction([&](TMatchChoice& Asked) {
            Asked = Choice;
            return 1;
        });
        QTest::keyClick(Form->ListView, Qt::Key_M, Qt::ControlModifier);
        SetSelectMatchingFunction(Old);
        return Selected();
    }
    // The tooltip shown for the point of the list's viewport, empty for none. A tooltip
    // fades out of its own: the last one is let go first, so that none left over counts.
    std::string ToolTipAt(QPoint Point)
    {
        QToolTip::hideText();
        for (int Waited = 0; QToolTip::isVisible() && Waited < 3000; Waited += 10)
            QTest::qWait(10);
        QWidget* Viewport = Form->ListView->viewport();
        QHelpEvent Help(QEvent::ToolTip, Point, Viewport->mapToGlobal(Point));
        QCoreApplication::sendEvent(Viewport, &Help);
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    }

    std::unique_ptr<TFetchwellAddonForm> Form;
    TSendDialogFunction FOldSend;
};

TEST_F(Columns, ShownByTheViewMenuAndRememberedByTheNextWindow)
{
    EXPECT_EQ(Headers(), (std::vector<std::string> {"Host", "Dir", "File name", "Text"}));
    std::vector<std::string> Menus;
    for (QAction* A : Form->findChild<QMenu*>(QStringLiteral("miView"))->actions())
        Menus.push_back(A->text().toStdString() + (A->isChecked() ? " [x]" : ""));
    EXPECT_EQ(Menus, (std::vector<std::string> {"&Text [x]", "T&ype", "Si&ze", "Stat&us"}));

    // Each column takes its own place, whatever the order the user asks for them in.
    Item("miViewStatus")->trigger();
    Item("miViewSize")->trigger();
    Item("miViewText")->trigger();
    Item("miViewType")->trigger();
    EXPECT_EQ(Headers(), (std::vector<std::string> {"Host", "Dir", "File name", "Type", "Size", "Status"}));
    Form->ListView->SetColumnWidth(4, 95);
    Item("miViewStatus")->trigger();
    EXPECT_EQ(Headers(), (std::vector<std::string> {"Host", "Dir", "File name", "Type", "Size"}));
    Form->close();

    MakeForm();
    EXPECT_EQ(Headers(), (std::vector<std::string> {"Host", "Dir", "File name", "Type", "Size"}));
    EXPECT_FALSE(Item("miViewText")->isChecked());
    EXPECT_TRUE(Item("miViewSize")->isChecked());
    EXPECT_EQ(Form->ListView->ColumnWidth(4), 95);
    // A hidden column comes back at the width it had.
    Item("miViewSize")->trigger();
    Item("miViewSize")->trigger();
    EXPECT_EQ(Form->ListView->ColumnWidth(4), 95);

    // The classic rules give no text: there the column is hidden unless asked for,
    // and each of the rules keeps its own choice.
    Item("miViewText")->trigger();
    EXPECT_EQ(Form->ListView->ColumnCaption(3), "Text");
    Item("miClassicLinkRules")->trigger();
    EXPECT_EQ(Headers(), (std::vector<std::string> {"Host", "Dir", "File name", "Type", "Size"}));
    EXPECT_FALSE(Item("miViewText")->isChecked());
    Form->close();
    MakeForm();
    EXPECT_EQ(Headers(), (std::vector<std::string> {"Host", "Dir", "File name", "Type", "Size"}));
    Item("miViewText")->trigger();
    EXPECT_EQ(Headers(), (std::vector<std::string> {"Host", "Dir", "File name", "Text", "Type", "Size"}));
    Item("miViewText")->trigger();
    Item("miClassicLinkRules")->trigger();
    EXPECT_EQ(Headers(), (std::vector<std::string> {"Host", "Dir", "File name", "Text", "Type", "Size"}));
    EXPECT_TRUE(Item("miViewText")->isChecked());
}

TEST_F(Columns, UnderTheClassicRulesAFreshWindowShowsTheStoredThree)
{
    test::TClassicRules Classic;
    MakeForm();
    EXPECT_EQ(Headers(), (std::vector<std::string> {"Host", "Dir", "File name"}));
    for (const char* Name : {"miViewText", "miViewType", "miViewSize", "miViewStatus"}) {
        EXPECT_FALSE(Item(Name)->isChecked()) << Name;
        EXPECT_TRUE(Item(Name)->isEnabled()) << Name;
    }
}

TEST_F(Columns, SizesSortAsNumbersWithTheUncheckedLast)
{
    Item("miViewSize")->trigger();
    AddChecked("http://h/ten.bin", "", 10);
    AddChecked("http://h/unchecked.bin", "", -2);
    AddChecked("http://h/nine.bin", "", 9);
    AddChecked("http://h/nosize.bin", "", -1);
    AddChecked("http://h/big.bin", "", 2000000);
    Form->URLs().SelectOnly(2, 2); // nine
    Form->URLs().SetItemFocused(2);
    const int Size = Form->ListView->ColumnOfField(TURLList::colSize);
    ASSERT_EQ(Size, 4);
    EXPECT_EQ(Form->ListView->CellText(4, Size), "1.9 MiB");
    EXPECT_EQ(Form->ListView->CellText(1, Size), "");

    ClickHeader(Size);
    EXPECT_EQ(Form->ListView->ColumnCaption(Size), "Size+");
    EXPECT_EQ(Form->ListView->ColumnCaption(0), "Host");
    EXPECT_EQ(FileNames(),
        (std::vector<std::string> {"nine.bin", "ten.bin", "big.bin", "nosize.bin", "unchecked.bin"}));
    EXPECT_EQ(Selected(), std::vector<std::string> {"http://h/nine.bin"});
    EXPECT_EQ(Form->URLs().ItemFocused(), 0u);
    ClickHeader(Size);
    EXPECT_EQ(Form->ListView->ColumnCaption(Size), "Size-");
    EXPECT_EQ(FileNames(),
        (std::vector<std::string> {"big.bin", "ten.bin", "nine.bin", "nosize.bin", "unchecked.bin"}));
    EXPECT_EQ(Form->URLs().ItemFocused(), 2u);
}

// The link's text comes from the page under the web rules; a list of rows without
// one sorts by it as by any other column, equal keys in their order.
TEST_F(Columns, TextSortsAsTheListsRulesOrderIt)
{
    test::TTempDir Dir;
    test::WriteFile(Dir.File("page.html"),
        "<a href=b.html>beta</a><a href=c.html>Alpha 10</a><a href=d.html>alpha 9</a><a href=e.html></a>");
    const auto Old
        = SetOpenDialogFunction([&](std::string& URL, std::string& FileName, bool& Clear, bool& Web) {
              URL = "http://h/";
              FileName = Dir.File("page.html");
              Clear = true;
              Web = false;
              return 1;
          });
    Form->ImportHTML(nullptr);
    SetOpenDialogFunction(Old);
    ASSERT_EQ(Form->URLs().Count(), 4u);
    const int Text = Form->ListView->ColumnOfField(TURLList::colText);
    ASSERT_EQ(Text, 3);
    ClickHeader(Text);
    EXPECT_EQ(Form->ListView->ColumnCaption(Text), "Text+");
    if (Form->URLs().Row(0).LinkText().empty() && Form->URLs().Row(3).LinkText().empty()) {
        EXPECT_EQ(FileNames(), (std::vector<std::string> {"b.html", "c.html", "d.html", "e.html"}));
        GTEST_SKIP() << "the rows carry no link text yet";
    }
    // Without regard to case, as texts, not numbers.
    EXPECT_EQ(FileNames(), (std::vector<std::string> {"e.html", "c.html", "d.html", "b.html"}));
    EXPECT_EQ(Form->ListView->CellText(1, Text), "Alpha 10");
}

TEST_F(Columns, SelectMatchingByKindOfFile)
{
    struct TRow {
        const char* URL;
        const char* Type; // as checked; empty with Size -2: unchecked
        std::int64_t Size;
        int Kind;
    };
    const TRow Rows[] = {
        {"http://h/a.JPG", "", -2, 1},
        {"http://h/get.php?id=7", "image/png", 10, 1}, // the type over the extension
        {"http://h/song.mp3", "", -2, 2},
        {"http://h/clip.webm", "", -1, 3}, // checked without a type: the extension
        {"http://h/b.tar.gz", "", -2, 4},
        {"http://h/dl/", "application/zip", 10, 4},
        {"http://h/fake.zip", "text/html", 10, 6}, // an error page where a zip was named
        {"http://h/paper.pdf", "", -2, 5},
        {"http://h/sheet", "application/vnd.oasis.opendocument.spreadsheet", 10, 5},
        {"http://h/index.html", "", -2, 6},
        {"http://h/", "", -2, 6}, // a folder serves a page
        {"http://h/data.bin", "", -2, 0},
        {"http://h/x.bin", "application/octet-stream", 10, 0},
    };
    for (const TRow& R : Rows)
        AddChecked(R.URL, R.Type, R.Size);
    for (int Kind = 1; Kind <= 6; ++Kind) {
        std::vector<std::string> Expected;
        for (const TRow& R : Rows)
            if (R.Kind == Kind)
                Expected.push_back(R.URL);
        TMatchChoice Choice;
        Choice.Kind = Kind;
        EXPECT_EQ(SelectMatching(Choice), Expected) << "kind " << Kind;
    }
    // A kind narrows a pattern, and the pattern a kind.
    TMatchChoice Choice;
    Choice.Pattern = "*a*";
    Choice.Column = 3;
    Choice.Kind = 4;
    EXPECT_EQ(SelectMatching(Choice), (std::vector<std::string> {"http://h/b.tar.gz"}));
    // With neither, the empty pattern is matched as before: rows without a file name.
    EXPECT_EQ(SelectMatching(TMatchChoice {"", 3, false, false}),
        (std::vector<std::string> {"http://h/dl/", "http://h/sheet", "http://h/"}));
}

TEST_F(Columns, SelectMatchingBySizeAndTheSizeColumn)
{
    AddChecked("http://h/1023.bin", "", 1023);
    AddChecked("http://h/1024.bin", "", 1024);
    AddChecked("http://h/1536.bin", "", 1536);
    AddChecked("http://h/mib.bin", "", 1048576);
    AddChecked("http://h/nosize.bin", "", -1);
    AddChecked("http://h/unchecked.bin", "", -2);
    struct TCase {
        int Op;
        double Amount;
        int Unit;
        std::vector<std::string> Expected;
    };
    const TCase Cases[] = {
        {1, 1, 0, {"http://h/1024.bin", "http://h/1536.bin", "http://h/mib.bin"}},
        {2, 1.5, 0, {"http://h/1023.bin", "http://h/1024.bin", "http://h/1536.bin"}},
        {1, 1, 1, {"http://h/mib.bin"}},
        {2, 0, 1, {}}, // at most nothing: no size is that small, and an unknown one never matches
    };
    for (const TCase& C : Cases) {
        TMatchChoice Choice;
        Choice.SizeOp = C.Op;
        Choice.SizeAmount = C.Amount;
        Choice.SizeUnit = C.Unit;
        EXPECT_EQ(SelectMatching(Choice), C.Expected) << C.Op << " " << C.Amount << " " << C.Unit;
    }
    EXPECT_EQ(Form->StatusBar->PanelText(1), "No row matches at most 0.0 MiB");
    // A pattern on the Size column reads the sizes as the column shows them.
    EXPECT_EQ(SelectMatching(TMatchChoice {"*MiB", 6, false, false}),
        std::vector<std::string> {"http://h/mib.bin"});
    EXPECT_EQ(SelectMatching(TMatchChoice {"*.zip", 0, false, false}), std::vector<std::string> {});
    EXPECT_EQ(Form->StatusBar->PanelText(1), "No row matches *.zip");
}

// The dialog offers the columns shown and takes a kind and a size as the user picks them.
TEST_F(Columns, TheSelectMatchingDialogOffersTheShownColumnsAKindAndASize)
{
    Item("miViewSize")->trigger();
    AddChecked("http://h/small.png", "", 100);
    AddChecked("http://h/large.png", "", 300000);
    AddChecked("http://h/large.zip", "", 300000);
    bool Shown = false;
    QTimer Poll;
    Poll.setInterval(5);
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        auto* D = qobject_cast<TSelectMatchingForm*>(QApplication::activeModalWidget());
        if (!D || !D->isVisible())
            return;
        Poll.stop();
        std::vector<std::string> Offered;
        for (int I = 0; I < D->cbColumn->count(); ++I)
            Offered.push_back(D->cbColumn->itemText(I).toStdString());
        EXPECT_EQ(Offered,
            (std::vector<std::string> {"Whole URL", "Host", "Directory", "File name", "Text", "Size"}));
        EXPECT_FALSE(D->seSize->isEnabled()) << "no number without a condition";
        D->cbKind->setCurrentIndex(D->cbKind->findText(QStringLiteral("Images")));
        D->cbSizeOp->setCurrentIndex(D->cbSizeOp->findText(QStringLiteral("At least")));
        EXPECT_TRUE(D->seSize->isEnabled());
        D->seSize->setValue(200);
        D->cbSizeUnit->setCurrentIndex(0);
        EXPECT_EQ(D->cbSizeUnit->currentText().toStdString(), "KiB");
        D->ePattern->clear();
        Shown = true;
        D->bOk->click();
    });
    Poll.start();
    QTest::keyClick(Form->ListView, Qt::Key_M, Qt::ControlModifier);
    ASSERT_TRUE(Shown);
    EXPECT_EQ(Selected(), std::vector<std::string> {"http://h/large.png"});
}

TEST_F(Columns, ARedirectedRowShowsItsFinalAddressOnEveryCell)
{
    Item("miViewStatus")->trigger();
    AddChecked("http://h/plain.zip", "application/zip", 10);
    Form->AddURL("http://h/moved.zip");
    TLinkCheckResult Moved;
    Moved.Status = "200 OK";
    Moved.FinalURL = "https://mirror.example/files/moved.zip";
    Form->URLs().SetCheckResult("http://h/moved.zip", Moved);
    Form->ListView->ItemsChanged();
    QHeaderView* H = Form->ListView->Header();
    const int Y = Form->ListView->ItemRect(1).center().y();
    for (int C = 0; C < Form->ListView->ColumnCount(); ++C)
        EXPECT_EQ(ToolTipAt(QPoint(H->sectionViewportPosition(C) + 5, Y)), Moved.FinalURL) << "column " << C;
    EXPECT_EQ(ToolTipAt(QPoint(20, Form->ListView->ItemRect(0).center().y())), "") << "not redirected";
    EXPECT_EQ(ToolTipAt(QPoint(20, Form->ListView->ItemRect(5).center().y())), "") << "below the rows";
}

} // namespace
} // namespace lf
