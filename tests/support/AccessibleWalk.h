// A walk through a window's accessibility tree as a screen reader reads it over
// AT-SPI, collecting the controls a user acts on that have no name, and the texts,
// groups, headers and panels that a screen reader would read as nameless fillers.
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

// With Texts, also the texts, groups, column headers and status bars without a name.
inline TWalk Walk(QAccessibleInterface* Root, bool Texts = false)
{
    static const QAccessible::Role Acting[] = {QAccessible::PushButton, QAccessible::CheckBox,
        QAccessible::RadioButton, QAccessible::EditableText, QAccessible::ComboBox, QAccessible::MenuItem,
        QAccessible::ButtonMenu, QAccessible::Table, QAccessible::Graphic, QAccessible::Link};
    // What is read rather than acted on, but read for nothing without a name; a
    // widget that says nothing of itself (Client, a filler over AT-SPI) is one too.
    static const QAccessible::Role Read[] = {QAccessible::StaticText, QAccessible::Grouping,
        QAccessible::ColumnHeader, QAccessible::StatusBar, QAccessible::Client};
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
        if (Texts && std::find(std::begin(Read), std::end(Read), Role) != std::end(Read)
            && !I->state().invisible && I->text(QAccessible::Name).trimmed().isEmpty()
            && (Role != QAccessible::Client || I->childCount() == 0))
            W.Unnamed.push_back(std::to_string(Role) + ":"
                + (I->object() ? I->object()->objectName().toStdString() : std::string()));
        if (Role == QAccessible::Table) {
            W.Tables.push_back(I);
            // The column headers come before any cell.
            if (QAccessibleTableInterface* T = Texts ? I->tableInterface() : nullptr)
                for (int C = 0; C <= T->columnCount() && C < I->childCount(); ++C)
                    if (QAccessibleInterface* H = I->child(C); H && H->role() == QAccessible::ColumnHeader
                        && H->text(QAccessible::Name).trimmed().isEmpty())
                        W.Unnamed.push_back(std::to_string(H->role()) + ":header " + std::to_string(C));
            continue;
        }
        for (int C = 0; C < I->childCount(); ++C)
            Todo.push_back(I->child(C));
    }
    return W;
}

} // namespace lf::test
