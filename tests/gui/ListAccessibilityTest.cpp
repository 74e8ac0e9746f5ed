// The list as a screen reader reads it while rows go: the cells it was given for rows
// that are gone are withdrawn, so that none of them is asked for and found invalid.
// The offscreen platform has no accessibility bus: this is the table's side of it.
#include "host/Send.h"
#include "main/main.h"

#include <QAccessible>
#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lf {
namespace {

std::vector<QString> Warnings;

void RecordWarnings(QtMsgType Type, const QMessageLogContext&, const QString& Message)
{
    if (Type != QtDebugMsg && Type != QtInfoMsg)
        Warnings.push_back(Message);
}

// Every cell's text, row by row, and the ids under which the cells were handed out.
std::vector<std::string> ReadCells(QAccessibleTableInterface* Table, std::vector<QAccessible::Id>& Ids)
{
    std::vector<std::string> Texts;
    for (int R = 0; R < Table->rowCount(); ++R)
        for (int C = 0; C < Table->columnCount(); ++C) {
            QAccessibleInterface* Cell = Table->cellAt(R, C);
            if (!Cell)
                return Texts;
            Texts.push_back(Cell->text(QAccessible::Name).toStdString());
            Ids.push_back(QAccessible::uniqueId(Cell));
        }
    return Texts;
}

// What of the cells handed out earlier can still be reached by its id but is invalid.
int InvalidStillReachable(const std::vector<QAccessible::Id>& Ids)
{
    int N = 0;
    for (QAccessible::Id Id : Ids)
        if (QAccessibleInterface* I = QAccessible::accessibleInterface(Id); I && !I->isValid())
            ++N;
    return N;
}

TEST(ListAccessibility, RowsThatGoAreWithdrawnFromTheScreenReader)
{
    const auto OldSend
        = SetSendDialogFunction([](const std::string&, const std::string&, bool&) { return 5; });
    TFetchwellAddonForm Main;
    for (const char* URL : {"http://a/1.html", "http://b/2.html", "http://c/3.html", "http://d/4.html"})
        Main.AddURL(URL);
    Main.show();
    QAccessibleTableInterface* Table = QAccessible::queryAccessibleInterface(Main.ListView)->tableInterface();
    ASSERT_NE(Table, nullptr);
    const QtMessageHandler OldHandler = qInstallMessageHandler(RecordWarnings);
    std::vector<QAccessible::Id> Ids;
    // Host, directory, file name and the link's text (none for a row added by hand).
    EXPECT_EQ(ReadCells(Table, Ids).size(), 16u);

    // The last two rows go with the Del key.
    Main.URLs().SelectOnly(2, 3);
    Main.ListView->setFocus();
    QTest::keyClick(Main.ListView, Qt::Key_Delete);
    EXPECT_EQ(Table->rowCount(), 2);
    EXPECT_EQ(InvalidStillReachable(Ids), 0);
    std::vector<QAccessible::Id> After;
    EXPECT_EQ(ReadCells(Table, After),
        (std::vector<std::string> {"http://a", "/", "1.html", "", "http://b", "/", "2.html", ""}));

    // All of them go with Clear list.
    Main.findChild<QAction*>(QStringLiteral("Clearlist1"))->trigger();
    EXPECT_EQ(Table->rowCount(), 0);
    EXPECT_EQ(InvalidStillReachable(After), 0);
    EXPECT_TRUE(ReadCells(Table, After).empty());

    qInstallMessageHandler(OldHandler);
    SetSendDialogFunction(OldSend);
    EXPECT_EQ(Warnings, std::vector<QString> {});
}

} // namespace
} // namespace lf
