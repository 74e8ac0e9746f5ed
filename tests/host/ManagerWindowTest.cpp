// The manager's window as it looks: headers that hold their text whatever the style,
// palette and font, a failure's whole reason, the history's failures found, a split
// that gives the history the room nothing else needs, and a layout kept between runs
// in a configuration folder of the test's own.
#include "Downloads.h"
#include "Engine.h"
#include "History.h"
#include "MainWindow.h"
#include "Transfers.h"

#include "../support/TestFiles.h"

#include <QApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QSettings>
#include <QSplitter>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace lf {
namespace {

using namespace fetchwell;

// What a header section needs for its text, as the view measures it.
struct TMeasure : QHeaderView {
    static int Need(const QHeaderView* Header, int Section)
    {
        return (Header->*(&TMeasure::sectionSizeFromContents))(Section).width();
    }
};

const char* LongReason = "cannot create the file: Permission denied (Download aborted.)";

// Live transfers as aria2 lists them: gids g0, g1, ... all active.
QJsonArray Active(int N)
{
    QJsonArray List;
    for (int I = 0; I < N; ++I)
        List.append(QJsonObject {{QStringLiteral("gid"), QStringLiteral("g%1").arg(I)},
            {QStringLiteral("status"), QStringLiteral("active")},
            {QStringLiteral("totalLength"), QStringLiteral("100")},
            {QStringLiteral("completedLength"), QStringLiteral("10")},
            {QStringLiteral("downloadSpeed"), QStringLiteral("10")},
            {QStringLiteral("dir"), QStringLiteral("/dl")}});
    return List;
}

THistoryEntry Ended(const QString& Name, TTransferState State, qint64 Finished)
{
    THistoryEntry E;
    E.URL = QStringLiteral("http://h/") + Name;
    E.Folder = QStringLiteral("/dl");
    E.State = State;
    E.Reason = State == TTransferState::tsFailed ? QLatin1String(LongReason) : QLatin1String("");
    E.Finished = Finished;
    return E;
}

struct TWindow {
    test::TTempDir Dir;
    TTransfers Model;
    THistory History {QString::fromStdString(Dir.File("history.jsonl"))};
    TEngine Engine {TEngineSettings {}};
    TDownloads Downloads {Engine, Model, "/dl", [](const std::string&) { return true; }, &History};
    std::unique_ptr<TMainWindow> Window;
    explicit TWindow(int Live = 1)
    {
        History.Add(Ended(
            QStringLiteral("a-rather-long-name-for-a-file.tar.gz"), TTransferState::tsFailed, 1766397600123));
        Model.Update(Active(Live));
        Window = std::make_unique<TMainWindow>(Downloads);
        Window->show();
    }
    QSplitter* Split() const { return Window->findChild<QSplitter*>(QStringLiteral("sLists")); }
};

// A configuration folder of the test's own for the window's layout; never the user's.
struct TConfig {
    test::TTempDir Dir;
    TConfig()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(Dir.File("")));
    }
    ~TConfig()
    {
        QSettings::setPath(
            QSettings::IniFormat, QSettings::UserScope, qEnvironmentVariable("XDG_CONFIG_HOME"));
    }
};

// The user drags the split's handle by Dy pixels. The handle moves under the mouse, so
// each point is where the mouse is on the screen.
void DragSplit(QSplitter* Split, int Dy)
{
    QWidget* Handle = Split->handle(1);
    const QPoint Start = Handle->mapToGlobal(Handle->rect().center());
    QTest::mousePress(Handle, Qt::LeftButton, Qt::NoModifier, Handle->mapFromGlobal(Start));
    for (const int Step : {Dy / 2, Dy})
        QTest::mouseMove(Handle, Handle->mapFromGlobal(Start + QPoint(0, Step)));
    QTest::mouseRelease(Handle, Qt::LeftButton, Qt::NoModifier, Handle->mapFromGlobal(Start + QPoint(0, Dy)));
}

// Puts the application's look back however the test ends.
struct TLook {
    QString Style = QApplication::style()->name();
    QPalette Palette = QApplication::palette();
    QFont Font = QApplication::font();
    ~TLook()
    {
        QApplication::setStyle(QStyleFactory::create(Style));
        QApplication::setPalette(Palette);
        QApplication::setFont(Font);
    }
};

QPalette Dark()
{
    QPalette P;
    const QColor Base(0x2b, 0x2b, 0x2b), Text(0xe8, 0xe8, 0xe8);
    P.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    P.setColor(QPalette::WindowText, Text);
    P.setColor(QPalette::Base, Base);
    P.setColor(QPalette::AlternateBase, QColor(0x32, 0x32, 0x32));
    P.setColor(QPalette::Text, Text);
    P.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    P.setColor(QPalette::ButtonText, Text);
    P.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    P.setColor(QPalette::HighlightedText, Qt::white);
    return P;
}

TEST(ManagerWindow, HeadersHoldTheirTextInEveryStyleAndTheReasonIsWhole)
{
    const TLook Look;
    TWindow W;
    QTableView* Views[] = {W.Window->View(), W.Window->HistoryView()};
    ASSERT_NE(Views[1], nullptr);
    int Looks = 0;
    for (const QString& Style : QStyleFactory::keys())
        for (const bool DarkPalette : {false, true})
            for (const int Points : {9, 16}) {
                SCOPED_TRACE(
                    Style.toStdString() + (DarkPalette ? " dark " : " ") + std::to_string(Points) + "pt");
                // Changed under the open window, as a desktop's settings change.
                QApplication::setStyle(QStyleFactory::create(Style));
                QApplication::setPalette(DarkPalette ? Dark() : QApplication::style()->standardPalette());
                QFont F = Look.Font;
                F.setPointSize(Points);
                QApplication::setFont(F);
                QCoreApplication::processEvents();
                for (QTableView* View : Views) {
                    const QHeaderView* H = View->horizontalHeader();
                    for (int C = 0; C < H->count(); ++C)
                        EXPECT_GE(H->sectionSize(C), TMeasure::Need(H, C))
                            << View->objectName().toStdString() << " "
                            << H->model()->headerData(C, Qt::Horizontal).toString().toStdString();
                }
                ++Looks;
            }
    EXPECT_GE(Looks, 4) << "at least two styles";

    // The whole reason: in the tooltip as it is, and room for it in the list.
    QApplication::setStyle(QStyleFactory::create(Look.Style));
    QApplication::setFont(Look.Font);
    QCoreApplication::processEvents();
    const QString Whole = QStringLiteral("Failed: ") + QLatin1String(LongReason);
    const QModelIndex State = W.History.index(0, THistory::hcState);
    EXPECT_EQ(State.data(Qt::ToolTipRole).toString(), Whole);
    EXPECT_EQ(State.data().toString(), Whole);
    EXPECT_GE(Views[1]->columnWidth(THistory::hcState), Views[1]->fontMetrics().horizontalAdvance(Whole))
        << "at the window's first size";
}

TEST(ManagerWindow, SizeColumnsAndSplitAreKeptBetweenRuns)
{
    const TConfig Config;
    QSize Size;
    int Name = 0, Ended = 0;
    QList<int> Split;
    {
        TWindow W;
        W.Window->resize(760, 480);
        W.Window->View()->setColumnWidth(TTransfers::tcName, 321);
        W.Window->HistoryView()->setColumnWidth(THistory::hcFinished, 222);
        QSplitter* S = W.Split();
        ASSERT_NE(S, nullptr);
        QCoreApplication::processEvents();
        const int Before = S->sizes().at(0);
        DragSplit(S, 60);
        QCoreApplication::processEvents();
        ASSERT_EQ(S->sizes().at(0), Before + 60);
        Size = W.Window->size();
        Name = W.Window->View()->columnWidth(TTransfers::tcName);
        Ended = W.Window->HistoryView()->columnWidth(THistory::hcFinished);
        Split = S->sizes();
        W.Window->close();
    }
    EXPECT_TRUE(std::filesystem::exists(Config.Dir.File("fetchwell/window.ini")));
    TWindow Again;
    QCoreApplication::processEvents();
    EXPECT_EQ(Again.Window->size(), Size);
    EXPECT_EQ(Again.Window->View()->columnWidth(TTransfers::tcName), Name);
    EXPECT_EQ(Again.Window->HistoryView()->columnWidth(THistory::hcFinished), Ended);
    EXPECT_EQ(Again.Split()->sizes(), Split);
    Again.Model.Update(Active(8));
    QCoreApplication::processEvents();
    EXPECT_EQ(Again.Split()->sizes(), Split) << "the user's split holds when transfers come";
    Again.Window->close();
}

TEST(ManagerWindow, TheSplitGivesTheHistoryTheRoomTheTransfersDoNotNeed)
{
    const TConfig Config;
    TWindow W(0);
    QSplitter* S = W.Split();
    QTableView* Live = W.Window->View();
    QCoreApplication::processEvents();
    const int Row = Live->verticalHeader()->defaultSectionSize(), Header = Live->horizontalHeader()->height();
    auto Sizes = [&] {
        QCoreApplication::processEvents();
        return S->sizes();
    };
    // Shows all of its rows: the last one ends inside the list.
    auto AllRowsShow = [&] {
        const int N = W.Model.rowCount();
        return Live->visualRect(W.Model.index(N - 1, 0)).bottom() < Live->viewport()->height();
    };
    QList<int> Empty = Sizes();
    EXPECT_GE(Empty[0], Header + 2 * Row) << "a couple of empty rows";
    EXPECT_LT(Empty[0], Header + 4 * Row);
    EXPECT_GT(Empty[1], 3 * Empty[0]) << "most of the height is the history's";

    W.Model.Update(Active(5));
    const QList<int> Five = Sizes();
    EXPECT_TRUE(AllRowsShow()) << Five[0];
    EXPECT_GT(Five[1], Five[0]);
    W.Model.Update(Active(40));
    const QList<int> Many = Sizes();
    EXPECT_GT(Many[0], Many[1]) << "the transfers have the room when they need it";
    EXPECT_LE(Many[0], (Many[0] + Many[1]) * 3 / 5 + 1) << "but some stays for the history";
    W.Model.Update({});
    EXPECT_EQ(Sizes(), Empty) << "and give it back when they end";

    // A taller window: the height it gains is the history's.
    W.Window->resize(W.Window->width(), W.Window->height() + 200);
    const QList<int> Taller = Sizes();
    EXPECT_EQ(Taller[0], Empty[0]);
    EXPECT_EQ(Taller[1], Empty[1] + 200);
}

TEST(ManagerWindow, TheHistoryShowsTheNewestFirstAndFindsItsFailures)
{
    TWindow W(0);
    // Old failures under a pile of newer successes, as after a long run.
    THistory& H = W.History;
    const qint64 Day = 1766397600123;
    H.Add(Ended(QStringLiteral("old-failure.iso"), TTransferState::tsFailed, Day + 1000));
    for (int I = 0; I < 40; ++I)
        H.Add(Ended(QStringLiteral("file-%1.bin").arg(I), TTransferState::tsComplete, Day + 2000 + I));
    H.Add(Ended(QStringLiteral("removed.bin"), TTransferState::tsRemoved, Day + 5000));
    QTableView* View = W.Window->HistoryView();
    const auto* Caption = W.Window->findChild<QLabel*>(QStringLiteral("lHistory"));
    ASSERT_NE(Caption, nullptr);
    QCoreApplication::processEvents();
    // What the view shows at its top, by position and not by model row.
    auto TopName = [&] {
        return View->indexAt(QPoint(4, 2)).siblingAtColumn(THistory::hcName).data().toString().toStdString();
    };
    EXPECT_EQ(TopName(), "removed.bin");
    EXPECT_EQ(Caption->text().toStdString(), "&History (43, 2 failed)");

    H.Add(Ended(QStringLiteral("new-failure.iso"), TTransferState::tsFailed, Day + 9000));
    QCoreApplication::processEvents();
    EXPECT_EQ(TopName(), "new-failure.iso") << "an entry added while the window is open goes on top";
    EXPECT_EQ(Caption->text().toStdString(), "&History (44, 3 failed)");

    // Select failed, from the History menu's shortcut: the failures, the oldest far below.
    const auto* Menu = W.Window->findChild<QMenu*>(QStringLiteral("mHistory"));
    ASSERT_NE(Menu, nullptr);
    EXPECT_TRUE(Menu->actions().contains(W.Window->aSelectFailed));
    W.Window->View()->setFocus();
    W.Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(W.Window.get()));
    QTest::keyClick(W.Window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    std::vector<std::string> Selected;
    for (const QModelIndex& I : View->selectionModel()->selectedRows(THistory::hcName))
        Selected.push_back(I.data().toString().toStdString());
    std::sort(Selected.begin(), Selected.end());
    EXPECT_EQ(Selected,
        (std::vector<std::string> {
            "a-rather-long-name-for-a-file.tar.gz", "new-failure.iso", "old-failure.iso"}));
    EXPECT_TRUE(View->hasFocus()) << "the history's commands act on them";
    EXPECT_EQ(View->currentIndex().row(), 0);

    // Delete takes them out; nothing failed is left to select.
    QTest::keyClick(View, Qt::Key_Delete);
    EXPECT_EQ(H.size(), 41);
    EXPECT_EQ(H.FailedCount(), 0);
    EXPECT_EQ(Caption->text().toStdString(), "&History (41)");
    EXPECT_FALSE(W.Window->aSelectFailed->isEnabled());
}

} // namespace
} // namespace lf
