// The preferences: how the settings file holds them, and the dialog changing them on
// a running aria2, which is asked afterwards what it now uses.
#include "Preferences.h"
#include "DownloadFixture.h"
#include "Downloads.h"
#include "Engine.h"
#include "HostFixture.h"
#include "MainWindow.h"

#include "platform/IniFiles.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace lf {
namespace {

using namespace fetchwell;

TEST(PreferencesFile, ReadWithDefaultsAndBounds)
{
    // A bare number counts bytes and is rounded up to whole kilobytes, so 1500 gives 2. A K in
    // either case keeps the number and an M multiplies it by 1024, so 2M gives 2048. Text without
    // digits, with a minus sign, an inner blank or a fraction gives -1, which keeps a bad entry
    // apart from 0, no limit.
    const struct {
        const char* Text;
        int KB;
    } Limits[] = {{"", 0}, {"0", 0}, {"1500", 2}, {"600K", 600}, {"600k", 600}, {"2M", 2048}, {"K", -1},
        {"-5", -1}, {"5 K", -1}, {"12.5K", -1}};
    for (const auto& L : Limits)
        EXPECT_EQ(SpeedLimitKB(L.Text), L.KB) << L.Text;

    // One path serves all the cases: each pass of the loop writes its text there before reading it
    // back.
    test::TTempDir Dir;
    const std::string Ini = Dir.File("FETCHWELL.INI");
    // Each row is a whole settings file and what must come out of it. Numbers out of range go to
    // the nearer bound (0 downloads becomes 1, 99 connections becomes 16), while text that is no
    // number gives the default. The key in [Service] counts only when [Preferences] has none: with
    // 300K there and 0 here, the 0 wins.
    const struct {
        const char* Text;
        int Max, Limit, Connections;
        bool Notify;
    } Cases[] = {
        {"", 5, 0, 1, true}, // aria2's own defaults
        {"[Preferences]\r\nMaxDownloads=3\r\nSpeedLimit=1M\r\nConnections=8\r\nNotify=0\r\n", 3, 1024, 8,
            false},
        {"[preferences]\r\nmaxdownloads = \"7\"\r\n", 7, 0, 1, true},
        {"[Preferences]\r\nMaxDownloads=0\r\nConnections=99\r\n", 1, 0, 16, true}, // brought into range
        {"[Preferences]\r\nMaxDownloads=many\r\nSpeedLimit=fast\r\n", 5, 0, 1, true},
        {"[Service]\r\nSpeedLimit=300K\r\n", 5, 300, 1, true}, // the older key
        {"[Service]\r\nSpeedLimit=300K\r\n[Preferences]\r\nSpeedLimit=0\r\n", 5, 0, 1, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        test::WriteFile(Ini, C.Text);
        const TPreferences P = ReadPreferences(Ini, "/dl");
        // No case names a folder, so the one passed in must come back.
        EXPECT_EQ(P.LocalDir, "/dl");
        EXPECT_EQ(P.MaxDownloads, C.Max);
        EXPECT_EQ(P.SpeedLimitK, C.Limit);
        EXPECT_EQ(P.Connections, C.Connections);
        EXPECT_EQ(P.Notify, C.Notify);
    }
}

// aria2's global options, asked of the engine.
std::map<std::string, std::string> GlobalOptions(TEngine& Engine)
{
    // Turns the engine's asynchronous call into a plain one: the callback fills the locals it
    // holds by reference, and the wait below keeps them alive until it has run.
    std::map<std::string, std::string> Options;
    bool Done = false;
    Engine.Call(
        QStringLiteral("aria2.getGlobalOption"), {}, [&](const QJsonValue& Result, const QString& Error) {
            EXPECT_TRUE(Error.isEmpty()) << Error.toStdString();
            const QJsonObject O = Result.toObject();
            // The values are taken as JSON strings, numbers included, which is why the tests
            // compare with texts such as "5".
            for (auto It = O.begin(); It != O.end(); ++It)
                Options[It.key().toStdString()] = It.value().toString().toStdString();
            Done = true;
        });
    // An ASSERT would not compile here, since the function returns a value. After a failed wait
    // the map can be empty, and a caller's at() then throws.
    EXPECT_TRUE(test::WaitFor([&] { return Done; }, 10000));
    return Options;
}

// The program's parts wired together as for a real run. The members are built in the order
// declared, and it matters: Downloads takes the engine and the model, the window takes Downloads.
// Destruction runs the other way, so none outlives what it refers to.
struct TParts {
    TTransfers Model;
    TEngine Engine;
    TDownloads Downloads;
    TMainWindow Window;
    TParts(const test::TTempDir& Dir, const std::string& Ini, const TPreferences& Prefs)
        : Engine(Settings(Dir, Prefs))
        , Downloads(Engine, Model, Prefs.LocalDir, [](const std::string&) { return true; })
        , Window(Downloads)
    {
        // Connected before the engine starts, so that the model gets its first status as well.
        QObject::connect(&Engine, &TEngine::Status, &Model, &TTransfers::Update);
        Window.SetPreferences(Ini, Prefs);
        Window.show();
        Engine.Start();
    }
    // Static because the initializer list calls it while no member exists yet.
    static TEngineSettings Settings(const test::TTempDir& Dir, const TPreferences& Prefs)
    {
        TEngineSettings S;
        // The program is looked up on the PATH; the result is empty when there is none.
        S.Aria2 = QStandardPaths::findExecutable(QStringLiteral("aria2c"));
        S.StateDir = QString::fromStdString(Dir.File("state"));
        S.DownloadDir = QString::fromStdString(Prefs.LocalDir);
        S.SpeedLimit = QString::fromStdString(Prefs.SpeedLimit());
        S.MaxDownloads = Prefs.MaxDownloads;
        S.Connections = Prefs.Connections;
        return S;
    }
};

TEST(PreferencesDialog, EachSettingTakesEffectOnTheRunningEngineAndIsKept)
{
    test::TTempDir Dir;
    test::TWebServer Server;
    ASSERT_TRUE(Server.Running());
    Server.Put("named-by-server.bin", 3000);
    const std::string Ini = Dir.File("FETCHWELL.INI");
    // A comment, a foreign section and a folder: the first two must survive the saving, the third
    // must be replaced.
    const std::string Before
        = "; the user's own note\r\n[Service]\r\nRecord=/tmp/r.txt\r\n\r\n[Job defaults]\r\n"
          "LocalDir="
        + Dir.File("dl") + "\r\n";
    test::WriteFile(Ini, Before);
    TParts P(Dir, Ini, ReadPreferences(Ini, Dir.File("dl")));
    // Asked right after the start, without a wait for readiness; the ten seconds inside
    // GlobalOptions have to cover the start as well.
    const auto Start = GlobalOptions(P.Engine);
    EXPECT_EQ(Start.at("dir"), Dir.File("dl"));
    EXPECT_EQ(Start.at("max-concurrent-downloads"), "5");

    TPreferencesDialog* Dialog = P.Window.ShowPreferences();
    // Real mouse clicks follow, so the dialog must be on the screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog));
    EXPECT_EQ(Dialog->eFolder->text().toStdString(), Dir.File("dl"));
    EXPECT_EQ(Dialog->seSpeedLimit->text().toStdString(), "No limit");
    QPushButton* Ok = Dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);

    // Refused with a reason, the dialog staying open and nothing written.
    std::vector<std::string> Boxes;
    // The handler stands in for the modal box, which would otherwise wait for a user. It keeps the
    // text and answers OK.
    TMessageBoxHandler Old = SetMessageBoxHandler([&](const TMessageBox& B) {
        Boxes.push_back(B.Text);
        return mrOk;
    });
    Dialog->eFolder->setText(QStringLiteral("relative/dl"));
    QTest::mouseClick(Ok, Qt::LeftButton);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "The download folder must be a full path, beginning with \"/\".");
    EXPECT_TRUE(Dialog->isVisible());
    // Compared as a whole, so even a rewrite with the same values in another layout would show.
    EXPECT_EQ(test::ReadFile(Ini), Before);

    // Neither "elsewhere" nor "new" exists yet, so two levels have to be made.
    const std::string NewDir = Dir.File("elsewhere/new");
    Dialog->eFolder->setText(QString::fromStdString(NewDir));
    Dialog->seMaxDownloads->setValue(2);
    Dialog->seSpeedLimit->setValue(300);
    Dialog->seConnections->setValue(4);
    Dialog->cbNotify->setChecked(false);
    QTest::mouseClick(Ok, Qt::LeftButton);
    // Put back before the test ends, because the handler refers to the local Boxes.
    SetMessageBoxHandler(std::move(Old));
    EXPECT_EQ(Boxes.size(), 1u);
    // The dialog is gone once the window no longer has it as a child; the Dialog pointer must not
    // be used from here on.
    ASSERT_TRUE(test::WaitFor([&] { return P.Window.findChild<TPreferencesDialog*>() == nullptr; }, 5000));
    EXPECT_TRUE(std::filesystem::is_directory(NewDir)) << "the folder is made";

    // On the running aria2, without a restart.
    std::map<std::string, std::string> Now;
    // The change reaches aria2 asynchronously, so it is asked again until the new count shows. The
    // checks below use that same last answer.
    EXPECT_TRUE(test::WaitFor(
        [&] {
            Now = GlobalOptions(P.Engine);
            return Now["max-concurrent-downloads"] == "2";
        },
        10000));
    EXPECT_EQ(Now["dir"], NewDir);
    // aria2 reports bytes: 300 * 1024 = 307200.
    EXPECT_EQ(Now["max-overall-download-limit"], "307200");
    EXPECT_EQ(Now["max-connection-per-server"], "4");
    EXPECT_EQ(P.Window.Preferences().Notify, false);
    // Downloads go to the new folder, named by the server or by the request.
    std::vector<std::string> Answers;
    // An empty name leaves the naming to the server; the second request gives a path below the
    // download folder. An empty answer means no error.
    P.Downloads.Take(
        Server.URL("named-by-server.bin"), "", [&](const std::string& A) { Answers.push_back(A); });
    P.Downloads.Take(Server.URL("named-by-server.bin"), "sub/mine.bin",
        [&](const std::string& A) { Answers.push_back(A); });
    ASSERT_TRUE(test::WaitFor([&] { return Answers.size() == 2; }, 10000));
    EXPECT_EQ(Answers, (std::vector<std::string> {"", ""}));
    // An answer does not mean that the file has arrived, so the files get a wait of their own.
    EXPECT_TRUE(test::WaitFor(
        [&] {
            return std::filesystem::exists(NewDir + "/named-by-server.bin")
                && std::filesystem::exists(NewDir + "/sub/mine.bin");
        },
        20000));

    // Kept in the settings file, in the manager's own section, the rest as it was.
    const TIniFile F(Ini);
    EXPECT_EQ(F.ReadString("Job defaults", "LocalDir", ""), NewDir);
    EXPECT_EQ(F.ReadString("Preferences", "MaxDownloads", ""), "2");
    EXPECT_EQ(F.ReadString("Preferences", "SpeedLimit", ""), "300K");
    EXPECT_EQ(F.ReadString("Preferences", "Connections", ""), "4");
    EXPECT_EQ(F.ReadString("Preferences", "Notify", ""), "0");
    const std::string After = test::ReadFile(Ini);
    // rfind with position 0 matches only at the start, so this tests for a prefix: the note and
    // the foreign section are still first and unchanged.
    EXPECT_EQ(After.rfind("; the user's own note\r\n[Service]\r\nRecord=/tmp/r.txt\r\n", 0), 0u) << After;
    const TPreferences Kept = ReadPreferences(Ini, NewDir);
    EXPECT_EQ(Kept, P.Window.Preferences());

    // And an aria2 started later (after a crash, say) starts with them.
    P.Engine.Stop();
    // Nothing changes an option after this start, so the values below must come from the engine's
    // own kept settings.
    P.Engine.Start();
    const auto Again = GlobalOptions(P.Engine);
    EXPECT_EQ(Again.at("max-concurrent-downloads"), "2");
    EXPECT_EQ(Again.at("max-overall-download-limit"), "307200");
    EXPECT_EQ(Again.at("max-connection-per-server"), "4");
    EXPECT_EQ(Again.at("dir"), NewDir);
}

TEST(PreferencesDialog, ASettingsFileThatCannotBeWrittenIsSaidAndTheRunTakesThemAnyway)
{
    test::TTempDir Dir;
    // A folder where the file should be.
    const std::string Ini = Dir.File("FETCHWELL.INI");
    // A directory under the file's name makes the writing fail whatever the user's rights, even
    // for root.
    std::filesystem::create_directories(Ini);
    TParts P(Dir, Ini, ReadPreferences(Ini, Dir.File("dl")));
    TPreferencesDialog* Dialog = P.Window.ShowPreferences();
    Dialog->seMaxDownloads->setValue(9);
    std::vector<std::string> Boxes;
    TMessageBoxHandler Old = SetMessageBoxHandler([&](const TMessageBox& B) {
        Boxes.push_back(B.Text);
        return mrOk;
    });
    // Called directly instead of through a click, so this test needs no wait for the window to
    // show.
    Dialog->accept();
    SetMessageBoxHandler(std::move(Old));
    ASSERT_EQ(Boxes.size(), 1u);
    // Only the beginning and the end of the message are fixed; the reason between them can differ
    // by system.
    EXPECT_EQ(Boxes[0].rfind("The preferences cannot be saved: ", 0), 0u) << Boxes[0];
    EXPECT_NE(Boxes[0].find("They hold until Fetchwell ends."), std::string::npos) << Boxes[0];
    std::map<std::string, std::string> Now;
    // The failed saving must not keep the new value from the running engine.
    EXPECT_TRUE(test::WaitFor(
        [&] {
            Now = GlobalOptions(P.Engine);
            return Now["max-concurrent-downloads"] == "9";
        },
        10000));
}

} // namespace
} // namespace lf
