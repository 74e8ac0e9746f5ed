// What a screen reader and a keyboard user get of the manager's window: every
// control named, the transfers readable cell by cell, every command on a key.
#include "Downloads.h"
#include "Engine.h"
#include "History.h"
#include "MainWindow.h"
#include "Transfers.h"

#include <QAccessible>
#include <QAction>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "../support/AccessibleWalk.h"
#include "../support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lf {
namespace {

using namespace fetchwell;

QJsonObject Status(const char* Gid, const char* State, qint64 Done, qint64 Total)
{
    return QJsonObject {{QStringLiteral("gid"), QLatin1String(Gid)},
        {QStringLiteral("status"), QLatin1String(State)},
        {QStringLiteral("completedLength"), QString::number(Done)},
        {QStringLiteral("totalLength"), QString::number(Total)},
        {QStringLiteral("downloadSpeed"), QStringLiteral("2048")},
        {QStringLiteral("dir"), QStringLiteral("/dl")},
        {QStringLiteral("files"),
            QJsonArray {QJsonObject {{QStringLiteral("path"),
                QStringLiteral("/dl/") + QLatin1String(Gid) + QStringLiteral(".iso")}}}}};
}

// The window over two transfers, one running and one paused, on an engine that is
// never started: no aria2 is needed, and a command reaches nothing.
struct TWindowFixture {
    test::TTempDir Dir;
    TTransfers Model;
    THistory History {QString::fromStdString(Dir.File("history.jsonl"))};
    TEngine Engine {TEngineSettings {}};
    TDownloads Downloads {Engine, Model, "/dl", [](const std::string&) { return true; }, &History};
    TMainWindow Window {Downloads};
    TWindowFixture()
    {
        Model.Update({Status("disc", "active", 420, 1000), Status("tools", "paused", 0, 3000)});
        THistoryEntry Past;
        Past.URL = QStringLiteral("http://h/old.iso");
        Past.File = QStringLiteral("/dl/old.iso");
        Past.Folder = QStringLiteral("/dl");
        Past.Size = 4096;
        History.Add(Past);
        Window.show();
    }
};

using test::TWalk;
using test::Walk;

TEST(ManagerAccessibility, EveryControlHasANameAndTheCellsReadAsShown)
{
    TWindowFixture F;
    const TWalk W = Walk(QAccessible::queryAccessibleInterface(&F.Window));
    EXPECT_EQ(W.Unnamed, std::vector<std::string> {});
    auto Named = [&](const char* Name) { return std::count(W.Names.begin(), W.Names.end(), Name) > 0; };
    // The toolbar's four buttons, the menu, and the status bar as it is read: no
    // dots, no arrow.
    for (const char* Name : {"Pause", "Resume", "Remove", "Open folder", "Transfers", "History",
             "aria2 is not running, 1 active, 1 paused", "Downloading at 2.0 KiB/s"})
        EXPECT_TRUE(Named(Name)) << Name;
    EXPECT_GE(W.Controls, 6);
    ASSERT_EQ(W.Tables.size(), 2u) << "the live transfers and the history";
    QAccessibleTableInterface* Table = W.Tables[0]->tableInterface();
    ASSERT_NE(Table, nullptr);
    ASSERT_EQ(Table->rowCount(), 2);
    ASSERT_EQ(Table->columnCount(), TTransfers::tcCount);
    auto Cell = [&](int Row, int Column) {
        QAccessibleInterface* C = Table->cellAt(Row, Column);
        return C ? C->text(QAccessible::Name).toStdString() : std::string("<no cell>");
    };
    EXPECT_EQ(Cell(0, TTransfers::tcName), "disc.iso");
    EXPECT_EQ(Cell(1, TTransfers::tcName), "tools.iso");
    // The bar is painted; what is read is the percentage.
    EXPECT_EQ(Cell(0, TTransfers::tcProgress), "42%");
    EXPECT_EQ(Cell(1, TTransfers::tcProgress), "0%");
    EXPECT_EQ(Cell(1, TTransfers::tcState), "Paused");
    QAccessibleTableInterface* Past = W.Tables[1]->tableInterface();
    ASSERT_NE(Past, nullptr);
    ASSERT_EQ(Past->rowCount(), 1);
    QAccessibleInterface* PastName = Past->cellAt(0, THistory::hcName);
    ASSERT_NE(PastName, nullptr);
    EXPECT_EQ(PastName->text(QAccessible::Name).toStdString(), "old.iso");
}

TEST(ManagerAccessibility, EveryCommandIsOnAKeyAndInTheMenu)
{
    TWindowFixture F;
    QTableView* View = F.Window.View();
    EXPECT_EQ(F.Window.focusWidget(), View) << "the list takes the focus first";
    F.Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&F.Window));

    // Every command in the menu, each with a mnemonic of its own.
    QMenu* Menu = F.Window.findChild<QMenu*>(QStringLiteral("mTransfers"));
    ASSERT_NE(Menu, nullptr);
    EXPECT_TRUE(Menu->title().contains(QLatin1Char('&')));
    std::vector<QChar> Mnemonics;
    for (QAction* A : Menu->actions()) {
        if (A->isSeparator())
            continue;
        const int At = A->text().indexOf(QLatin1Char('&'));
        ASSERT_GE(At, 0) << A->text().toStdString();
        Mnemonics.push_back(A->text().at(At + 1).toLower());
    }
    for (QAction* A : {F.Window.aPause, F.Window.aResume, F.Window.aRemove, F.Window.aOpenFolder})
        EXPECT_TRUE(Menu->actions().contains(A)) << A->text().toStdString();
    std::sort(Mnemonics.begin(), Mnemonics.end());
    EXPECT_EQ(std::adjacent_find(Mnemonics.begin(), Mnemonics.end()), Mnemonics.end());

    // And on a key, pressed in the list: the commands of the row it is on.
    auto Select = [&](int Row) {
        View->setCurrentIndex(F.Model.index(Row, 0));
        View->selectionModel()->select(
            F.Model.index(Row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    struct TCase {
        int Row;
        QAction* Action;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
    };
    const TCase Cases[] = {{0, F.Window.aPause, Qt::Key_P, Qt::ControlModifier},
        {1, F.Window.aResume, Qt::Key_R, Qt::ControlModifier},
        {0, F.Window.aOpenFolder, Qt::Key_O, Qt::ControlModifier},
        {1, F.Window.aRemove, Qt::Key_Delete, Qt::NoModifier}};
    QString Opened;
    const auto Old = TMainWindow::SetOpenFolderHandler([&](const QString& Folder) { Opened += Folder; });
    for (const TCase& C : Cases) {
        Select(C.Row);
        QSignalSpy Triggered(C.Action, &QAction::triggered);
        QTest::keyClick(View, C.Key, C.Modifiers);
        EXPECT_EQ(Triggered.count(), 1) << C.Action->text().toStdString();
    }
    // Enter on a row opens its folder, as a double click does.
    QTest::keyClick(View, Qt::Key_Return);
    TMainWindow::SetOpenFolderHandler(Old);
    EXPECT_EQ(Opened.toStdString(), "/dl/dl");

    QTest::keyClick(View, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(F.Window.isVisible()) << "Ctrl+Q closes the window";
}

} // namespace
} // namespace lf
