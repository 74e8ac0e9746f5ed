// A menu command made in code, beside the stored form's own.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QString>
#include <QWidget>

namespace lf {

// An action named Name, so that tests and the accessibility bus find it.
inline QAction* MakeItem(QWidget* Owner, const char* Name, const char* Caption, const QKeySequence& Key = {})
{
    auto* Item = new QAction(QString::fromLatin1(Caption), Owner);
    Item->setObjectName(QString::fromLatin1(Name));
    Item->setShortcut(Key);
    return Item;
}

} // namespace lf
