// The link rules' switch as an earlier run left it, in the test's own settings (each
// window test starts with fresh settings of its own, see FreshSettings.h).
#pragma once

#include <QSettings>
#include <QString>

namespace lf::test {

inline void SetClassicLinkRules(bool Value)
{
    QSettings().setValue(QStringLiteral("Options/ClassicLinkRules"), Value);
}

// Windows made while it lives start with the classic link rules.
class TClassicRules {
public:
    TClassicRules() { SetClassicLinkRules(true); }
};

} // namespace lf::test
