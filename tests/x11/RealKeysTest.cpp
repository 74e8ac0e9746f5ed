// The dialogs with remembered completions, driven by real key presses: an X server of the
// program's own (Xvfb) and xdotool typing into the focused window, as a user's keyboard
// would, popup grab included. Both come with scripts/install-deps.sh; without them the
// program fails rather than skips.
#include "../support/FreshSettings.h"
#include "../support/Offscreen.h"
#include "dialogs/OpenAddress.h"
#include "dialogs/Remembered.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lf {
namespace {

struct TRun {
    int Result = 0;
    std::string URL;
    QString Left; // the edit's text when the keys left the dialog up
};

// Runs Open address, types Text and then Keys (xdotool key names) into it and closes it
// with Cancel if it is still up once the keys have been handled.
TRun TypeIntoOpenAddress(const char* Text, const QStringList& Keys)
{
    TRun Run;
    // They outlive the dialog, which the keys may close before the last run ends.
    QProcess TypingRun, PressingRun;
    QProcess *Typing = &TypingRun, *Pressing = &PressingRun;
    QTimer::singleShot(0, [&] {
        auto* F = qobject_cast<TOpenAddressForm*>(QApplication::activeModalWidget());
        ASSERT_NE(F, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(F));
        // xdotool's type takes the rest of its line as text: the keys come in a second run.
        for (QProcess* P : {Typing, Pressing})
            QObject::connect(P, &QProcess::errorOccurred, F, [F](QProcess::ProcessError E) {
                if (E != QProcess::FailedToStart)
                    return;
                ADD_FAILURE() << "xdotool did not run; scripts/install-deps.sh installs it";
                F->bCancel->click();
            });
        QObject::connect(Typing, &QProcess::finished, F, [Typing, Pressing, &Keys](int Code) {
            if (Code != 0)
                ADD_FAILURE() << Typing->readAllStandardError().toStdString();
            Pressing->start(QStringLiteral("xdotool"),
                QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")} + Keys);
        });
        QObject::connect(Pressing, &QProcess::finished, F, [&Run, F, Pressing](int Code) {
            if (Code != 0)
                ADD_FAILURE() << Pressing->readAllStandardError().toStdString();
            // Let the server's events reach the dialog before looking.
            QTimer::singleShot(500, F, [&Run, F] {
                Run.Left = F->eAddress->text();
                F->bCancel->click();
            });
        });
        Typing->start(QStringLiteral("xdotool"),
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(F->winId()),
                QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                QString::fromUtf8(Text)});
    });
    bool Clear = false;
    Run.Result = ExecuteOpenAddressDialog(Run.URL, Clear);
    Typing->waitForFinished();
    Pressing->waitForFinished();
    return Run;
}

TEST(RealKeys, OneReturnOpensARememberedAddressTypedWhole)
{
    const struct {
        const char* Typed;
        const char* Keys; // xdotool key names, blank-separated
        int Result;
        const char* Text; // the address opened, or the text left in the dialog
    } Cases[] = {
        {"http://one.example/a.html", "Return", 1, "http://one.example/a.html"},
        {"http://one.example/", "Down Return", 2, "http://one.example/b.html"},
        {"http://new.example/", "Return", 1, "http://new.example/"},
    };
    for (const auto& C : Cases) {
        RememberAddress("http://one.example/a.html");
        RememberAddress("http://one.example/b.html");
        const TRun Run = TypeIntoOpenAddress(C.Typed, QString::fromLatin1(C.Keys).split(QLatin1Char(' ')));
        EXPECT_EQ(Run.Result, C.Result) << C.Typed;
        EXPECT_EQ(Run.Result == 1 ? Run.URL : Run.Left.toStdString(), C.Text) << C.Typed;
    }
}

// Starts Xvfb on a display it picks itself; gives its process and display, or -1.
pid_t StartXvfb(std::string& Display)
{
    int Fds[2];
    if (pipe(Fds) != 0)
        return -1;
    const pid_t Pid = fork();
    if (Pid == 0) {
        close(Fds[0]);
        dup2(Fds[1], 3);
        // The server ends with this program, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
        _exit(127);
    }
    close(Fds[1]);
    // The number comes once the server serves the display; end of file means it died.
    char Buffer[32];
    ssize_t Got = 0, N = 0;
    while (Got < static_cast<ssize_t>(sizeof Buffer - 1)
        && (N = read(Fds[0], Buffer + Got, sizeof Buffer - 1 - Got)) > 0) {
        Got += N;
        if (Buffer[Got - 1] == '\n')
            break;
    }
    close(Fds[0]);
    if (Got == 0 || Buffer[Got - 1] != '\n') {
        waitpid(Pid, nullptr, 0);
        return -1;
    }
    Display = ":" + std::string(Buffer, Got - 1);
    return Pid;
}

} // namespace
} // namespace lf

int main(int argc, char** argv)
{
    std::string Display;
    const pid_t Xvfb = lf::StartXvfb(Display);
    if (Xvfb < 0) {
        std::fprintf(stderr, "the X server (Xvfb) did not start; scripts/install-deps.sh installs it\n");
        return 1;
    }
    qputenv("DISPLAY", Display.c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    testing::InitGoogleTest(&argc, argv);
    lf::test::UseFreshSettingsPerTest();
    int Result = 0;
    {
        lf::test::TOffscreenApplication App(argc, argv);
        Result = RUN_ALL_TESTS();
    }
    kill(Xvfb, SIGTERM);
    waitpid(Xvfb, nullptr, 0);
    return Result;
}
