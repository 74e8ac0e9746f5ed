// One application object for all dialog tests, on the offscreen platform unless the
// caller chose another.
#include "qtplatform/Forms.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    lf::TApplication App(argc, argv);
    App.SetTitle("Linkfold");
    return RUN_ALL_TESTS();
}
