// The application object of a test or benchmark program that drives the real widgets:
// on Qt's offscreen platform, so that no display is needed, unless QT_QPA_PLATFORM
// names another.
#pragma once

#include "qtplatform/Forms.h"

#include <QtGlobal>

namespace lf::test {

// Takes effect for an application object made after it.
inline void UseOffscreenPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// One for the whole program, titled as the window's program is.
class TOffscreenApplication : public TApplication {
public:
    TOffscreenApplication(int& argc, char** argv)
        : TApplication(PlatformChosen(argc), argv)
    {
        SetTitle("Linkfold");
    }

private:
    // The platform is chosen before the base is made.
    static int& PlatformChosen(int& argc)
    {
        UseOffscreenPlatform();
        return argc;
    }
};

} // namespace lf::test
