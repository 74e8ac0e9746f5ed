// The options of the windows that the tests make, kept in folders of the tests' own,
// never in the user's.
#pragma once

#include "TestFiles.h"

#include <QCoreApplication>
#include <QSettings>
#include <QString>

#include <filesystem>

namespace lf::test {

inline std::filesystem::path& SettingsDir()
{
    static std::filesystem::path Dir;
    return Dir;
}

// Every default-made QSettings from now on reads and writes under Dir, with the names
// that the program itself uses.
inline void UseSettingsIn(const std::filesystem::path& Dir)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Linkfold"));
    QCoreApplication::setApplicationName(QStringLiteral("Linkfold"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(Dir.string()));
    SettingsDir() = Dir;
}

// A fresh, empty settings folder while the object lives; then the one before it again.
class TSettingsScope {
public:
    TSettingsScope()
        : FBefore(SettingsDir())
    {
        UseSettingsIn(FDir.Path());
    }
    ~TSettingsScope() { UseSettingsIn(FBefore); }
    TSettingsScope(const TSettingsScope&) = delete;
    TSettingsScope& operator=(const TSettingsScope&) = delete;

    // The file that the settings are kept in.
    std::string FileName() const { return QSettings().fileName().toStdString(); }
    // The switch of Options > Classic link rules as an earlier run left it.
    void SetClassicLinkRules(bool Value) const
    {
        QSettings().setValue(QStringLiteral("Options/ClassicLinkRules"), Value);
    }

private:
    TTempDir FDir;
    std::filesystem::path FBefore;
};

// Windows made while it lives start with the classic link rules.
class TClassicRules : public TSettingsScope {
public:
    TClassicRules() { SetClassicLinkRules(true); }
};

} // namespace lf::test
