// A walk through a window's accessibility tree as a screen reader reads it over
// AT-SPI, collecting the controls a user acts on that have no name.
#pragma once

#include <QAccessible>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace lf::test {

struct TWalk {
    std::vector<std::string> Unnamed; // "role:object name" of controls without a name
    std::vector<std::string> Names; // of everything visible, controls or not
    int Controls = 0;
    std::vector<QAccessibleInterface*> Tables; // their cells are the data's texts
};

inline TWalk Walk(QAccessibleInterface* Root)
{
    static const QAccessible::Role Acting[] = {QAccessible::PushButton, QAccessible::CheckBox,
        QAccessible::RadioButton, QAccessible::EditableText, QAccessible::ComboBox, QAccessible::MenuItem,
        QAccessible::ButtonMenu, QAccessible::Table, QAccessible::Graphic, QAccessible::Link};
    TWalk W;
    std::vector<QAccessibleInterface*> Todo {Root};
    while (!Todo.empty()) {
        QAccessibleInterface* I = Todo.back();
        Todo.pop_back();
        if (!I || !I->isValid())
            continue;
        const QAccessible::Role Role = I->role();
        if (!I->state().invisible)
            W.Names.push_back(I->text(QAccessible::Name).toStdString());
        if (std::find(std::begin(Acting), std::end(Acting), Role) != std::end(Acting)) {
            ++W.Controls;
            if (!I->state().invisible && I->text(QAccessible::Name).trimmed().isEmpty())
                W.Unnamed.push_back(std::to_string(Role) + ":"
                    + (I->object() ? I->object()->objectName().toStdString() : std::string()));
        }
        if (Role == QAccessible::Table) {
            W.Tables.push_back(I);
            continue;
        }
        for (int C = 0; C < I->childCount(); ++C)
            Todo.push_back(I->child(C));
    }
    return W;
}

} // namespace lf::test
