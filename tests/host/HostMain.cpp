// The program of the host-link tests: one application object on the offscreen
// platform, on a session bus of its own.
#include "../support/FreshSettings.h"
#include "../support/Offscreen.h"
#include "../support/PrivateBus.h"
#include "../support/TestFiles.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

bool ListsTestsOnly(int argc, char** argv)
{
    for (int I = 1; I < argc; ++I)
        if (std::strcmp(argv[I], "--gtest_list_tests") == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Listing the tests starts no service.
    if (!ListsTestsOnly(argc, argv) && !lf::test::OnPrivateBus())
        return lf::test::RunOnPrivateBus(argc, argv);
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
    lf::test::TOffscreenApplication App(argc, argv);
    return RUN_ALL_TESTS();
}
