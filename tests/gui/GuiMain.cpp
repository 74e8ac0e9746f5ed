// One application object for all window tests, on the offscreen platform unless the
// caller chose another.
#include "qtplatform/Forms.h"

#include "../support/FreshSettings.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Windows made here find the reference download manager of this build, so that
        // no warning box waits for an answer.
#ifdef LINKFOLD_TEST_HIVE
    if (qEnvironmentVariableIsEmpty("LINKFOLD_REGISTRY"))
        qputenv("LINKFOLD_REGISTRY", LINKFOLD_TEST_HIVE);
#endif
    testing::InitGoogleTest(&argc, argv);
    lf::test::UseFreshSettingsPerTest();
    lf::TApplication App(argc, argv);
    App.SetTitle("Linkfold");
    return RUN_ALL_TESTS();
}
