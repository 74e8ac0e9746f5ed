// The program of the host-link tests: one application object on the offscreen
// platform, on a session bus of its own.
#include "qtplatform/Forms.h"

#include "../support/FreshSettings.h"
#include "../support/TestFiles.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr const char* PrivateBusMark = "LINKFOLD_TEST_BUS";

bool ListsTestsOnly(int argc, char** argv)
{
    for (int I = 1; I < argc; ++I)
        if (std::strcmp(argv[I], "--gtest_list_tests") == 0)
            return true;
    return false;
}

// Runs this program again under dbus-run-session, which gives it a bus of its own
// and ends that bus with it. The tests start and stop services on the bus: they must
// never see the user's. Returns only when that fails.
int RunOnPrivateBus(int argc, char** argv)
{
    std::string Self(4096, '\0');
    const ssize_t N = ::readlink("/proc/self/exe", Self.data(), Self.size() - 1);
    if (N <= 0) {
        std::perror("readlink /proc/self/exe");
        return 1;
    }
    Self.resize(static_cast<std::size_t>(N));
    ::setenv(PrivateBusMark, "private", 1);
    std::vector<char*> Args {const_cast<char*>("dbus-run-session"), const_cast<char*>("--"), Self.data()};
    for (int I = 1; I < argc; ++I)
        Args.push_back(argv[I]);
    Args.push_back(nullptr);
    ::execvp(Args[0], Args.data());
    std::perror("dbus-run-session");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const char* Mark = std::getenv(PrivateBusMark);
    if (!ListsTestsOnly(argc, argv) && !(Mark && std::strcmp(Mark, "private") == 0))
        return RunOnPrivateBus(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A home of the tests' own: the managers they start keep their state and put their
    // downloads there, never in the user's.
    lf::test::TTempDir Home;
    for (const char* Name : {"HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        ::setenv(Name, (Home.Path() / Name).c_str(), 1);
    // The window's layout, which the manager keeps with QSettings, goes there too.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
        QString::fromStdString((Home.Path() / "XDG_CONFIG_HOME").string()));
    testing::InitGoogleTest(&argc, argv);
    lf::test::UseFreshSettingsPerTest();
    lf::TApplication App(argc, argv);
    App.SetTitle("Linkfold");
    return RUN_ALL_TESTS();
}
