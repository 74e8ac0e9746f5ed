// The application object of a benchmark of the real window, which nobody watches: the
// window's settings in a scratch folder, never the user's, and message boxes (the
// download manager's warning, say) on standard error with their default answer.
#pragma once

#include "../tests/support/Offscreen.h"

#include "qtplatform/Dialogs.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

namespace lf::bench {

class TUnattendedApplication : public test::TOffscreenApplication {
public:
    TUnattendedApplication(int& argc, char** argv)
        : TOffscreenApplication(argc, argv)
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Linkfold"));
        QCoreApplication::setApplicationName(QStringLiteral("Linkfold"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FSettings.path());
        SetMessageBoxHandler([](const TMessageBox& Box) {
            std::fprintf(stderr, "%s: %s\n", Box.Caption.c_str(), Box.Text.c_str());
            return Box.DefaultResult;
        });
    }

private:
    QTemporaryDir FSettings;
};

} // namespace lf::bench
