// One application object for all dialog tests, on the offscreen platform unless the
// caller chose another.
#include "../support/Offscreen.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    lf::test::TOffscreenApplication App(argc, argv);
    return RUN_ALL_TESTS();
}
