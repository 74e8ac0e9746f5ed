// Every test starts with a settings file of its own, in a scratch folder, so that the
// window's remembered state never comes from another test and never reaches the user's.
#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace lf::test {

// Points the application's settings at an empty folder while it lives.
class TFreshSettings {
public:
    TFreshSettings()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Linkfold"));
        QCoreApplication::setApplicationName(QStringLiteral("Linkfold"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FDir.path());
    }
    QString Path() const { return FDir.path(); }
    // Where a default-made QSettings writes.
    QString FileName() const { return QSettings().fileName(); }

private:
    QTemporaryDir FDir;
};

class TFreshSettingsListener : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override { FSettings = std::make_unique<TFreshSettings>(); }
    void OnTestEnd(const testing::TestInfo&) override { FSettings.reset(); }

private:
    std::unique_ptr<TFreshSettings> FSettings;
};

// Gives every test of the program fresh settings; called from main.
inline void UseFreshSettingsPerTest()
{
    testing::UnitTest::GetInstance()->listeners().Append(new TFreshSettingsListener);
}

} // namespace lf::test
