// The history of ended transfers: its file's lines, what survives a crash in the
// middle of one, and the window's history list over a real engine across a restart
// of the manager's parts.
#include "History.h"
#include "DownloadFixture.h"
#include "Downloads.h"
#include "Engine.h"
#include "HostFixture.h"
#include "MainWindow.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QItemSelectionModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

#include <memory>
#include <string>
#include <vector>

namespace lf {
namespace {

using namespace fetchwell;

THistoryEntry Entry(const char* URL, TTransferState State, const char* Reason = "")
{
    THistoryEntry E;
    E.URL = QString::fromUtf8(URL);
    E.File = QStringLiteral("/dl/") + QUrl(E.URL).fileName();
    E.Folder = QStringLiteral("/dl");
    E.Size = 12345;
    E.State = State;
    E.Reason = QString::fromUtf8(Reason);
    E.Added = 1766397600123; // 2025-12-22T10:00:00.123Z
    E.Finished = E.Added + 61000;
    return E;
}

TEST(HistoryFile, OneEntryALineAndWhatACrashLeavesIsSkipped)
{
    // Round trip, line breaks, quotes and other scripts included.
    const THistoryEntry Cases[] = {Entry("http://h/a.zip", TTransferState::tsComplete),
        Entry("ftp://h/\xc3\xa4 \"b\".iso", TTransferState::tsFailed, "Resource not found\nsecond line"),
        Entry("https://h/c", TTransferState::tsRemoved)};
    for (const THistoryEntry& E : Cases) {
        const QByteArray Line = HistoryLine(E);
        SCOPED_TRACE(Line.toStdString());
        EXPECT_FALSE(Line.contains('\n'));
        const std::optional<THistoryEntry> Back = ParseHistoryLine(Line);
        ASSERT_TRUE(Back);
        EXPECT_EQ(Back->URL, E.URL);
        EXPECT_EQ(Back->File, E.File);
        EXPECT_EQ(Back->Folder, E.Folder);
        EXPECT_EQ(Back->Size, E.Size);
        EXPECT_EQ(Back->State, E.State);
        EXPECT_EQ(Back->Reason, E.Reason);
        EXPECT_EQ(Back->Added, E.Added);
        EXPECT_EQ(Back->Finished, E.Finished);
    }
    EXPECT_NE(HistoryLine(Cases[0]).indexOf("\"finished\":\"2025-12-22T10:01:01.123Z\""), -1)
        << HistoryLine(Cases[0]).toStdString();
    for (const char* Bad :
        {"", "{", "[]", "{\"state\":\"complete\"}", "{\"url\":\"http://h/a\",\"state\":\"active\"}",
            "{\"url\":\"http://h/a\",\"state\":\"complete\",\"finished\":\"2025-1"})
        EXPECT_FALSE(ParseHistoryLine(QByteArray(Bad))) << Bad;

    // A file whose last line a crash cut short: the entries before it are read, the
    // next entry takes the stump's place, and nothing else is lost.
    test::TTempDir Dir;
    const std::string File = Dir.File("state/history.jsonl");
    std::filesystem::create_directories(Dir.File("state"));
    const std::string Good = HistoryLine(Cases[0]).toStdString() + "\n";
    test::WriteFile(File, Good + "not json\n\n" + Good.substr(0, 30));
    {
        THistory H(QString::fromStdString(File));
        QAbstractItemModelTester Tester(&H, QAbstractItemModelTester::FailureReportingMode::Fatal);
        ASSERT_TRUE(H.Load());
        EXPECT_EQ(H.size(), 1);
        EXPECT_EQ(H.Skipped(), 2);
        ASSERT_TRUE(H.Add(Cases[1]));
        EXPECT_EQ(H.At(0).URL, Cases[1].URL) << "the newest on top";
    }
    THistory Again(QString::fromStdString(File));
    ASSERT_TRUE(Again.Load());
    EXPECT_EQ(Again.size(), 2);
    EXPECT_EQ(Again.Skipped(), 1) << "the stump is gone";
    EXPECT_EQ(test::ReadFile(File), Good + "not json\n\n" + HistoryLine(Cases[1]).toStdString() + "\n");
    EXPECT_EQ(Again.index(0, THistory::hcState).data().toString().toStdString(),
        "Failed: Resource not found second line");
    EXPECT_EQ(Again.index(0, THistory::hcState).data(Qt::ToolTipRole).toString().toStdString(),
        "Failed: Resource not found\nsecond line");
    EXPECT_EQ(Again.index(1, THistory::hcName).data().toString().toStdString(), "a.zip");
    EXPECT_EQ(Again.index(1, THistory::hcSize).data().toString().toStdString(), "12.1 KiB");

    // Taking an entry out keeps the line that is not one.
    ASSERT_TRUE(Again.Remove({1}));
    EXPECT_EQ(test::ReadFile(File), "not json\n" + HistoryLine(Cases[1]).toStdString() + "\n");
    ASSERT_TRUE(Again.Clear());
    EXPECT_EQ(test::ReadFile(File), "");

    // A folder where the file should be: an error with the reason, never a crash.
    std::filesystem::create_directories(Dir.File("blocked/history.jsonl"));
    THistory Blocked(QString::fromStdString(Dir.File("blocked/history.jsonl")));
    QString Error;
    EXPECT_FALSE(Blocked.Load(&Error));
    EXPECT_FALSE(Blocked.Add(Cases[0], &Error));
    EXPECT_NE(Error.indexOf(QStringLiteral("cannot write the history")), -1) << Error.toStdString();
    EXPECT_EQ(Blocked.size(), 1) << "shown all the same";
    EXPECT_FALSE(Blocked.Clear(&Error)) << "what could not be read is not written over";
    EXPECT_NE(Error.indexOf(QStringLiteral("could not be read at start")), -1) << Error.toStdString();
    EXPECT_TRUE(std::filesystem::is_directory(Dir.File("blocked/history.jsonl")));
}

// The manager's parts, as main puts them together, on a state folder of their own.
struct TManagerParts {
    TTransfers Model;
    THistory History;
    TEngine Engine;
    TDownloads Downloads;
    TMainWindow Window;

    static TEngineSettings Settings(const test::TTempDir& Dir)
    {
        TEngineSettings S;
        S.Aria2 = QStandardPaths::findExecutable(QStringLiteral("aria2c"));
        S.StateDir = QString::fromStdString(Dir.File("state"));
        S.DownloadDir = QString::fromStdString(Dir.File("dl"));
        S.SpeedLimit = QStringLiteral("50K");
        return S;
    }
    explicit TManagerParts(const test::TTempDir& Dir)
        : History(QString::fromStdString(Dir.File("state/history.jsonl")))
        , Engine(Settings(Dir))
        , Downloads(
              Engine, Model, Dir.File("dl"), [](const std::string&) { return true; }, &History)
        , Window(Downloads)
    {
        EXPECT_TRUE(History.Load());
        QObject::connect(&Engine, &TEngine::Status, &Model, &TTransfers::Update);
        Window.show();
        Engine.Start();
    }
};

TEST(HistoryWindow, EndedTransfersMoveBelowAndStayAcrossARestart)
{
    test::TTempDir Dir;
    test::TWebServer Server;
    ASSERT_TRUE(Server.Running());
    Server.Put("done.bin", 5000);
    Server.Put("slow.bin", 1 << 20);
    const std::string Done = Server.URL("done.bin"), Missing = Server.URL("missing.bin"),
                      Slow = Server.URL("slow.bin");
    {
        TManagerParts M(Dir);
        std::vector<std::string> Answers;
        auto Take = [&](const std::string& URL) {
            M.Downloads.Take(URL, "", [&](const std::string& A) { Answers.push_back(A); });
        };
        // The small file ends before the missing one is asked for, so that the history's
        // order below is the order of ending and not a race between the two.
        Take(Done);
        ASSERT_TRUE(test::WaitFor([&] { return M.History.size() == 1; }, 20000));
        Take(Missing);
        Take(Slow);
        ASSERT_TRUE(test::WaitFor([&] { return Answers.size() == 3; }, 10000));
        EXPECT_EQ(Answers, (std::vector<std::string> {"", "", ""}));
        ASSERT_TRUE(test::WaitFor([&] { return M.History.size() == 2; }, 20000));
        ASSERT_TRUE(test::WaitFor([&] { return M.Model.rowCount() == 1; }, 5000))
            << "the ended left the list";
        ASSERT_EQ(M.Model.At(0).URL.toStdString(), Slow);
        // Removed while it runs: into the history too, and off aria2's list.
        M.Window.View()->selectAll();
        M.Window.aRemove->trigger();
        ASSERT_TRUE(test::WaitFor([&] { return M.History.size() == 3 && M.Model.rowCount() == 0; }, 10000));
        QTest::qWait(3 * TEngine::PollMs);
        EXPECT_EQ(M.Model.rowCount(), 0) << "aria2's results do not bring them back";
    }

    TManagerParts M(Dir);
    QTableView* View = M.Window.HistoryView();
    ASSERT_NE(View, nullptr);
    ASSERT_EQ(View->model()->rowCount(), 3);
    auto Cell = [&](int Row, int Column) {
        return View->model()->index(Row, Column).data().toString().toStdString();
    };
    const std::string Expected[][2]
        = {{"slow.bin", "Removed"}, {"missing.bin", "Failed: Resource not found"}, {"done.bin", "Complete"}};
    for (int Row = 0; Row < 3; ++Row) {
        EXPECT_EQ(Cell(Row, THistory::hcName), Expected[Row][0]);
        EXPECT_EQ(Cell(Row, THistory::hcState), Expected[Row][1]);
        EXPECT_FALSE(Cell(Row, THistory::hcFinished).empty());
    }
    EXPECT_EQ(Cell(2, THistory::hcSize), "4.9 KiB");
    EXPECT_EQ(M.History.At(2).Folder.toStdString(), Dir.File("dl"));
    EXPECT_EQ(M.Model.rowCount(), 0) << "nothing of it comes back to life";

    // Open folder, Remove from history, Clear history, on the rows of the history.
    auto Select = [&](int Row) {
        View->setFocus();
        View->setCurrentIndex(View->model()->index(Row, 0));
        View->selectionModel()->select(
            View->model()->index(Row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    QString Opened;
    const auto Old = TMainWindow::SetOpenFolderHandler([&](const QString& F) { Opened = F; });
    Select(2);
    M.Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&M.Window));
    View->setFocus();
    ASSERT_TRUE(M.Window.aOpenFolder->isEnabled());
    M.Window.aOpenFolder->trigger();
    TMainWindow::SetOpenFolderHandler(Old);
    EXPECT_EQ(Opened.toStdString(), Dir.File("dl"));
    Select(1);
    QTest::keyClick(View, Qt::Key_Delete);
    ASSERT_EQ(M.History.size(), 2);
    EXPECT_EQ(Cell(1, THistory::hcName), "done.bin");
    {
        THistory OnDisk(M.History.File());
        ASSERT_TRUE(OnDisk.Load());
        EXPECT_EQ(OnDisk.size(), 2) << "the file says so too";
    }
    std::vector<std::string> Asked;
    TMessageBoxHandler Before = SetMessageBoxHandler([&](const TMessageBox& Box) {
        Asked.push_back(Box.Text);
        return Asked.size() == 1 ? mrNo : mrYes;
    });
    M.Window.aClearHistory->trigger();
    EXPECT_EQ(M.History.size(), 2) << "No keeps it";
    M.Window.aClearHistory->trigger();
    SetMessageBoxHandler(std::move(Before));
    EXPECT_EQ(Asked.size(), 2u);
    EXPECT_EQ(Asked.at(0), "Clear the history of 2 transfers? The files stay.");
    EXPECT_EQ(M.History.size(), 0);
    EXPECT_FALSE(M.Window.aClearHistory->isEnabled());
    THistory Cleared(M.History.File());
    ASSERT_TRUE(Cleared.Load());
    EXPECT_EQ(Cleared.size(), 0);
}

} // namespace
} // namespace lf
