// One application object for all window tests, on the offscreen platform unless the
// caller chose another.
#include "../support/FreshSettings.h"
#include "../support/Offscreen.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Windows made here find the reference download manager of this build, so that
    // no warning box waits for an answer.
#ifdef LINKFOLD_TEST_HIVE
    if (qEnvironmentVariableIsEmpty("LINKFOLD_REGISTRY"))
        qputenv("LINKFOLD_REGISTRY", LINKFOLD_TEST_HIVE);
#endif
    testing::InitGoogleTest(&argc, argv);
    lf::test::UseFreshSettingsPerTest();
    lf::test::TOffscreenApplication App(argc, argv);
    return RUN_ALL_TESTS();
}
