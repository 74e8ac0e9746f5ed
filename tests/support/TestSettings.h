// The link rules' switch as an earlier run left it, in the tests' own settings (the
// window tests start each test with fresh settings, see FreshSettings.h; the host
// tests keep theirs in a home of their own).
#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

namespace lf::test {

inline QString ClassicLinkRulesKey()
{
    return QStringLiteral("Options/ClassicLinkRules");
}

inline void SetClassicLinkRules(bool Value)
{
    QSettings().setValue(ClassicLinkRulesKey(), Value);
}

// Windows made while it lives start with the classic link rules; afterwards the
// switch is as it was before.
class TClassicRules {
public:
    TClassicRules()
        : FBefore(QSettings().value(ClassicLinkRulesKey()))
    {
        SetClassicLinkRules(true);
    }
    ~TClassicRules()
    {
        QSettings Settings;
        if (FBefore.isValid())
            Settings.setValue(ClassicLinkRulesKey(), FBefore);
        else
            Settings.remove(ClassicLinkRulesKey());
    }
    TClassicRules(const TClassicRules&) = delete;
    TClassicRules& operator=(const TClassicRules&) = delete;

private:
    QVariant FBefore;
};

} // namespace lf::test
