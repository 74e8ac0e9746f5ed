// The manager's list of transfers: the model fed with aria2's status objects, and
// the window's commands driven for real against aria2 and the loopback server.
#include "Transfers.h"
#include "DownloadFixture.h"
#include "Downloads.h"
#include "Engine.h"
#include "MainWindow.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lf {
namespace {

using namespace fetchwell;

QJsonObject Status(
    const char* Gid, const char* State, qint64 Done, qint64 Total, qint64 Speed = 0, const char* Reason = "")
{
    return QJsonObject {{QStringLiteral("gid"), QLatin1String(Gid)},
        {QStringLiteral("status"), QLatin1String(State)},
        {QStringLiteral("completedLength"), QString::number(Done)},
        {QStringLiteral("totalLength"), QString::number(Total)},
        {QStringLiteral("downloadSpeed"), QString::number(Speed)},
        {QStringLiteral("dir"), QStringLiteral("/dl")}, {QStringLiteral("errorCode"), QStringLiteral("3")},
        {QStringLiteral("errorMessage"), QLatin1String(Reason)},
        {QStringLiteral("files"),
            QJsonArray {
                QJsonObject {{QStringLiteral("path"),
                                 QStringLiteral("/dl/") + QLatin1String(Gid) + QStringLiteral(".bin")},
                    {QStringLiteral("uris"),
                        QJsonArray {QJsonObject {
                            {QStringLiteral("uri"), QStringLiteral("http://h/") + QLatin1String(Gid)}}}}}}}};
}

TEST(Transfers, FollowAria2sListsAndTellEachChangeOfStateOnce)
{
    TTransfers Model;
    QAbstractItemModelTester Tester(&Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<std::string> Changes;
    QObject::connect(&Model, &TTransfers::StateChanged, &Model,
        [&](const TTransfer& T) { Changes.push_back(T.Gid.toStdString() + " " + StateName(T.State)); });
    Model.Add(QStringLiteral("a"), QStringLiteral("http://h/a"), QStringLiteral("/dl"),
        QStringLiteral("/dl/a.bin"));
    // A list asked for before aria2 took "a" does not drop it.
    Model.Update({Status("b", "waiting", 0, 0)});
    ASSERT_EQ(Model.rowCount(), 2);
    Model.Update({Status("a", "active", 1536, 3 * 1048576, 1048576), Status("b", "waiting", 0, 0)});
    Model.Update({Status("a", "active", 1048576, 3 * 1048576, 1048576),
        Status("b", "error", 0, 0, 0, "Resource not found")});
    auto Text = [&](int Row, int Column) { return Model.index(Row, Column).data().toString().toStdString(); };
    EXPECT_EQ(Text(0, TTransfers::tcName), "a.bin");
    EXPECT_EQ(Text(0, TTransfers::tcFolder), "/dl");
    EXPECT_EQ(Text(0, TTransfers::tcSize), "3.0 MiB");
    EXPECT_EQ(Text(0, TTransfers::tcProgress), "33%");
    EXPECT_EQ(Model.index(0, TTransfers::tcProgress).data(TTransfers::ProgressRole).toInt(), 333);
    EXPECT_EQ(Text(0, TTransfers::tcSpeed), "1.0 MiB/s");
    EXPECT_EQ(Text(0, TTransfers::tcTimeLeft), "0:02");
    EXPECT_EQ(Text(0, TTransfers::tcState), "Active");
    EXPECT_EQ(Text(1, TTransfers::tcState), "Failed: Resource not found");
    EXPECT_EQ(Text(1, TTransfers::tcSize), "") << "size not known";
    EXPECT_EQ(Model.index(1, TTransfers::tcProgress).data(TTransfers::ProgressRole).toInt(), -1);
    // "b"'s result was removed: its row goes; "a" goes on.
    Model.Update({Status("a", "paused", 1048576, 3 * 1048576)});
    ASSERT_EQ(Model.rowCount(), 1);
    EXPECT_EQ(Text(0, TTransfers::tcSpeed), "") << "no speed unless active";
    EXPECT_EQ(
        Changes, (std::vector<std::string> {"a waiting", "b waiting", "a active", "b failed", "a paused"}));

    // aria2 ended and was started again: what its session brought back goes on, what
    // it did not is failed with the reason; when it is given up, all that is unfinished.
    Model.Update({Status("a", "active", 1048576, 3 * 1048576), Status("c", "active", 1, 2),
        Status("d", "complete", 2, 2)});
    // Taken by the old aria2 a moment before it ended, and never listed.
    Model.Add(QStringLiteral("e"), QStringLiteral("http://h/e"), QStringLiteral("/dl"), QString());
    Changes.clear();
    Model.EngineLost(QStringLiteral("aria2 was stopped by a signal"), true);
    EXPECT_TRUE(Changes.empty()) << "nothing is known before the new aria2 lists";
    Model.Update({Status("a", "waiting", 1048576, 3 * 1048576)});
    ASSERT_NE(Model.Find(QStringLiteral("c")), nullptr);
    EXPECT_EQ(Model.Find(QStringLiteral("c"))->Reason.toStdString(),
        "aria2 was stopped by a signal, and its session did not bring this download back");
    EXPECT_EQ(Model.Find(QStringLiteral("d")), nullptr) << "a result the new aria2 does not hold goes";
    Model.Update({Status("a", "active", 1048577, 3 * 1048576)});
    Model.EngineLost(QStringLiteral("given up"), false);
    EXPECT_EQ(
        Changes, (std::vector<std::string> {"a waiting", "c failed", "e failed", "a active", "a failed"}));
    EXPECT_EQ(Model.Find(QStringLiteral("a"))->Reason.toStdString(), "given up");
    EXPECT_EQ(Text(0, TTransfers::tcSpeed), "");
    // A row taken into the history stays off the list while aria2 still lists it.
    Model.Drop(QStringLiteral("c"));
    Model.Update({Status("c", "error", 1, 2)});
    EXPECT_EQ(Model.Find(QStringLiteral("c")), nullptr);

    EXPECT_EQ(FormatDuration(3723).toStdString(), "1:02:03");
    EXPECT_EQ(FormatDuration(-1).toStdString(), "");
}

// One unit system for every size the manager shows: units of 1024 with their own
// labels, and a size just short of the next unit shown in that unit.
TEST(Transfers, SizesAreInUnitsOf1024)
{
    const struct {
        qint64 Bytes;
        const char* Text;
    } Cases[] = {{0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KiB"}, {1536, "1.5 KiB"}, {11070, "10.8 KiB"},
        {(1LL << 20) - 52, "1023.9 KiB"}, {(1LL << 20) - 51, "1.0 MiB"}, {(1LL << 20) - 1, "1.0 MiB"},
        {1LL << 20, "1.0 MiB"}, {3 * 1048576 + 104858, "3.1 MiB"}, {(1LL << 30) - 1, "1.0 GiB"},
        {1LL << 30, "1.0 GiB"}, {5LL << 30, "5.0 GiB"}, {3LL << 40, "3.0 TiB"}, {5000LL << 40, "5000.0 TiB"}};
    for (const auto& C : Cases)
        EXPECT_EQ(FormatBytes(C.Bytes).toStdString(), C.Text) << C.Bytes;
}

// The window on a real engine: what the user does reaches aria2, and what aria2
// does shows in the list.
TEST(TransfersWindow, PauseResumeRemoveAndOpenFolder)
{
    test::TTempDir Dir;
    test::TWebServer Server;
    ASSERT_TRUE(Server.Running());
    Server.Put("slow.bin", 1 << 20);
    Server.Put("fast.bin", 1000);
    TEngineSettings Settings;
    Settings.Aria2 = QStandardPaths::findExecutable(QStringLiteral("aria2c"));
    Settings.StateDir = QString::fromStdString(Dir.File("state"));
    Settings.DownloadDir = QString::fromStdString(Dir.File("dl"));
    Settings.SpeedLimit = QStringLiteral("100K");
    TTransfers Model;
    TEngine Engine(Settings);
    QObject::connect(&Engine, &TEngine::Status, &Model, &TTransfers::Update);
    TDownloads Downloads(Engine, Model, Dir.File("dl"), [](const std::string&) { return true; });
    TMainWindow Window(Downloads);
    Window.show();
    Engine.Start();
    std::vector<std::string> Answers;
    for (const char* Name : {"slow.bin", "fast.bin"})
        Downloads.Take(Server.URL(Name), Name, [&](const std::string& A) { Answers.push_back(A); });
    ASSERT_TRUE(test::WaitFor([&] { return Answers.size() == 2; }, 10000));
    EXPECT_EQ(Answers, (std::vector<std::string> {"", ""}));
    auto State
        = [&](int Row) { return Model.rowCount() > Row ? Model.At(Row).State : TTransferState::tsRemoved; };
    ASSERT_TRUE(test::WaitFor(
        [&] { return State(0) == TTransferState::tsActive && State(1) == TTransferState::tsComplete; },
        10000));
    // The current row first: moving it selects as the keyboard's modifiers say.
    auto Select = [&](int Row) {
        Window.View()->setCurrentIndex(Model.index(Row, 0));
        Window.View()->selectionModel()->select(
            Model.index(Row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    Select(0);
    EXPECT_TRUE(Window.aPause->isEnabled());
    EXPECT_FALSE(Window.aResume->isEnabled());
    Window.aPause->trigger();
    ASSERT_TRUE(test::WaitFor([&] { return State(0) == TTransferState::tsPaused; }, 5000));
    EXPECT_TRUE(Window.aResume->isEnabled());
    EXPECT_FALSE(Window.aPause->isEnabled());
    Window.aResume->trigger();
    ASSERT_TRUE(test::WaitFor([&] { return State(0) == TTransferState::tsActive; }, 5000));
    EXPECT_EQ(Window.findChild<QLabel*>(QStringLiteral("lBanner"))->isVisible(), false);

    QString Opened;
    const auto Old = TMainWindow::SetOpenFolderHandler([&](const QString& F) { Opened = F; });
    Select(1);
    Window.aOpenFolder->trigger();
    TMainWindow::SetOpenFolderHandler(Old);
    EXPECT_EQ(Opened.toStdString(), Dir.File("dl"));

    // Both go from the list, the running one stopped first; their files stay.
    Window.View()->selectAll();
    Window.aRemove->trigger();
    ASSERT_TRUE(test::WaitFor([&] { return Model.rowCount() == 0; }, 5000));
    EXPECT_TRUE(std::filesystem::exists(Dir.File("dl/fast.bin")));
    EXPECT_FALSE(Window.aRemove->isEnabled());
}

} // namespace
} // namespace lf
